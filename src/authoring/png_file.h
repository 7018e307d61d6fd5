// Indexed (palette) PNG files, through libpng: reading one with its
// indices and palette as they are stored, and writing one.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_PNG_FILE_H
#define LANTERNA_AUTHORING_PNG_FILE_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/show_script.h"

namespace authoring {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;  // one byte a pixel, row-major
    std::vector<Rgb8> palette;     // the PLTE entries, 1..256
    bool translucent = false;      // a tRNS entry below 255
};

// The indices and palette of a palette PNG (bit depth 1, 2, 4 or 8); nothing
// for any other PNG.  Throws std::runtime_error for a damaged file.
std::optional<IndexedImage> ReadIndexedPng(std::span<const uint8_t> bytes);
// The same from a file open for reading, from its current position.
std::optional<IndexedImage> ReadIndexedPng(std::FILE* file);

// A palette PNG of bit depth 8 with the given palette (1..256 entries).
// Throws std::invalid_argument for sizes that do not match.
std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb8> palette);

}  // namespace authoring

#endif
