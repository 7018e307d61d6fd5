// Reading and writing indexed (palette) PNG files through libpng; see png_file.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/png_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <png.h>

namespace authoring {

namespace {

// libpng reports errors through longjmp; these functions keep every C++
// object outside the stretch between setjmp and the libpng calls, and
// carry the message out in plain storage.
struct ErrorState {
    // This default text is what the caller sees when png_create_info_struct returns null, since
    // OnError has not run then.
    char message[200] = "damaged PNG file";
};

// Must not return, as libpng requires of an error handler. The text is cut to 199 characters and
// copied out, then the jump lands in the setjmp of ReadIndexed or EncodeIndexedPng, which cleans
// up and throws it.
void OnError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

// Given so that warnings are dropped; with a null handler libpng prints them to stderr.
void OnWarning(png_structp, png_const_charp) {}

struct ReadSource {
    const uint8_t* data;
    size_t size;
    // Starts at 0 and never passes size.
    size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // Subtracting cannot wrap because at <= size, whereas at + count could overflow. With size 100
    // and at 90, a request for 12 exceeds the 10 left and ends in OnError.
    if (count > source->size - source->at) png_error(png, "the PNG file ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void ReadFromFile(png_structp png, png_bytep out, png_size_t count)
{
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    // A read error and the end of the file both give a short count, so they share one message.
    if (std::fread(out, 1, count, file) != count) png_error(png, "the PNG file ends early");
}

void WriteBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Nothing is buffered, but a null here would make libpng use its own flush, which takes the io
// pointer for a FILE.
void Flush(png_structp) {}

}  // namespace

namespace {

std::optional<IndexedImage> ReadIndexed(png_rw_ptr reader, void* source);

}  // namespace

std::optional<IndexedImage> ReadIndexedPng(std::span<const uint8_t> bytes)
{
    // The length comes first because png_sig_cmp reads 8 bytes. The source still starts at 0, as
    // libpng reads the signature again itself.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw std::runtime_error("not a PNG file");
    ReadSource source{bytes.data(), bytes.size(), 0};
    return ReadIndexed(ReadBytes, &source);
}

// The file stays open and is the caller's to close; the signature check is left to libpng.
std::optional<IndexedImage> ReadIndexedPng(std::FILE* file) { return ReadIndexed(ReadFromFile, file); }

namespace {

std::optional<IndexedImage> ReadIndexed(png_rw_ptr reader, void* source)
{
    // Everything the libpng calls change lives on the heap, so that nothing
    // automatic is modified between setjmp and a longjmp.
    struct Work {
        ErrorState state;
        IndexedImage image;
        std::vector<png_bytep> rows;
        bool indexed = false;
    };
    auto work = std::make_unique<Work>();

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &work->state, OnError, OnWarning);
    if (!png) throw std::runtime_error("out of memory");
    png_infop info = png_create_info_struct(png);
    // A null info skips setjmp and takes the same way out. Any later png_error comes back here as
    // a nonzero setjmp.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error(work->state.message);
    }
    png_set_read_fn(png, source, reader);
    png_read_info(png, info);
    // Other colour types skip the decoding, so only the chunks before the pixels are read for
    // them.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        IndexedImage& image = work->image;
        work->indexed = true;
        png_uint_32 width = png_get_image_width(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        // Checked before memory is taken: at the limit the indices need 16384 * 16384 =
        // 268,435,456 bytes. It also keeps both sides within int.
        if (width > 16384 || height > 16384) png_error(png, "the picture is larger than 16384 pixels a side");
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
        // tRNS may list fewer entries than the palette; the rest are opaque. Without the chunk
        // alphaCount stays 0 and the loop does nothing.
        for (int i = 0; i < alphaCount; ++i) image.translucent = image.translucent || alpha[i] != 255;
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.palette.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            image.palette[static_cast<size_t>(i)] = {entries[i].red, entries[i].green, entries[i].blue};
        }
        // Spreads depths 1, 2 and 4 to a byte a pixel without scaling: at depth 2 the byte 0xE4
        // becomes 3, 2, 1, 0. This and the interlace handling must be set before
        // png_read_update_info.
        png_set_packing(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        image.indices.resize(static_cast<size_t>(width) * height);
        work->rows.resize(height);
        // These pointers hold only while indices is not resized again.
        for (png_uint_32 y = 0; y < height; ++y) work->rows[y] = image.indices.data() + static_cast<size_t>(y) * width;
        png_read_image(png, work->rows.data());
        // Reads on to the end of the PNG, so damage after the pixels is reported too.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!work->indexed) return std::nullopt;
    // Lets callers look up the palette unchecked. Three colours at depth 2 still allow a stored
    // index of 3, which throws here. libpng's structures are already freed, so the throw leaks
    // nothing.
    for (uint8_t index : work->image.indices) {
        if (index >= work->image.palette.size()) {
            throw std::runtime_error("a pixel refers to a colour past the end of the palette");
        }
    }
    return std::move(work->image);
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb8> palette)
{
    // Signs are tested first, since a negative side would turn huge as size_t. A 320x200 picture
    // needs exactly 64000 indices.
    if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw std::invalid_argument("the pixels do not match the picture's size");
    }
    if (palette.empty() || palette.size() > 256) throw std::invalid_argument("a PNG palette holds 1 to 256 colours");
    struct Work {
        ErrorState state;
        std::vector<uint8_t> out;
        std::vector<png_color> entries;
        std::vector<png_bytep> rows;
    };
    auto work = std::make_unique<Work>();
    // The palette and rows are built before libpng's structure exists, so a failed allocation here
    // cannot leak it.
    work->entries.resize(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) work->entries[i] = {palette[i].r, palette[i].g, palette[i].b};
    work->rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // libpng's row type is not const, but writing only reads the rows.
        work->rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &work->state, OnError, OnWarning);
    if (!png) throw std::runtime_error("out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        // Bytes already written go away with work, so no partial PNG is returned.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(work->state.message);
    }
    png_set_write_fn(png, &work->out, WriteBytes, Flush);
    // Depth 8 whatever the palette's size, so the rows go out as one byte an index with no
    // packing.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, work->entries.data(), static_cast<int>(work->entries.size()));
    png_write_info(png, info);
    png_write_image(png, work->rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::move(work->out);
}

}  // namespace authoring
