// Reading back the palette PNGs the studio module writes (stored deflate
// blocks, rows unfiltered: png_file_wasm.cpp), without an inflater.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_STUDIO_WASM_PNG_STORED_H
#define LANTERNA_STUDIO_WASM_PNG_STORED_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace studio {

struct StoredPng {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;  // one byte a pixel
    std::vector<uint8_t> palette;  // the PLTE chunk: R, G, B of each entry
};

// The picture of a PNG EncodeIndexedPng wrote here; nothing for any other.
std::optional<StoredPng> ReadStoredPng(std::span<const uint8_t> png);

}  // namespace studio

#endif
