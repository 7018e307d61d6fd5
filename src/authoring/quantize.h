// One palette for a run of frames shown under it, and each frame's pixels
// in it.
//
// A run is one slide, or several joined by keep_palette.  Its palette is
// found in the first way that applies:
//   kept      every frame is a 320x200 palette PNG and all have the same
//             palette: indices and palette stay as they are;
//   exact     every frame is a 320x200 picture and together they use at
//             most 256 colours: each colour gets an entry;
//   quantized otherwise: libimagequant builds one palette from the
//             histogram of all the frames (posterized to the DAC's 6 bits)
//             and maps each frame to it, dithered as asked.
// Palettes hold DAC values 0..63; an 8-bit value v becomes
// round(v * 63 / 255).  Made palettes (exact and quantized) have black at
// entry 0, because the player's changes through black fill the screen with
// entry 0.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_QUANTIZE_H
#define LANTERNA_AUTHORING_QUANTIZE_H

#include <cstdint>
#include <span>
#include <vector>

#include "authoring/png_file.h"
#include "platform/machine_facts.h"
#include "showwriter/show_builder.h"

namespace authoring {

// 8-bit colour values to the DAC's 6 bits and back.
constexpr uint8_t To6Bit(uint8_t value) { return static_cast<uint8_t>((value * DacLevelMax + 127) / 255); }
constexpr uint8_t To8Bit(uint8_t value)
{
    return static_cast<uint8_t>(((value & DacLevelBits) * 255 + DacLevelMax / 2) / DacLevelMax);
}

struct RunFrame {
    const std::vector<uint8_t>* rgb = nullptr;  // 320 x 200 x RGB
    bool native = false;                        // rgb are a 320x200 picture's own pixels
    const IndexedImage* indexed = nullptr;      // that picture's palette form (opaque palette PNGs)
    float dither = 1.0f;                        // 0..1
};

enum class PaletteMethod { Kept, Exact, Quantized };

struct RunPalette {
    PaletteMethod method = PaletteMethod::Quantized;
    showwriter::Palette palette{};             // DAC values 0..63
    std::vector<std::vector<uint8_t>> pixels;  // one 64000-pixel frame per input
    std::vector<int> quality;                  // per frame, 0..100 (100 when exact)
    int colours = 0;                           // palette entries used
};

// Throws std::runtime_error when libimagequant fails.
RunPalette PaletteForRun(std::span<const RunFrame> frames);

}  // namespace authoring

#endif
