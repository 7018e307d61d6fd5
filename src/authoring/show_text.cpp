// Show texts (code page 437) and script texts (UTF-8); see show_text.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_text.h"

#include <cstdint>

#include "authoring/text_encoding.h"
#include "platform/virtualpc/cp437.h"

namespace authoring {

namespace {

// The screen's characters, but byte 0 is U+0000 and byte 255 U+00A0 (the
// screen draws both blank, as it draws a space), so that every byte has a
// character of its own.
char32_t CharacterOf(unsigned char byte)
{
    if (byte == 0) return 0;
    if (byte == 255) return 0xA0;
    return vpc::Cp437CodePoint(byte);
}

}  // namespace

std::string ShowTextToUtf8(std::string_view bytes)
{
    std::string out;
    for (char byte : bytes) AppendUtf8(out, CharacterOf(static_cast<unsigned char>(byte)));
    return out;
}

std::optional<std::string> Utf8ToShowText(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
        if (length == 0 || i + length > utf8.size()) return std::nullopt;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        i += length;
        std::optional<unsigned char> found;
        for (unsigned byte = 0; byte < 256 && !found; ++byte) {
            if (CharacterOf(static_cast<unsigned char>(byte)) == c) found = static_cast<unsigned char>(byte);
        }
        if (!found) return std::nullopt;
        out += static_cast<char>(*found);
    }
    return out;
}

}  // namespace authoring
