// The table of Latin spellings the studio's module carries against the
// command's ICU: the same show text for names in the scripts it spells.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "authoring/latin_table.h"
#include "authoring/text_encoding.h"

namespace {

TEST(LatinTable, SpellsNamesAsTheCommandDoes)
{
    const char* names[] = {
        // Latin letters code page 437 lacks, ligatures among them.
        "\u0141\u00f3d\u017a",
        "\u0152uvre",
        "\u0152UVRE \u0153uvre",
        "\u00c6r\u00f8sk\u00f8bing",
        "Dvo\u0159\u00e1k",
        "\u0130stanbul \u011f",
        "\u00deórsmörk",
        "\u0110\u00e0 N\u1eb5ng",
        "\u0132sselmeer",
        "\u01c5emal",
        "Gda\u0144sk",
        "Wroc\u0142aw",
        "\u0179d\u017ab\u0142o",
        "Vi\u1ec7t Nam",
        "Bj\u00f8rn",
        // Greek: diphthongs, capitals before small letters, a word code
        // page 437 has whole, and one it has in part.
        "\u0391\u03b8\u03ae\u03bd\u03b1",
        "\u0395\u03c5\u03c1\u03ce\u03c0\u03b7",
        "\u039f\u03cd\u03b6\u03bf",
        "\u0398\u03b5\u03c3\u03c3\u03b1\u03bb\u03bf\u03bd\u03af\u03ba\u03b7",
        "\u03a7\u03b1\u03bd\u03b9\u03ac",
        "\u03a8\u03b1\u03c1\u03ac",
        "\u039d\u03b1\u03cd\u03c0\u03bb\u03b9\u03bf",
        "\u0393\u03ba\u03c1\u03b5\u03bc\u03cc\u03c2",
        "\u039c\u03c0\u03ac\u03bb\u03b1",
        "\u0391\u0398\u0397\u039d\u0391",
        "\u03a3\u03a9",
        "\u03c0 day",
        "\u0398\u03b1\u03bb\u03ac\u03c3\u03c3\u03b1 \u03a3",
        // Cyrillic, with the letters of other languages than Russian.
        "\u041c\u043e\u0441\u043a\u0432\u0430",
        "\u0429\u0443\u043a\u0430",
        "\u0401\u043b\u043a\u0430",
        "\u041f\u043e\u0434\u044a\u0435\u0437\u0434",
        "\u0425\u0430\u0431\u0430\u0440\u043e\u0432\u0441\u043a",
        "\u041a\u0438\u0457\u0432",
        "\u0408\u0443\u0433\u043e \u0402\u043e\u0440\u0452\u0435 \u0409\u0443\u0431\u0459\u0430\u043d\u0430",
        "\u049a\u0430\u0437\u0430\u049b\u0441\u0442\u0430\u043d",
        "\u04d8\u043b\u0435\u043c",
        // Armenian, Georgian, Hebrew, Arabic.
        "\u0535\u0580\u0587\u0561\u0576",
        "\u0548\u0582",
        "\u10d7\u10d1\u10d8\u10da\u10d8\u10e1\u10d8",
        "\u05e9\u05dc\u05d5\u05dd",
        "\u05ea\u05dc \u05d0\u05d1\u05d9\u05d1",
        "\u0645\u0631\u062d\u0628\u0627",
        "\u0627\u0644\u0642\u0627\u0647\u0631\u0629",
        // Punctuation and symbols; scripts mixed; what stays '?'.
        "\u201cquoted\u201d \u2013 dash\u2026 \u00a9\u00ae\u2122 \u20ac\u00bd",
        "Caf\u00e9 \u041c\u043e\u0441\u043a\u0432\u0430",
        "\u6771\u4eac \u0141",
        "Zo\u00eb \U0001F600",
        "bad \xff byte",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (bool asciiOnly : {false, true}) {
            const authoring::ShowText command = authoring::EncodeText(name, asciiOnly);
            const authoring::ShowText table =
                authoring::EncodeTextWithLatinTable(name, asciiOnly, authoring::TheLatinTable);
            EXPECT_EQ(table.bytes, command.bytes) << (asciiOnly ? "in ASCII" : "in code page 437");
            EXPECT_EQ(table.lost, command.lost) << (asciiOnly ? "in ASCII" : "in code page 437");
        }
    }
}

// Every character the table spells, alone, as the command spells it.
TEST(LatinTable, EachCharacterAloneAsTheCommandDoes)
{
    for (const authoring::LatinSingle& single : authoring::TheLatinTable.singles) {
        std::string text;
        const uint32_t c = single.point;
        if (c < 0x800) {
            text = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            text = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        }
        ASSERT_EQ(authoring::EncodeTextWithLatinTable(text, false, authoring::TheLatinTable).bytes,
                  authoring::EncodeText(text, false).bytes)
            << "U+" << std::hex << c;
    }
}

}  // namespace
