// Code page 437: its characters as UTF-8 and back; see cp437.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp437.h"

#include <array>
#include <string>

namespace vpc {

namespace {

// Code page 437, characters 0..31 and 127..255.
const char* const LowGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                   "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
// Indexed by byte - 127: entry 0 is the glyph of 127, entry 1 that of 80h and entry 128 the blank
// of 255.
const char* const HighGlyphs[129] = {
    "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö",
    "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬",
    "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└",
    "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓",
    "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",
    "φ", "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

// The code point of the UTF-8 character glyph.
uint32_t CodePointOf(const char* glyph)
{
    // The step through unsigned char matters where char is signed: a byte such as E2h would
    // otherwise widen to a huge number and fail the range tests below.
    auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(glyph[i])); };
    if (byte(0) < 0x80) return byte(0);
    if (byte(0) < 0xE0) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    // Three bytes are the longest form in the tables. ☺ is E2 98 BA: 2 << 12 | 18h << 6 | 3Ah =
    // 263Ah.
    return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

}  // namespace

uint32_t Cp437CodePoint(unsigned char byte)
{
    if (byte < 32) return CodePointOf(LowGlyphs[byte]);
    if (byte < 127) return byte;
    return CodePointOf(HighGlyphs[byte - 127]);
}

int Cp437Code(uint32_t codePoint)
{
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
    // The high half's code points, read once from the table above.
    static const std::array<uint32_t, 127> High = [] {
        std::array<uint32_t, 127> points{};
        // The + 1 skips the glyph of 127, and 127 entries stop short of the blank of 255, so the
        // search covers exactly 80h..FEh.
        for (size_t i = 0; i < points.size(); ++i) points[i] = CodePointOf(HighGlyphs[i + 1]);
        return points;
    }();
    for (size_t i = 0; i < High.size(); ++i) {
        // é is HighGlyphs[3], so it is found at i = 2 and gives 82h (130).
        if (High[i] == codePoint) return static_cast<int>(0x80 + i);
    }
    return -1;
}

std::string Cp437ToUtf8(const std::string& text)
{
    std::string out;
    // As a signed char, a byte from 80h up would be negative, pass c < 32 and index before the
    // table.
    for (unsigned char c : text) {
        if (c < 32) out += LowGlyphs[c];
        else if (c < 127) out += static_cast<char>(c);
        else out += HighGlyphs[c - 127];
    }
    return out;
}

}  // namespace vpc
