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
    // Per frame, 0..100 (100 when exact): how close the frame comes to its
    // picture in the run's palette.  libimagequant gives one figure for the
    // whole run (runQuality); a frame of a run of several gets it scaled by
    // its own error against the run's mean, on libimagequant's scale, so
    // the frame the palette suits worst has the lowest figure.
    std::vector<int> quality;
    // Per frame: the peak signal-to-noise ratio, in dB, of each pixel taken
    // to its nearest palette colour as the DAC shows it (the error without
    // dithering); NoErrorDecibels when no pixel differs.
    std::vector<double> decibels;
    int runQuality = 100;  // libimagequant's figure for the whole run
    int colours = 0;       // palette entries used
};

// The decibels of a frame shown without error.
inline constexpr double NoErrorDecibels = 99.0;

// Throws std::runtime_error when libimagequant fails.
RunPalette PaletteForRun(std::span<const RunFrame> frames);

}  // namespace authoring

#endif
