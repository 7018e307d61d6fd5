// The show script: what it accepts, what it takes from the show's defaults,
// and a message with the file and the line for everything it refuses.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <filesystem>
#include <fstream>
#include <span>

#include <gtest/gtest.h>

#include "../malformed/hostile_files.h"
#include "../support/player_run.h"
#include "authoring/show_script.h"
#include "showfile/real48.h"
#include "showwriter/real48.h"
#include "showwriter/show_reader.h"

namespace {

using authoring::ParseShowScriptText;

std::string Slides(int count)
{
    std::string text;
    // No test creates p.png beside the script, so a plain image name has to parse without the
    // picture being there. Only patterns are matched against the disk.
    for (int i = 0; i < count; ++i) text += "[[slide]]\nimage = \"p.png\"\n";
    return text;
}

// A script with one mistake in it. The line counts from 1 over the whole text, Head included. The
// first field also becomes the test's name, so it must be unique in its table and hold just
// letters, digits and underscores, as GoogleTest requires.
struct BadScript {
    const char* what;
    std::string text;
    int line;
    const char* message;  // a part of the error message
};

// Holds no state of its own; it ties the one test body to two tables, Table for wrong values and
// TooDeep for nesting.
class ScriptErrors : public testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheFileTheLineAndWhatIsWrong)
{
    const BadScript& bad = GetParam();
    // The path is only a label for the messages and the folder that patterns are looked up in; the
    // text itself comes from memory.
    auto result = ParseShowScriptText(bad.text, "shows/show.toml");
    EXPECT_FALSE(result.ok());
    std::vector<std::string> errors;
    for (const auto& diagnostic : result.diagnostics) {
        // Warnings are left out of the count, so a script may also earn one without failing its
        // case.
        if (diagnostic.error) errors.push_back(diagnostic.text());
    }
    // Exactly one error: a mistake must not set off follow-up errors about the same slide. It is
    // an ASSERT because the checks below read errors[0].
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    std::string expected = "shows/show.toml:" + std::to_string(bad.line) + ": error: ";
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // message is then looked for anywhere in the text, which leaves the wording around it free to
    // change.
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(bad.message), std::string::npos) << errors[0];
}

const std::string Head = "name = \"SHOW\"\n";  // line 1; a slide's image follows on line 3

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    testing::Values(
        BadScript{"not_toml", Head + "[[slide]\nimage = \"p.png\"\n", 2, "not a valid TOML file"},
        BadScript{"pattern_matching_nothing", Head + "[[slide]]\nimage = \"none/*.png\"\n", 3,
                  "no picture matches the pattern 'none/*.png' (in shows)"},
        BadScript{"root_name_too_long", "name = \"Pinewoods\"\n" + Slides(1), 1, "\"PINEWOODS.ex\""},
        BadScript{"root_name_with_a_blank", "name = \"MY SHOW\"\n" + Slides(1), 1, "cannot be used"},
        BadScript{"root_name_of_a_template", "name = \"zzzshow\"\n" + Slides(1), 1, "cannot be used"},
        BadScript{"root_name_not_a_string", "name = 7\n" + Slides(1), 1, "must be a string"},
        BadScript{"title_not_a_string", Head + "title = 3\n" + Slides(1), 2, "'title' must be a string"},
        BadScript{"no_slides", Head, 1, "no slides"},
        BadScript{"seventy_one_slides", Head + Slides(71), 2 + 2 * 70, "at most 70 slides"},
        BadScript{"slide_not_a_table", Head + "slide = 3\n", 2, "list of [[slide]] tables"},
        BadScript{"slide_without_image", Head + "[[slide]]\nduration = 2\n", 2, "no image"},
        BadScript{"image_not_a_string", Head + "[[slide]]\nimage = 5\n", 3, "picture file"},
        BadScript{"image_with_a_zero_byte", Head + "[[slide]]\nimage = \"p.png\\u0000.jpg\"\n", 3, "zero byte"},
        BadScript{"pattern_with_a_zero_byte", Head + "[[slide]]\nimage = \"*.png\\u0000\"\n", 3, "zero byte"},
        BadScript{"unknown_effect", Head + Slides(1) + "effect_in = \"fdae\"\n", 4, "unknown effect 'fdae'"},
        BadScript{"effect_number_too_high", Head + Slides(1) + "effect_out = 65536\n", 4, "numbered 0 to 11"},
        BadScript{"effect_number_negative", Head + Slides(1) + "effect_out = -1\n", 4, "numbered 0 to 11"},
        BadScript{"duration_negative", Head + Slides(1) + "duration = -1\n", 4, "negative"},
        BadScript{"duration_out_of_range", Head + Slides(1) + "duration = 3601\n", 4, "out of range"},
        BadScript{"duration_infinite", Head + Slides(1) + "duration = inf\n", 4, "out of range"},
        BadScript{"duration_nan", Head + Slides(1) + "duration = nan\n", 4, "not nan"},
        BadScript{"duration_a_string", Head + Slides(1) + "duration = \"5\"\n", 4, "must be a number"},
        BadScript{"default_duration_negative", Head + "duration = -0.5\n" + Slides(1), 2, "negative"},
        BadScript{"unknown_slide_key", Head + Slides(1) + "efect_in = \"cut\"\n", 4, "did you mean 'effect_in'"},
        BadScript{"unknown_show_key", Head + "durration = 3\n" + Slides(1), 2, "did you mean 'duration'"},
        BadScript{"keep_palette_not_boolean", Head + Slides(1) + "keep_palette = \"yes\"\n", 4, "true or false"},
        BadScript{"bad_fit", Head + Slides(1) + "fit = \"zoom\"\n", 4, "\"letterbox\", \"fill\" or \"stretch\""},
        BadScript{"bad_background", Head + "background = \"#12345\"\n" + Slides(1), 2, "#RRGGBB"},
        BadScript{"background_out_of_range", Head + Slides(1) + "background = [0, 256, 0]\n", 4, "0 to 255"},
        BadScript{"dither_out_of_range", Head + Slides(1) + "dither = 2\n", 4, "0 (no dithering) to 1"},
        BadScript{"title_control_character", Head + Slides(1) + "title = \"Caf\\t\"\n", 4, "printable ASCII"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.what); });

