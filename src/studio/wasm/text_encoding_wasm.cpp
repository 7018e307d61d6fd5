// The studio module's texts in code page 437 (authoring/text_encoding.h)
// without ICU, which is not in the module: characters code page 437 has are
// kept, others spelt in Latin by the table of ICU's spellings the build
// makes from the host's ICU (authoring/latin_table.h), which gives the
// command's bytes for Latin, Greek, Cyrillic, Armenian, Georgian, Hebrew
// and Arabic names; other scripts become '?' where the command spells them.
// Upper case is the C library's (musl's towupper), with ß as SS as ICU
// makes it.  The page puts texts in composed form (NFC) first.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cwctype>
#include <string>
#include <vector>

#include "authoring/latin_table.h"
#include "authoring/text_encoding.h"

namespace authoring {

ShowText EncodeText(std::string_view utf8, bool asciiOnly)
{
    return EncodeTextWithLatinTable(utf8, asciiOnly, TheLatinTable);
}

std::string UpperUtf8(std::string_view utf8)
{
    constexpr uint32_t SharpS = 0xDF;
    std::string upper;
    for (uint32_t point : Utf8CodePoints(utf8)) {
        if (point == SharpS) {
            upper += "SS";
            continue;
        }
        AppendUtf8(upper, static_cast<uint32_t>(std::towupper(static_cast<wint_t>(point))));
    }
    return upper;
}

}  // namespace authoring
