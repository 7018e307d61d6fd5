// Titles in code page 437: the bytes a show stores for a UTF-8 text, the
// UTF-8 shown for them again, and the ASCII of DOS root names.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "authoring/show_script.h"
#include "authoring/starter_script.h"
#include "authoring/text_encoding.h"

namespace {

struct TitleCase {
    const char* text;    // UTF-8, as a script or a file name gives it
    const char* stored;  // the code page 437 bytes (in octal where a letter follows)
    const char* shown;   // what the text screen, info and the web page show
    bool lost;           // a character became '?' (with a warning)
};

TEST(TextEncoding, TitlesAreStoredInCodePage437AndShownAsUtf8)
{
    const TitleCase cases[] = {
        {"Sunset over the lake", "Sunset over the lake", "Sunset over the lake", false},
        {"Caf\u00e9 cr\u00e8me", "Caf\x82 cr\x8Ame", "Caf\u00e9 cr\u00e8me", false},
        {"Cafe\u0301", "Caf\x82", "Caf\u00e9", false},  // decomposed, as some file systems store names
        {"\u00c9t\u00e9 \u00e0 Paris", "\x90t\x82 \x85 Paris", "\u00c9t\u00e9 \u00e0 Paris", false},
        {"Stra\u00dfe", "Stra\341e", "Stra\u00dfe", false},  // code page 437 has ß (E1h, octal 341)
        {"\u0141\u00f3d\u017a", "L\242dz", "L\u00f3dz", false},
        {"\u0152uvre", "OEuvre", "OEuvre", false},
        {"\u00c5ngstr\u00f6m \u00b1 1\u00b0", "\x8Fngstr\x94m \xF1 1\xF8", "\u00c5ngstr\u00f6m \u00b1 1\u00b0", false},
        {"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "Ellada", "Ellada", false},  // a Greek word, spelt in Latin
        {"\u03c0 day", "\xE3 day", "\u03c0 day", false},                      // a Greek letter alone is kept
        {"\u03a3\u03a9", "\xE4\xEA", "\u03a3\u03a9", false},                  // and letters code page 437 all has
        {"\u041c\u043e\u0441\u043a\u0432\u0430", "Moskva", "Moskva", false},
        {"\u6771\u4eac", "??", "??", true},
        {"Zo\u00eb \U0001F600", "Zo\x89 ?", "Zo\u00eb ?", true},
        {"bad \xff byte", "bad ? byte", "bad ? byte", true},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.text);
        authoring::ShowText text = authoring::ShowTextFromUtf8(c.text);
        EXPECT_EQ(text.bytes, c.stored);
        EXPECT_EQ(text.lost, c.lost);
        EXPECT_EQ(authoring::Utf8FromShowText(text.bytes), c.shown);
    }
}

// A title read from a show (lanterna init --from) and built again keeps its
// bytes: every printable code of code page 437 comes back, in any company.
TEST(TextEncoding, EveryPrintableCodeComesBack)
{
    std::string all;
    for (int code = 0x20; code <= 0xFE; ++code) {
        if (code != 0x7F) all += static_cast<char>(code);
    }
    EXPECT_EQ(authoring::ShowTextFromUtf8(authoring::Utf8FromShowText(all)).bytes, all);
    for (char code : all) {
        std::string one(1, code);
        EXPECT_EQ(authoring::ShowTextFromUtf8(authoring::Utf8FromShowText(one)).bytes, one) << int(code & 0xFF);
    }
}

TEST(TextEncoding, TheLongestStartThatFits)
{
    // Whole characters only, counted as stored: é is one byte, Œ two.
    EXPECT_EQ(authoring::Utf8Fitting("Caf\u00e9s", 4), "Caf\u00e9");
    EXPECT_EQ(authoring::Utf8Fitting("A\u0152B", 2), "A");
    EXPECT_EQ(authoring::Utf8Fitting("short", 25), "short");
}

struct FolderCase {
    const char* folder;
    const char* rootName;  // nullptr: refused
};

TEST(TextEncoding, RootNamesFromFoldersAreTransliterated)
{
    const FolderCase cases[] = {
        {"\u00c9t\u00e9 \u00e0 Paris", "ETE_A_PA"},
        {"Fotos-M\u00fcller", "FOTOS-MU"},
        {"\u0141\u00f3d\u017a 2024", "LODZ_202"},
        {"Stra\u00dfe", "STRASSE"},
        {"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "ELLADA"},
        {"\u041c\u043e\u0441\u043a\u0432\u0430 1980", "MOSKVA_1"},
        {"\u6771\u4eac 2024", "2024"},
        {"\u6771\u4eac", nullptr},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string made;
        auto problem = authoring::MakeRootName(c.folder, &made);
        if (c.rootName) {
            EXPECT_FALSE(problem) << problem.value_or("");
            EXPECT_EQ(made, c.rootName);
        } else {
            EXPECT_TRUE(problem) << made;
        }
    }
}

}  // namespace

namespace {

struct ScriptTitleCase {
    const char* what;
    std::string slide;    // the keys of the slide after its image
    const char* stored;   // the title's bytes
    const char* warning;  // a part of the one warning, or nullptr for none
};

TEST(TextEncoding, ScriptTitlesAndTheirWarnings)
{
    const ScriptTitleCase cases[] = {
        {"accents", "title = \"Caf\u00e9 cr\u00e8me\"\n", "Caf\x82 cr\x8Ame", nullptr},
        {"transliterated", "title = \"\u0141\u00f3d\u017a\"\n", "L\242dz", nullptr},
        {"no_form", "title = \"\u6771\u4eac tower\"\n", "?? tower",
         "holds characters that code page 437 (the DOS text screen's characters) has no letter for: stored as "
         "\"?? tower\""},
        {"cut_after_transliteration", "title = \"" + std::string(23, 'a') + "\u0152\u0152\"\n",
         "aaaaaaaaaaaaaaaaaaaaaaaOE", "is cut to 25 characters"},
        {"cut_keeps_accents", "title = \"" + std::string(24, 'a') + "\u00e9\u00e9\"\n", "aaaaaaaaaaaaaaaaaaaaaaaa\x82",
         "is cut to 25 characters: \"aaaaaaaaaaaaaaaaaaaaaaaa\u00e9\""},
    };
    for (const ScriptTitleCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto result =
            authoring::ParseShowScriptText("name = \"SHOW\"\n[[slide]]\nimage = \"p.png\"\n" + c.slide, "show.toml");
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.script->slides[0].title, c.stored);
        ASSERT_EQ(result.diagnostics.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            std::string text = result.diagnostics[0].text();
            EXPECT_EQ(text.rfind("show.toml:4: warning: slide 1: title", 0), 0u) << text;
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        }
    }
}

}  // namespace

namespace {

// lanterna init and a folder build write each picture's default title in
// UTF-8, as much as the record holds once stored: no warning to cut it.
TEST(TextEncoding, DefaultTitlesOfAFolder)
{
    const std::string longName = std::string(24, 'a') + "\u0152";  // Œ is stored as OE: 26 bytes
    authoring::StarterOptions options;
    options.rootName = "SHOW";
    authoring::StarterScript made =
        authoring::MakeStarterScript({"Caf\u00e9 cr\u00e8me.png", longName + ".png"}, options);
    EXPECT_NE(made.text.find("title = \"Caf\u00e9 cr\u00e8me\"\n"), std::string::npos) << made.text;
    EXPECT_NE(made.text.find("title = \"" + std::string(24, 'a') + "\"\n"), std::string::npos) << made.text;
    auto result = authoring::ParseShowScriptText(made.text, "show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.diagnostics.empty());
    ASSERT_EQ(result.script->slides.size(), 2u);
    EXPECT_EQ(result.script->slides[0].title, "Caf\x82 cr\x8Ame");
    EXPECT_EQ(result.script->slides[0].name, "CAF\x90 CREM");
}

}  // namespace