// Nesting past what the parser can follow without exhausting its stack is
// refused before it reads the script, at the line, however it is spelt.
std::string Repeat(const std::string& piece, int times, const std::string& between = "")
{
    std::string text;
    // The separator goes in front of each piece but the first, so Repeat("a", 3, ".") gives a.a.a
    // with no stray dot at either end, which would make the key invalid for another reason.
    for (int i = 0; i < times; ++i) text += (i ? between : "") + piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    TooDeep, ScriptErrors,
    testing::Values(
        BadScript{"dotted_key", Head + Slides(1) + Repeat("a", 40000, ".") + " = 1\n", 4, "nest more than 64"},
        BadScript{"header", Head + Slides(1) + "[" + Repeat("b", 40000, ".") + "]\n", 4, "nest more than 64"},
        BadScript{"quoted_parts", Head + "\n" + Repeat("'x'", 65, " . ") + " = 1\n", 3, "nest more than 64"},
        BadScript{"header_and_key", Head + "[" + Repeat("b", 40, ".") + "]\n" + Repeat("c", 30, ".") + " = 1\n", 3,
                  "nest more than 64"},
        BadScript{"arrays", Head + "x = " + Repeat("[", 40000) + "\n", 2, "nest more than 64"},
        BadScript{"arrays_over_lines", Head + "x = [\n" + Repeat("[", 70, "\n"), 65, "nest more than 64"},
        BadScript{"inline_tables", Head + "x = " + Repeat("{a.b = ", 40000) + "\n", 2, "nest more than 64"},
        BadScript{"inline_tables_in_arrays", Head + "x = " + Repeat("[{a = ", 40) + "\n", 2, "nest more than 64"},
        BadScript{"long_key", Head + std::string(5000, 'k') + " = 1\n", 2, "a key longer than 1024 bytes"},
        BadScript{"long_quoted_key", Head + "\"" + std::string(5000, 'k') + "\" = 1\n", 2,
                  "a key longer than 1024 bytes"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.what); });

