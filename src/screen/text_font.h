// The text screen's font: our own 8x16 cells, drawn from glyphs of 5 x 8
// dots (seven rows for capitals, one below the line for descenders), each
// row of dots two pixel rows high.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SCREEN_TEXT_FONT_H
#define LANTERNA_SCREEN_TEXT_FONT_H

#include <array>
#include <cstdint>

namespace screen {

constexpr int GlyphWidth = 8;
constexpr int GlyphHeight = 16;

// The 16 rows of the cell for a code page 437 character, bit 7 the
// leftmost pixel.  Printable ASCII, the block elements and the shades have
// glyphs; other characters are blank.
std::array<uint8_t, GlyphHeight> GlyphRows(uint8_t character);

}  // namespace screen

#endif
