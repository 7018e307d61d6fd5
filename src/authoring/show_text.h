// The texts of a show file (slide names, titles and option letters: bytes
// of code page 437, the DOS character set) as a show script holds them
// (UTF-8), and back.  Printable ASCII stays as it is; every other byte is
// its code page 437 character (0x82 is é, 0x01 ☺, 0x7F ⌂), and byte 0 is
// U+0000, so that each of the 256 bytes has a character of its own and a
// text read from a show comes back byte for byte.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_SHOW_TEXT_H
#define LANTERNA_AUTHORING_SHOW_TEXT_H

#include <optional>
#include <string>
#include <string_view>

namespace authoring {

// The bytes of a show's text as UTF-8.
std::string ShowTextToUtf8(std::string_view bytes);

// The bytes of a script's text (UTF-8), or nothing when it holds a
// character that code page 437 has not (or is no UTF-8).
std::optional<std::string> Utf8ToShowText(std::string_view utf8);

}  // namespace authoring

#endif