// What only looks deep (dots, brackets and quotes in strings and comments,
// numbers, many shallow tables) passes the look and reaches the parser.
TEST(ShowScript, OnlyRealNestingCounts)
{
    // 200 copies open 400 brackets and braces and close none, far past the limit of 64 if they
    // were counted.
    const std::string deepText = Repeat("[{a.b.", 200);
    // These try the ends of strings as well as their insides. The third has an escaped quote and a
    // plain one inside a multi-line string, which must not be taken for its end, and the last has
    // an escaped quote just before its brackets. The sixth opens 140 brackets over 70 headers, yet
    // closes them as it goes, so a count that forgot to go down again would refuse it.
    const std::string scripts[] = {
        Head + "title = \"" + deepText + "\"\n" + Slides(1),
        Head + "title = '" + deepText + "'\n" + Slides(1),
        Head + "title = \"\"\"\n" + deepText + "\n\\\"\"\n\"\"\"\n" + Slides(1),
        Head + "title = \'\'\'" + deepText + "\n\'\'\'\n" + Slides(1),
        Head + "# " + deepText + "\n" + Slides(1),
        Head + "duration = 1.5\nbackground = [1, 2, 3]\n" +
            Repeat("[[slide]]\nimage = \"p.png\"\nduration = 2.25\n", 70),
        Head + "title = \"a \\\" [{ \"\n" + Slides(1),
    };
    for (const std::string& text : scripts) {
        auto result = ParseShowScriptText(text, "show.toml");
        for (const auto& diagnostic : result.diagnostics) {
            // Only the two messages of the look before parsing are ruled out. Whether the script
            // then parses without other diagnostics is not asked here.
            EXPECT_EQ(diagnostic.message.find("nest more than"), std::string::npos) << text.substr(0, 200);
            EXPECT_EQ(diagnostic.message.find("key longer"), std::string::npos) << text.substr(0, 200);
        }
    }
}

TEST(ShowScript, ReportsEveryErrorInFileOrder)
{
    auto result =
        ParseShowScriptText(Head + Slides(1) + "duration = -2\n" + Slides(1) + "effect_in = \"nope\"\n", "show.toml");
    ASSERT_EQ(result.diagnostics.size(), 2u);
    EXPECT_EQ(result.diagnostics[0].line, 4);
    EXPECT_EQ(result.diagnostics[1].line, 7);
    EXPECT_NE(result.diagnostics[1].message.find("slide 2:"), std::string::npos);
}

TEST(ShowScript, SlidesTakeTheShowsDefaultsUnlessTheyGiveTheirOwn)
{
    auto result = ParseShowScriptText(R"(name = "pinewood"
duration = 2.5
effect_in = "Wipe-Left"
effect_out = 6
fit = "fill"
background = [10, 20, 30]
dither = 0.25

[[slide]]
image = "pictures/forest.jpg"

[[slide]]
image = "/abs/lake.png"
duration = 0
effect_in = 11
effect_out = "cut"
fit = "stretch"
background = "#FF8000"
dither = false
keep_palette = true
ends_show = true
flag = true
name = "LAKE"
title = "The lake"
)",
                                      "/shows/pinewood/show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.diagnostics.empty());
    const auto& script = *result.script;
    EXPECT_EQ(script.rootName, "PINEWOOD");
    ASSERT_EQ(script.slides.size(), 2u);

    const auto& first = script.slides[0];
    // A relative image is resolved against the folder of the script, not the working directory;
    // the absolute one of the second slide is kept as it is.
    EXPECT_EQ(first.image, std::filesystem::path("/shows/pinewood/pictures/forest.jpg"));
    EXPECT_EQ(first.imageLine, 10);
    EXPECT_DOUBLE_EQ(first.durationSeconds, 2.5);
    // Written "Wipe-Left" in the script: effect names are matched without regard to case. The next
    // one is given by number instead, and both spellings end up as a number.
    EXPECT_EQ(first.effectIn, 2);
    EXPECT_EQ(first.effectOut, 6);
    EXPECT_EQ(first.fit, authoring::FitMode::Fill);
    EXPECT_EQ(first.background, (authoring::Rgb8{10, 20, 30}));
    EXPECT_FLOAT_EQ(first.dither, 0.25f);
    EXPECT_FALSE(first.keepPalette);
    EXPECT_EQ(first.options(), "");
    // With no name or title given, both come from the picture's file name without its extension,
    // the name in capitals and the title as written.
    EXPECT_EQ(first.name, "FOREST");
    EXPECT_EQ(first.title, "forest");

    const auto& second = script.slides[1];
    EXPECT_EQ(second.image, std::filesystem::path("/abs/lake.png"));
    // A zero that is written down counts as a value. If it were taken for a missing key, this
    // slide would get the show's 2.5 seconds. The same goes for effect_out "cut", which is effect
    // 0, and for dither = false, which is stored as 0.
    EXPECT_DOUBLE_EQ(second.durationSeconds, 0);
    EXPECT_EQ(second.effectIn, 11);
    EXPECT_EQ(second.effectOut, 0);
    EXPECT_EQ(second.fit, authoring::FitMode::Stretch);
    // The two colour spellings meet in one type: the hex pairs FF, 80 and 00 are 255, 128 and 0.
    EXPECT_EQ(second.background, (authoring::Rgb8{255, 128, 0}));
    EXPECT_FLOAT_EQ(second.dither, 0);
    EXPECT_TRUE(second.keepPalette);
    // The letters come from ends_show and flag both being true; the first slide sets neither and
    // has an empty string.
    EXPECT_EQ(second.options(), "XF");
    EXPECT_EQ(second.name, "LAKE");
    EXPECT_EQ(second.title, "The lake");
}

