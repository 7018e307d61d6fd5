// The studio module's texts in code page 437 (authoring/text_encoding.h)
// without ICU, which is not in the module: a character code page 437 has
// is kept as its code, by the command's own table (vpc::Cp437Code); any
// other becomes '?' where the command would transliterate it ("Ł" gives L
// there).  Upper case is the C library's (musl's towupper), with ß as SS
// as ICU makes it.  So titles and names in code page 437's characters are
// the command's; the page puts texts in composed form (NFC) first.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cwctype>
#include <string>
#include <vector>

#include "authoring/text_encoding.h"
#include "platform/virtualpc/cp437.h"

namespace authoring {

namespace {

constexpr uint32_t Replacement = 0xFFFD;

// The code points of utf8 (an invalid sequence as U+FFFD, one byte each).
std::vector<uint32_t> CodePoints(std::string_view utf8)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        if (!valid) {
            points.push_back(Replacement);
            ++i;
            continue;
        }
        points.push_back(point);
        i += static_cast<size_t>(length);
    }
    return points;
}

void AppendUtf8(std::string& out, uint32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

ShowText EncodeText(std::string_view utf8, bool asciiOnly)
{
    ShowText out;
    for (uint32_t point : CodePoints(utf8)) {
        int code = vpc::Cp437Code(point);
        if (asciiOnly && code >= 0x80) code = -1;
        if (code < 0) {
            out.bytes += '?';
            out.lost = true;
        } else {
            out.bytes += static_cast<char>(code);
        }
    }
    return out;
}

std::string UpperUtf8(std::string_view utf8)
{
    constexpr uint32_t SharpS = 0xDF;
    std::string upper;
    for (uint32_t point : CodePoints(utf8)) {
        if (point == SharpS) {
            upper += "SS";
            continue;
        }
        AppendUtf8(upper, static_cast<uint32_t>(std::towupper(static_cast<wint_t>(point))));
    }
    return upper;
}

}  // namespace authoring
