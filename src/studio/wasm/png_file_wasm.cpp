// The studio module's palette PNGs, without libpng (which the module does
// not carry): EncodeIndexedPng (png_file.h) writes the picture's rows
// unfiltered in stored (uncompressed) deflate blocks, a PNG every reader
// takes; StoredPngIndices reads the indices back from such a file.  The
// page compresses the pictures it hands out itself (studio_engine.js).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "authoring/png_file.h"
#include "studio/wasm/png_stored.h"

namespace {

// Writes palette pictures as PNG files without compressing them, and reads that form back without
// an inflater. EncodeIndexedPng checks its input, then emits the signature and the header,
// palette, data and end chunks through Chunk, which adds length and CRC. ReadStoredPng undoes this
// in two passes: it gathers the chunks' contents, then unwraps the deflate blocks and drops each
// row's filter byte. The two must agree on the block form, since the reader gives up on a
// compressed block.
constexpr std::array<uint8_t, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A stored block gives its length in 16 bits.
constexpr size_t MaxStoredBlock = 65535;
constexpr uint8_t ColourTypePalette = 3;

// The table-driven CRC-32 that PNG uses. The value is inverted on entry and again on return, so an
// earlier result passed as crc continues the sum over further data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> made{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    // PNG numbers are big-endian, unlike the lengths inside deflate blocks.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Get32(std::span<const uint8_t> in, size_t at)
{
    return static_cast<uint32_t>(in[at]) << 24 | static_cast<uint32_t>(in[at + 1]) << 16 |
           static_cast<uint32_t>(in[at + 2]) << 8 | in[at + 3];
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so start is taken after the length
    // is written.
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

namespace authoring {

std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb8> palette)
{
    if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
        palette.empty() || palette.size() > 256) {
        throw std::invalid_argument("a palette PNG needs width x height indices and 1 to 256 colours");
    }
    std::vector<uint8_t> out(Signature.begin(), Signature.end());
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    // Eight bits an index, palette colour, then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, ColourTypePalette, 0, 0, 0});
    Chunk(out, "IHDR", header);
    std::vector<uint8_t> colours;
    for (const Rgb8& colour : palette) colours.insert(colours.end(), {colour.r, colour.g, colour.b});
    Chunk(out, "PLTE", colours);

    // The rows, each after its filter byte (0, none), in a zlib stream of
    // stored blocks.
    std::vector<uint8_t> rows;
    rows.reserve(indices.size() + static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        auto row = indices.begin() + static_cast<std::ptrdiff_t>(y) * width;
        rows.insert(rows.end(), row, row + width);
    }
    // The zlib header: a 32K window and no preset dictionary. Read as one number, 0x7801 is a
    // multiple of 31, as zlib requires.
    std::vector<uint8_t> stream = {0x78, 0x01};
    // A 320x200 picture has 200 rows of 321 bytes, 64200 in all, and fits one block. At 640x480
    // the 307680 bytes make four full blocks and one of 45540.
    for (size_t at = 0; at < rows.size() || at == 0;) {
        const size_t size = std::min(MaxStoredBlock, rows.size() - at);
        const bool last = at + size == rows.size();
        // Bit 0 marks the last block and the two bits above it, zero, say "stored". A stored
        // block's length starts on a byte boundary, so the flag can take a whole byte.
        stream.push_back(last ? 1 : 0);
        // The length, low byte first, then its complement, which deflate requires as a check.
        stream.insert(stream.end(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                     static_cast<uint8_t>(~size), static_cast<uint8_t>(~size >> 8)});
        stream.insert(stream.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                      rows.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        if (last) break;
    }
    // Adler-32, the checksum that ends a zlib stream, is taken over the uncompressed rows with
    // their filter bytes. It is stored big-endian, b in the upper half.
    uint32_t a = 1, b = 0;
    for (uint8_t value : rows) {
        a = (a + value) % 65521;
        b = (b + a) % 65521;
    }
    Put32(stream, b << 16 | a);
    Chunk(out, "IDAT", stream);
    Chunk(out, "IEND", {});
    return out;
}

}  // namespace authoring

namespace studio {

std::optional<StoredPng> ReadStoredPng(std::span<const uint8_t> png)
{
    if (png.size() < Signature.size() || !std::equal(Signature.begin(), Signature.end(), png.begin())) return {};
    StoredPng read;
    std::vector<uint8_t> stream;
    // A chunk has 12 bytes besides its data: length and type, 4 each, before it and the CRC, 4,
    // behind it.
    for (size_t at = Signature.size(); at + 12 <= png.size();) {
        const size_t length = Get32(png, at);
        if (at + 12 + length > png.size()) return {};
        const auto data = png.subspan(at + 8, length);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IHDR" && length >= 8) {
            read.width = static_cast<int>(Get32(data, 0));
            read.height = static_cast<int>(Get32(data, 4));
        } else if (type == "PLTE") {
            read.palette.assign(data.begin(), data.end());
        } else if (type == "IDAT") {
            // A PNG may split its stream over several IDAT chunks, so block parsing waits until
            // they are joined.
            stream.insert(stream.end(), data.begin(), data.end());
        }
        at += 12 + length;
    }
    // zlib's two bytes, then stored blocks of rows after their filter byte.
    std::vector<uint8_t> rows;
    for (size_t at = 2; at + 5 <= stream.size();) {
        const bool last = stream[at] & 1;
        // The writer leaves the bits above the last-block flag zero; a compressed block has a type
        // bit set here.
        if ((stream[at] >> 1) != 0) return {};  // no stored block: not this file's own form
        const size_t size = stream[at + 1] | static_cast<size_t>(stream[at + 2]) << 8;
        if (at + 5 + size > stream.size()) return {};
        rows.insert(rows.end(), stream.begin() + static_cast<std::ptrdiff_t>(at + 5),
                    stream.begin() + static_cast<std::ptrdiff_t>(at + 5 + size));
        at += 5 + size;
        // What follows the last block is the checksum, not another block.
        if (last) break;
    }
    const size_t width = static_cast<size_t>(read.width), height = static_cast<size_t>(read.height);
    // Each row carries one filter byte, so the count must match before rows are cut out by
    // position.
    if (rows.size() != (width + 1) * height) return {};
    for (size_t y = 0; y < height; ++y) {
        // With a width of 320, row 2 starts at 2 x 321 + 1 = 643, past its filter byte.
        auto row = rows.begin() + static_cast<std::ptrdiff_t>(y * (width + 1) + 1);
        read.indices.insert(read.indices.end(), row, row + static_cast<std::ptrdiff_t>(width));
    }
    return read;
}

}  // namespace studio
