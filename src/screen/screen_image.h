// What the VGA card would put on the monitor, as 32-bit pixels: mode 13h's
// 320x200 picture under the DAC palette, or the 80x25 text screen drawn
// with our own font in 640x400.  RenderScreen picks one of them for the
// virtual PC's screen as a front end sees it (vpc::ScreenView).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SCREEN_SCREEN_IMAGE_H
#define LANTERNA_SCREEN_SCREEN_IMAGE_H

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine_facts.h"
#include "platform/virtualpc/events.h"

namespace screen {

// The screen sizes and the DAC, as platform/machine_facts.h names them.
using ::PictureHeight;
using ::PictureWidth;
using ::TextColumns;
using ::TextRows;

using DacTable = std::array<uint8_t, DacBytes>;

// A DAC component (the card uses its low six bits) as an 8-bit value:
// 0 -> 0, 63 -> 255, rounded to the nearest step.
constexpr uint8_t WidenDacComponent(uint8_t value)
{
    return static_cast<uint8_t>(((value & DacLevelBits) * 255 + DacLevelMax / 2) / DacLevelMax);
}

// A colour as 0xFFRRGGBB (SDL's ARGB8888).
constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b)
{
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// DAC entry index as a colour.
uint32_t DacColour(const DacTable& dac, int index);

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row-major, ARGB8888
};

// Mode 13h: each byte of the first 64000 of video memory is a DAC index.
void RenderPicture(const uint8_t* videoMemory, const DacTable& dac, ScreenImage& image);

// Text mode: 80x25 cells of character and attribute at B800h.  The
// attribute's colours go through the attribute controller's default
// mapping into the DAC; bit 7 is blinking (shown steadily), so the
// background has eight colours.
void RenderText(const uint8_t* textMemory, const DacTable& dac, ScreenImage& image);

// A picture with nothing on it (the modes the player never uses).
void RenderBlank(ScreenImage& image);

// The screen as the monitor shows it: mode 13h's picture, a text mode's
// cells, or a blank picture for any other mode.
void RenderScreen(const vpc::ScreenView& view, ScreenImage& image);

}  // namespace screen

#endif
