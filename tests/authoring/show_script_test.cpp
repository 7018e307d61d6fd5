// The show script: what it accepts, what it takes from the show's defaults,
// and a message with the file and the line for everything it refuses.
#include <gtest/gtest.h>

#include "authoring/show_script.h"
#include "showwriter/show_reader.h"

namespace {

using authoring::ParseShowScriptText;

std::string Slides(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "[[slide]]\nimage = \"p.png\"\n";
    return text;
}

struct BadScript {
    const char* what;
    std::string text;
    int line;
    const char* message;   // a part of the error message
};

class ScriptErrors : public testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheFileTheLineAndWhatIsWrong)
{
    const BadScript& bad = GetParam();
    auto result = ParseShowScriptText(bad.text, "shows/show.toml");
    EXPECT_FALSE(result.ok());
    std::vector<std::string> errors;
    for (const auto& diagnostic : result.diagnostics) {
        if (diagnostic.error) errors.push_back(diagnostic.text());
    }
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    std::string expected = "shows/show.toml:" + std::to_string(bad.line) + ": error: ";
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(bad.message), std::string::npos) << errors[0];
}

const std::string Head = "name = \"SHOW\"\n";   // line 1; a slide's image follows on line 3

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    testing::Values(
        BadScript{"not_toml", Head + "[[slide]\nimage = \"p.png\"\n", 2, "not a valid TOML file"},
        BadScript{"no_root_name", Slides(1), 1, "no root name"},
        BadScript{"root_name_too_long", "name = \"Pinewoods\"\n" + Slides(1), 1, "\"PINEWOODS.ex\""},
        BadScript{"root_name_with_a_blank", "name = \"MY SHOW\"\n" + Slides(1), 1, "cannot be used"},
        BadScript{"root_name_of_a_template", "name = \"zzzshow\"\n" + Slides(1), 1, "cannot be used"},
        BadScript{"root_name_not_a_string", "name = 7\n" + Slides(1), 1, "must be a string"},
        BadScript{"no_slides", Head, 1, "no slides"},
        BadScript{"seventy_one_slides", Head + Slides(71), 2 + 2 * 70, "at most 70 slides"},
        BadScript{"slide_not_a_table", Head + "slide = 3\n", 2, "list of [[slide]] tables"},
        BadScript{"slide_without_image", Head + "[[slide]]\nduration = 2\n", 2, "no image"},
        BadScript{"image_not_a_string", Head + "[[slide]]\nimage = 5\n", 3, "picture file"},
        BadScript{"unknown_effect", Head + Slides(1) + "effect_in = \"fdae\"\n", 4, "unknown effect 'fdae'"},
        BadScript{"effect_number_too_high", Head + Slides(1) + "effect_out = 12\n", 4, "numbered 0 to 11"},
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
        BadScript{"title_not_ascii", Head + Slides(1) + "title = \"Caf\xc3\xa9\"\n", 4, "printable ASCII"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.what); });

TEST(ShowScript, ReportsEveryErrorInFileOrder)
{
    auto result = ParseShowScriptText(Head + Slides(1) + "duration = -2\n" + Slides(1) + "effect_in = \"nope\"\n",
                                      "show.toml");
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
    EXPECT_EQ(first.image, std::filesystem::path("/shows/pinewood/pictures/forest.jpg"));
    EXPECT_EQ(first.imageLine, 10);
    EXPECT_DOUBLE_EQ(first.durationSeconds, 2.5);
    EXPECT_EQ(first.effectIn, 2);
    EXPECT_EQ(first.effectOut, 6);
    EXPECT_EQ(first.fit, authoring::FitMode::Fill);
    EXPECT_EQ(first.background, (authoring::Rgb8{10, 20, 30}));
    EXPECT_FLOAT_EQ(first.dither, 0.25f);
    EXPECT_FALSE(first.keepPalette);
    EXPECT_EQ(first.options(), "");
    EXPECT_EQ(first.name, "FOREST");
    EXPECT_EQ(first.title, "forest");

    const auto& second = script.slides[1];
    EXPECT_EQ(second.image, std::filesystem::path("/abs/lake.png"));
    EXPECT_DOUBLE_EQ(second.durationSeconds, 0);
    EXPECT_EQ(second.effectIn, 11);
    EXPECT_EQ(second.effectOut, 0);
    EXPECT_EQ(second.fit, authoring::FitMode::Stretch);
    EXPECT_EQ(second.background, (authoring::Rgb8{255, 128, 0}));
    EXPECT_FLOAT_EQ(second.dither, 0);
    EXPECT_TRUE(second.keepPalette);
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
    EXPECT_EQ(slide.name, "SEPTEMBER");
    EXPECT_EQ(slide.title, "A walk through the pinewo");
    ASSERT_EQ(result.diagnostics.size(), 2u);
    EXPECT_FALSE(result.diagnostics[0].error);
    EXPECT_EQ(result.diagnostics[0].text().rfind("show.toml:4: warning: slide 1: name", 0), 0u)
        << result.diagnostics[0].text();
    EXPECT_EQ(result.diagnostics[1].line, 5);
}

TEST(ShowScript, NamesFromLongPictureNamesAreCutQuietly)
{
    auto result = ParseShowScriptText(Head + "[[slide]]\nimage = \"holiday-photographs-2024.jpg\"\n", "show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.script->slides[0].name, "HOLIDAY-P");
    EXPECT_EQ(result.script->slides[0].title, "holiday-photographs-2024");
    EXPECT_TRUE(result.diagnostics.empty());
}

TEST(ShowScript, EffectNamesAreTheInspectorsNames)
{
    for (uint16_t effect = 0; effect < 12; ++effect) {
        auto number = authoring::EffectNumber(showwriter::EffectName(effect));
        ASSERT_TRUE(number.has_value()) << effect;
        EXPECT_EQ(*number, effect);
    }
    EXPECT_FALSE(authoring::EffectNumber("none").has_value());
}

TEST(ShowScript, SeventySlidesAreAllowed)
{
    auto result = ParseShowScriptText(Head + Slides(70), "show.toml");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.script->slides.size(), 70u);
}

TEST(ShowScript, AMissingFileIsAnError)
{
    auto result = authoring::ParseShowScript("/nonexistent/show.toml");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].text(), "/nonexistent/show.toml: error: cannot read the show script");
}

}  // namespace
