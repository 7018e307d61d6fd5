// Texts in code page 437 and in ASCII (text_encoding.h): what the command and
// the studio share, over EncodeText, which each has its own of
// (text_encoding_icu.cpp with ICU, the studio's without).
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/text_encoding.h"

#include "platform/virtualpc/cp437.h"

namespace authoring {

ShowText ShowTextFromUtf8(std::string_view utf8) { return EncodeText(utf8, false); }

std::string Utf8FromShowText(std::string_view bytes) { return vpc::Cp437ToUtf8(std::string(bytes)); }

std::string AsciiFromUtf8(std::string_view utf8) { return EncodeText(utf8, true).bytes; }

std::string Utf8Fitting(std::string_view utf8, size_t capacity)
{
    if (EncodeText(utf8, false).bytes.size() <= capacity) return std::string(utf8);
    // The starts that end at a character's end, longest first fitting.
    std::string best;
    for (size_t end = 1; end <= utf8.size(); ++end) {
        if (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
        std::string_view start = utf8.substr(0, end);
        if (EncodeText(start, false).bytes.size() > capacity) break;
        best = std::string(start);
    }
    return best;
}

}  // namespace authoring
