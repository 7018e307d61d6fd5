// fuzz_picture: picture files as `lanterna build` reads them, DecodePicture
// on any bytes (GIF and BMP through stb_image, JPEG through libjpeg, PNG
// through libpng, WebP through libwebp, TIFF through libtiff, HEIC and AVIF
// through libheif).
//
// The only failure it may report is PictureError.  A picture it returns has
// width x height x 4 bytes of RGBA (possibly none), and a palette PNG's indices all lie
// within its 1..256 palette entries, which is what the quantizer relies on.
//
// libpng, libjpeg, libwebp, libtiff and libheif are the system's shared
// libraries: not instrumented, so they are exercised but neither steered by
// nor checked inside.
//
// Inputs whose header claims more than 1024 x 1024 pixels are skipped.  The
// decoder allocates the claimed size (up to its limit of 64 million pixels)
// and stb_image then walks every claimed pixel, also when the file ends after
// a few bytes: a claim of millions costs the fuzzer seconds in instrumented
// loops that run the same code for a million pixels.  The size limit itself
// is tested without the fuzzer.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

// stb_image is compiled here, instrumented, and takes the place of the
// shared library's copy for the whole program.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "authoring/picture.h"

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_picture: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only the formats DecodePicture hands to stb_image are measured here:
    // the other formats go to libraries that check their own sizes, and
    // anything else is refused by its first bytes.
    auto starts = [&](const char* magic, size_t length) {
        return size >= length && std::memcmp(data, magic, length) == 0;
    };
    bool stbFormat = starts("GIF8", 4) || starts("BM", 2);
    int width = 0, height = 0, channels = 0;
    if (stbFormat && size < 0x7FFFFFFF &&
        stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > 1024ull * 1024ull) {
        return -1;
    }
    authoring::Picture picture;
    try {
        picture = authoring::DecodePicture(std::span<const uint8_t>(data, size));
    } catch (const authoring::PictureError& error) {
        if (std::string(error.what()).empty()) Fail("a PictureError without a message");
        return 0;
    }
    // A picture of no pixels (a BMP of height 0, say) decodes; the show
    // compiler refuses it ("a picture has at least one pixel").
    if (picture.width < 0 || picture.height < 0) Fail("a picture of negative size");
    size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.rgba.size() != pixels * 4) Fail("RGBA bytes do not match the size");
    if (picture.format.empty()) Fail("a picture without a format");
    if (picture.indexed) {
        const auto& indexed = *picture.indexed;
        if (indexed.width != picture.width || indexed.height != picture.height)
            Fail("the palette image's size differs");
        if (indexed.indices.size() != pixels) Fail("indices do not match the size");
        if (indexed.palette.empty() || indexed.palette.size() > 256) {
            Fail(std::to_string(indexed.palette.size()) + " palette entries");
        }
        for (uint8_t index : indexed.indices) {
            if (index >= indexed.palette.size()) Fail("an index past the palette");
        }
    }
    return 0;
}