TEST(ShowScript, CutsLongNamesAndTitlesWithAWarning)
{
    auto result = ParseShowScriptText(Head + Slides(1) + "name = \"SEPTEMBER01\"\n" +
                                          "title = \"A walk through the pinewoods at dusk\"\n",
                                      "show.toml");
    ASSERT_TRUE(result.ok());
    const auto& slide = result.script->slides[0];
    // The name keeps 9 of its 11 characters and the title its first 25, so both are cut in
    // mid-word.
    EXPECT_EQ(slide.name, "SEPTEMBER");
    EXPECT_EQ(slide.title, "A walk through the pinewo");
    ASSERT_EQ(result.diagnostics.size(), 2u);
    // Cutting is a warning, so ok() stays true and the script is usable although diagnostics is
    // not empty. Callers cannot take an empty list as the sign of success.
    EXPECT_FALSE(result.diagnostics[0].error);
    EXPECT_EQ(result.diagnostics[0].text().rfind("show.toml:4: warning: slide 1: name", 0), 0u)
        << result.diagnostics[0].text();
    EXPECT_EQ(result.diagnostics[1].line, 5);
}

TEST(ShowScript, NamesFromLongPictureNamesAreCutQuietly)
{
    auto result = ParseShowScriptText(Head + "[[slide]]\nimage = \"holiday-photographs-2024.jpg\"\n", "show.toml");
    ASSERT_TRUE(result.ok());
    // The name is cut to the same 9 characters as above, but without a warning, since it was
    // derived from the file name and not written in the script. The title has 24 characters and
    // just fits within 25.
    EXPECT_EQ(result.script->slides[0].name, "HOLIDAY-P");
    EXPECT_EQ(result.script->slides[0].title, "holiday-photographs-2024");
    EXPECT_TRUE(result.diagnostics.empty());
}

TEST(ShowScript, EffectNamesAreTheInspectorsNames)
{
    // A round trip through the other library's names: each of the 12 must parse back to its own
    // number. An effect renamed in one place only, or two effects sharing a name, would fail here.
    for (uint16_t effect = 0; effect < 12; ++effect) {
        auto number = authoring::EffectNumber(showwriter::EffectName(effect));
        ASSERT_TRUE(number.has_value()) << effect;
        EXPECT_EQ(*number, effect);
    }
    EXPECT_FALSE(authoring::EffectNumber("none").has_value());
}

