// Code page 437, the character set of the PC's text screen (and of the texts a
// show file stores): its characters as UTF-8, and the way back from Unicode
// for the characters it has.  One table serves both directions (cp437.cpp).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_CP437_H
#define LANTERNA_PLATFORM_VIRTUALPC_CP437_H

#include <cstdint>
#include <string>

namespace vpc {

// Text screen characters (code page 437) as UTF-8: every byte is the
// character the screen draws for it (1 is a smiling face, 130 is é).
std::string Cp437ToUtf8(const std::string& text);

// The code point of the character the screen draws for byte (1 is U+263A,
// the smiling face; 0 and 255 are blanks, U+0020).
uint32_t Cp437CodePoint(unsigned char byte);

// The printable character code page 437 has for the Unicode code point:
// 20h..7Eh (ASCII) or 80h..FEh (accented letters, Greek letters, lines,
// symbols); -1 for one it lacks.  The glyphs of the control codes (1..31,
// 127) and 255 (a blank) are not given, so that text never turns into
// control bytes.
int Cp437Code(uint32_t codePoint);

}  // namespace vpc

#endif