TEST(ShowScript, TheRootNameMayBeLeftOut)
{
    // The command then takes it from a file name (build_command.cpp).
    auto result = ParseShowScriptText(Slides(1), "show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.script->rootName, "");
    EXPECT_TRUE(result.diagnostics.empty());
}

// The show's title, for its web page, is any UTF-8 text, uncut.
TEST(ShowScript, TheTitleIsTakenAsWritten)
{
    // A hex escape in C++ runs on for as long as hex digits follow, so the character after each
    // \xA9 matters: t and the blank end it, while a letter from a to f would be swallowed.
    const std::string title = "Summer \xC3\xA9t\xC3\xA9 <2026> & a title longer than any slide's";
    auto result = ParseShowScriptText(Head + "title = \"" + title + "\"\n" + Slides(1), "show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.script->title, title);
    EXPECT_TRUE(result.diagnostics.empty());
    // Without a title key the title stays empty; it is not filled in from the root name or the
    // file name.
    EXPECT_EQ(ParseShowScriptText(Head + Slides(1), "show.toml").script->title, "");
}

// One input for two functions that differ on purpose: MakeRootName repairs a name where it can,
// RootNameError judges it as it stands. So a row may have both a made name and a reason.
struct RootNameCase {
    const char* text;
    const char* made;    // MakeRootName's name, or nullptr when refused
    const char* reason;  // a part of RootNameError's reason, or nullptr when accepted as it is
};

TEST(ShowScript, RootNamesFromFileAndFolderNames)
{
    // The repair turns to capitals, replaces a run of blanks or a dot by one underscore, drops the
    // accent from a letter and cuts to 8. "My Photos 2024" becomes MY_PHOTOS_2024 and then
    // MY_PHOTO; the two blanks on either side of the dash in "summer  -  lake" shrink to one
    // underscore, giving SUMMER_-. Where nothing usable is left, or the result is a reserved name,
    // it refuses.
    const RootNameCase cases[] = {
        {"photos", "PHOTOS", nullptr},
        {"My Photos 2024", "MY_PHOTO", "at most 8"},
        {"summer  -  lake", "SUMMER_-", "at most 8"},
        {"a.b", "A_B", "cannot be used"},
        {"Fotos-M\xc3\xbcller", "FOTOS-MU", "at most 8"},
        {"..", nullptr, "cannot be used"},
        {"\xe6\x97\xa5\xe6\x9c\xac", nullptr, "cannot be used"},
        {"con", nullptr, "the DOS device CON"},
        {"Lpt1", nullptr, "the DOS device LPT1"},
        {"zzzpics", nullptr, "unconfigured player"},
        {"pinewood", "PINEWOOD", nullptr},
    };
    for (const RootNameCase& c : cases) {
        std::string made;
        // An empty optional means success and the name is in made; otherwise the optional holds
        // the reason, and made is not checked.
        auto problem = authoring::MakeRootName(c.text, &made);
        if (c.made) {
            EXPECT_FALSE(problem) << c.text << ": " << problem.value_or("");
            EXPECT_EQ(made, c.made) << c.text;
        } else {
            EXPECT_TRUE(problem) << c.text << " made " << made;
        }
        // Given the raw text, not the repaired name. Lower case alone is no reason to refuse, as
        // photos and pinewood show.
        auto error = authoring::RootNameError(c.text);
        if (c.reason) {
            ASSERT_TRUE(error) << c.text;
            EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        } else {
            EXPECT_FALSE(error) << c.text << ": " << *error;
        }
    }
}

// A pattern in image: one slide per picture it matches, in natural order,
// each with the table's other keys and its own name and title.
TEST(ShowScript, PatternsMakeASlideOfEachPicture)
{
    testsupport::ScratchDirectory dir;
    for (const char* name : {"photos/img10.jpg", "photos/img2.jpg", "photos/img1.jpg", "photos/notes.txt",
                             "photos/trip/far-away.png", "title.png"}) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        // One byte is enough, as the parser goes by the names and does not decode the pictures.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the parse.
        std::ofstream(dir.path() / name) << "x";
    }
    auto result = ParseShowScriptText(Head + R"(duration = 2
[[slide]]
image = "title.png"

[[slide]]
image = "photos/*.jpg"
effect_in = "cut"
keep_palette = true

[[slide]]
image = "photos/**/*.png"
title = "Far away"
)",
                                      dir.path() / "show.toml");
    ASSERT_TRUE(result.ok()) << testing::PrintToString(result.diagnostics.size());
    const auto& slides = result.script->slides;
    ASSERT_EQ(slides.size(), 5u);
    // In natural order img2 comes before img10; plain string order would put img10 ahead of img2.
    const char* const images[] = {"title.png", "photos/img1.jpg", "photos/img2.jpg", "photos/img10.jpg",
                                  "photos/trip/far-away.png"};
    const char* const names[] = {"TITLE", "IMG1", "IMG2", "IMG10", "FAR-AWAY"};
    const char* const titles[] = {"title", "img1", "img2", "img10", "Far away"};
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE(images[i]);
        // Numbers count the slides after patterns are expanded, starting at 1, so one table can
        // stand for several of them.
        EXPECT_EQ(slides[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(slides[i].imageText, images[i]);
        EXPECT_EQ(slides[i].image, dir.path() / images[i]);
        EXPECT_EQ(slides[i].name, names[i]);
        EXPECT_EQ(slides[i].title, titles[i]);
        EXPECT_DOUBLE_EQ(slides[i].durationSeconds, 2);
        bool fromJpegs = i >= 1 && i <= 3;
        // Effect 1 is what a slide gets when neither it nor the show names one; the JPEG table's
        // "cut" is 0.
        EXPECT_EQ(slides[i].effectIn, fromJpegs ? 0 : 1);
        EXPECT_EQ(slides[i].keepPalette, fromJpegs);
        // The pattern is kept with each slide made from it, and is empty for a plain image, which
        // tells the two kinds apart.
        EXPECT_EQ(slides[i].pattern, fromJpegs ? "photos/*.jpg" : i == 4 ? "photos/**/*.png" : "");
        EXPECT_EQ(slides[i].imageLine, fromJpegs ? 7 : i == 4 ? 12 : 4);
    }

    // A name with pattern characters that is a file is that file.
    std::ofstream(dir.path() / "photos" / "[draft].jpg") << "x";
    result = ParseShowScriptText(Head + "[[slide]]\nimage = \"photos/[draft].jpg\"\n", dir.path() / "show.toml");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.script->slides.size(), 1u);
    // An empty pattern shows that the existing file was preferred over reading the brackets as a
    // pattern.
    EXPECT_EQ(result.script->slides[0].pattern, "");

    // An error in a pattern's table is said once, for all its slides.
    result = ParseShowScriptText(Head + "[[slide]]\nimage = \"photos/*.jpg\"\neffect_in = \"swirl\"\n",
                                 dir.path() / "show.toml");
    // The range 1-4 counts the [draft].jpg written just above along with the three img pictures,
    // so this part depends on the one before it.
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].line, 4);
    EXPECT_EQ(result.diagnostics[0].message.rfind("slides 1-4 ('photos/*.jpg'): unknown effect 'swirl'", 0), 0u)
        << result.diagnostics[0].message;
}

TEST(ShowScript, PatternsCountTowardsTheSeventySlides)
{
    testsupport::ScratchDirectory dir;
    for (int i = 1; i <= 40; ++i) std::ofstream(dir.path() / ("p" + std::to_string(i) + ".png")) << "x";
    auto result = ParseShowScriptText(Head + "[[slide]]\nimage = \"*.png\"\n[[slide]]\nimage = \"*.png\"\n",
                                      dir.path() / "show.toml");
    EXPECT_FALSE(result.ok());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].line, 4);
    EXPECT_EQ(result.diagnostics[0].message,
              "slide 71 (a picture of '*.png'): a show holds at most 70 slides; this one has 80");
}

TEST(ShowScript, SeventySlidesAreAllowed)
{
    // The other side of the limit tried by seventy_one_slides: 70 itself is accepted.
    auto result = ParseShowScriptText(Head + Slides(70), "show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.script->slides.size(), 70u);
}

// A script that is no regular file is refused at once, with what it is (a
// FIFO nobody writes to, or /dev/zero, would be read for ever), and one
// that cannot be opened with the system's reason.
class ScriptNotAFile : public testing::TestWithParam<hostile::NotAFile> {};

TEST_P(ScriptNotAFile, IsRefusedAtOnceWithWhatItIs)
{
    testsupport::ScratchDirectory dir;
    // The path to parse is the one make returns, which need not be the one passed in.
    std::filesystem::path path = GetParam().make(dir.path() / "show.toml");
    // Set up before the parse, since a read that blocks would not come back to fail the test.
    hostile::HangGuard guard(30);
    auto result = authoring::ParseShowScript(path);
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    // No line number here, unlike errors in the text of a script: nothing was read that a line
    // could refer to.
    EXPECT_EQ(result.diagnostics[0].text(),
              path.string() + ": error: cannot read the show script: " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptNotAFile, testing::ValuesIn(hostile::NotRegularFiles()),
                         [](const auto& info) { return info.param.name; });

TEST(ShowScript, AScriptAboveTheLimitIsRefusedUnread)
{
    testsupport::ScratchDirectory dir;
    // One byte over the limit, and 3 GiB, which is more than a signed 32-bit size can hold. The
    // shift needs the 64-bit 3, as the result does not fit an int, and both values must have the
    // same type for the braced list to compile.
    for (uint64_t size : {authoring::MaxScriptBytes + 1, uint64_t{3} << 30}) {
        std::string head = Head + Slides(1);
        auto path = hostile::MakeSparse(dir.path() / "big.toml", size,
                                        std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
        // Created after the file is made, so that only the parse is measured.
        hostile::PeakMemory peak;
        auto result = authoring::ParseShowScript(path);
        ASSERT_EQ(result.diagnostics.size(), 1u);
        EXPECT_EQ(result.diagnostics[0].text(), path.string() + ": error: cannot read the show script: it is " +
                                                    std::to_string(size) +
                                                    " bytes long; a show script is at most 4 MiB");
        if (peak.available()) {
            // Less than 1 MiB of growth is well under the 4 MiB limit, so even reading up to the
            // limit and then giving up would show. Where the measurement is not available, the
            // message alone is checked.
            EXPECT_LT(peak.growthKiB(), 1024) << size;
        }
    }
    // At the limit it is read (and is a script, if one with many blank lines).
    std::string head = Head + Slides(1);
    auto path = hostile::MakeSparse(dir.path() / "limit.toml", authoring::MaxScriptBytes,
                                    std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
    auto result = authoring::ParseShowScript(path);
    // A diagnostic of some kind is expected, but not the one about reading: the limit itself is
    // still allowed.
    ASSERT_FALSE(result.diagnostics.empty());
    EXPECT_EQ(result.diagnostics[0].text().find("cannot read"), std::string::npos) << result.diagnostics[0].text();
}

// Every text a diagnostic repeats from the script (a root name, a key, an
// effect's name, a title, an image path) comes out with its control
// characters and other bytes outside printable ASCII escaped.
struct EchoedText {
    const char* what;
    std::string script;
};

class ScriptEchoes : public testing::TestWithParam<EchoedText> {};

TEST_P(ScriptEchoes, DiagnosticsEscapeWhatTheyRepeat)
{
    // The file name carries a raw escape byte too, so the path at the front of a message has to be
    // escaped as well as the text from the script.
    auto result = ParseShowScriptText(GetParam().script, "shows/show\x1B.toml");
    ASSERT_FALSE(result.diagnostics.empty());
    for (const auto& diagnostic : result.diagnostics) {
        std::string text = diagnostic.text();
        EXPECT_FALSE(hostile::HasRawControlBytes(text)) << testing::PrintToString(text);
        EXPECT_EQ(text.rfind("shows/show\\x1B.toml:", 0), 0u) << text;
    }
    // Which diagnostic repeats the text differs from case to case, so they are joined and one
    // showing is enough. The search is for a written-out backslash and hex digits, which proves
    // the text was escaped and not simply dropped.
    std::string all;
    for (const auto& diagnostic : result.diagnostics) all += diagnostic.text();
    EXPECT_NE(all.find("\\x1B]0;PWN\\x07"), std::string::npos) << all;
}

// The doubled backslash leaves the escape for the TOML parser to turn into the real byte. TOML
// does not allow raw control characters in such a string, so writing the byte itself would test a
// syntax error instead.
const std::string Osc = "\\u001B]0;PWN\\u0007";  // a terminal title sequence, as a TOML escape

// In the two long cases the sequence starts past the length limit, after 8 characters of a root
// name and 30 of a title. The message must repeat the whole text, not the cut one, to pass.
INSTANTIATE_TEST_SUITE_P(Table, ScriptEchoes,
                         testing::Values(EchoedText{"root_name", "name = \"" + Osc + "\"\n" + Slides(1)},
                                         EchoedText{"long_root_name", "name = \"LONGNAME" + Osc + "\"\n" + Slides(1)},
                                         EchoedText{"show_key", Head + "\"" + Osc + "\" = 1\n" + Slides(1)},
                                         EchoedText{"slide_key", Head + Slides(1) + "\"" + Osc + "\" = 1\n"},
                                         EchoedText{"effect", Head + Slides(1) + "effect_in = \"" + Osc + "\"\n"},
                                         EchoedText{"title", Head + Slides(1) + "title = \"" + Osc + "\"\n"},
                                         EchoedText{"name", Head + Slides(1) + "name = \"" + Osc + "\"\n"},
                                         EchoedText{"long_title", Head + Slides(1) + "title = \"" +
                                                                      std::string(30, 'a') + Osc + "\"\n"}),
                         [](const testing::TestParamInfo<EchoedText>& info) { return std::string(info.param.what); });

// DOS opens a device of that name, whatever the extension: none of them
// can be a show's root name.  Names that only begin like one can.
struct RootName {
    const char* name;
    bool device;
};

class DeviceRootNames : public testing::TestWithParam<RootName> {};

TEST_P(DeviceRootNames, AreRefusedWithTheReason)
{
    const RootName& c = GetParam();
    auto result = ParseShowScriptText("name = \"" + std::string(c.name) + "\"\n" + Slides(1), "show.toml");
    EXPECT_EQ(result.ok(), !c.device) << c.name;
    // For the near misses being accepted is the whole test; the rest concerns the refusal.
    if (!c.device) return;
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].line, 1);
    EXPECT_NE(result.diagnostics[0].text().find("is the DOS device"), std::string::npos)
        << result.diagnostics[0].text();
}

// Devices are matched as whole names in either case, with the digits 1 to 9 only: COM0, COM10 and
// a bare LPT are ordinary names, as is CLOCK without its dollar sign.
INSTANTIATE_TEST_SUITE_P(Table, DeviceRootNames,
                         testing::Values(RootName{"con", true}, RootName{"CON", true}, RootName{"nul", true},
                                         RootName{"Aux", true}, RootName{"prn", true}, RootName{"com1", true},
                                         RootName{"COM9", true}, RootName{"lpt1", true}, RootName{"LPT9", true},
                                         RootName{"clock$", true}, RootName{"CONSOLE", false}, RootName{"NULL", false},
                                         RootName{"COM0", false}, RootName{"LPT", false}, RootName{"COM10", false},
                                         RootName{"AUXI", false}, RootName{"CLOCK", false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so clock$ becomes clock_. Case is kept, which is what keeps
                             // con and CON apart. The cast is needed because isalnum is undefined
                             // for negative char values.
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A duration is checked where it is read.  One above 0 and below a tick
// of the player's clock (1/18.2 s) ends at the first tick as one tick
// does: it is stored as one tick, with a warning at its line; however
// small it is, it never reaches the show file's number format unchecked.
struct ShortDuration {
    // Pasted into the script as it stands, so the TOML parser's own reading of tiny numbers is
    // part of the test.
    const char* text;
    bool raised;
    double stored;
};

class ShortDurations : public testing::TestWithParam<ShortDuration> {};

TEST_P(ShortDurations, BelowOneTickAreRaisedToOneWithAWarning)
{
    const ShortDuration& c = GetParam();
    auto result = ParseShowScriptText(Head + Slides(1) + "duration = " + c.text + "\n", "show.toml");
    ASSERT_TRUE(result.ok()) << c.text;
    // Compared exactly, not nearly: a duration that is not raised must come through unchanged.
    // Minus zero equals zero here, so its sign is not tested.
    EXPECT_EQ(result.script->slides[0].durationSeconds, c.stored) << c.text;
    ASSERT_EQ(result.diagnostics.size(), c.raised ? 1u : 0u) << c.text;
    if (!c.raised) return;
    EXPECT_FALSE(result.diagnostics[0].error);
    EXPECT_EQ(result.diagnostics[0].line, 4);
    EXPECT_NE(result.diagnostics[0].text().find("shorter than one tick"), std::string::npos);
}

// 4.9e-324 is the smallest double above 0 and must still be raised, not treated as 0, which has
// its own meaning and stays. 0.054945 is a hair below 1/18.2 = 0.05494505 and is kept, so the
// cut-off has to lie slightly under the exact tick.
INSTANTIATE_TEST_SUITE_P(Table, ShortDurations,
                         testing::Values(ShortDuration{"1e-300", true, authoring::OneTickSeconds},
                                         ShortDuration{"4.9e-324", true, authoring::OneTickSeconds},
                                         ShortDuration{"1e-39", true, authoring::OneTickSeconds},
                                         ShortDuration{"0.05", true, authoring::OneTickSeconds},
                                         ShortDuration{"0.0", false, 0.0}, ShortDuration{"-0.0", false, -0.0},
                                         ShortDuration{"0.054945", false, 0.054945},
                                         ShortDuration{"0.06", false, 0.06}));

// The tick the short durations get is one the player's own end test
// reaches at the first tick, not before and not later.
TEST(ShowScript, OneTickEndsAtTheFirstTick)
{
    // The check is made on the encoded form, as encoding may round. Were the stored value to end
    // up above one tick, the first tick would not reach it and the slide would stay on for
    // another.
    showwriter::Real48 stored = showwriter::EncodeReal48(authoring::OneTickSeconds);
    EXPECT_FALSE(TicksReachDuration(0, FarBuffer{stored.data()}));
    EXPECT_TRUE(TicksReachDuration(1, FarBuffer{stored.data()}));
    // and it is one tick to within a ten-thousandth
    EXPECT_GT(showwriter::DecodeReal48(stored) * 18.2, 0.9999);
}

}  // namespace
