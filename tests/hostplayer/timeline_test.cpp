// The timeline of a show: each slide through its period, fades, the slide or
// key that ends the show, and a template that is no show.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include <gtest/gtest.h>

#include "../support/player_run.h"
#include "hostplayer/timeline.h"
#include "hostplayer/timeline_json.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"

namespace {

using testsupport::ScratchDirectory;

showwriter::Slide SolidSlide(uint8_t colour, double seconds, uint16_t in, uint16_t out, bool keep = false,
                             const std::string& options = "")
{
    showwriter::Slide slide;
    slide.name = "S" + std::to_string(colour);
    slide.pixels.assign(FrameSize, colour);
    slide.palette[colour * 3] = 63;
    slide.effectIn = in;
    slide.effectOut = out;
    slide.keepPalette = keep;
    slide.durationSeconds = seconds;
    slide.options = options;
    return slide;
}

std::filesystem::path WriteShow(const ScratchDirectory& dir, const std::vector<showwriter::Slide>& slides)
{
    auto bytes = showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "SHOW", slides);
    return dir.write("SHOW.EXE", bytes);
}

TEST(Timeline, FollowsEachSlideThroughItsPeriod)
{
    ScratchDirectory dir;
    // Slide 1 leaves straight into slide 2 with a wipe (0.79 s on the
    // default 33 MHz 386: 320 columns of 200 pixels and 5000 passes); slide
    // 2 goes through black and slide 1 comes back with a fade.
    auto show = WriteShow(dir, {SolidSlide(1, 2.0, 1, 3, true), SolidSlide(2, 3.0, 0, 0)});
    auto timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), {}, 2);
    ASSERT_EQ(timeline.entries.size(), 4u);
    EXPECT_EQ(timeline.endReason, "cycles");
    const auto& first = timeline.entries[0];
    EXPECT_EQ(first.slide, 1);
    EXPECT_EQ(first.effect, 1);
    EXPECT_TRUE(first.throughBlack);
    // A fade is 43 palette writes of two frames each.
    EXPECT_NEAR(first.shownAt - first.comesInAt, 86 / 70.0, 0.05);
    // A duration of 2 s holds a slide for 36 or 37 ticks after its start.
    EXPECT_NEAR(first.stays(), 2.0, 0.06);
    const auto& second = timeline.entries[1];
    EXPECT_EQ(second.slide, 2);
    EXPECT_EQ(second.effect, 3);
    EXPECT_FALSE(second.throughBlack);
    EXPECT_DOUBLE_EQ(second.comesInAt, first.leavesAt);
    EXPECT_NEAR(second.shownAt - second.comesInAt, 0.79, 0.05);
    EXPECT_NEAR(second.stays(), 3.0, 0.06);
    const auto& again = timeline.entries[2];
    EXPECT_EQ(again.slide, 1);
    EXPECT_EQ(again.cycle, 2);
    EXPECT_TRUE(again.throughBlack);
    EXPECT_NEAR(timeline.cycleSeconds, again.shownAt - first.shownAt, 1e-9);
    EXPECT_EQ(timeline.exitCode, 0);
}

// The longest show a build accepts, 70 slides of 3600 s, is followed through
// its whole cycle (about 252,000 virtual seconds, longer than the two
// virtual days after which a run without a limit was once stopped), and
// held slides cost little host time: the timeline, not a halt.
TEST(Timeline, TheLongestShowABuildAcceptsIsFollowed)
{
    ScratchDirectory dir;
    std::vector<showwriter::Slide> slides;
    for (int i = 0; i < 70; ++i) slides.push_back(SolidSlide(static_cast<uint8_t>(i + 1), 3600, 0, 0, true));
    auto show = WriteShow(dir, slides);
    hostplayer::RunOptions unlimited;
    unlimited.maxSeconds = 0;
    auto timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), unlimited, 1);
    ASSERT_EQ(timeline.entries.size(), 70u);
    EXPECT_EQ(timeline.endReason, "cycles");
    EXPECT_EQ(timeline.exitCode, 0);
    // The slides that a midnight falls in end early (the player counts the
    // ticks since the slide's start as they are, and the count starts again
    // at midnight); the others stay their 65,520 ticks.
    EXPECT_GT(timeline.cycleSeconds, hostplayer::HaltAfterSeconds);
    EXPECT_LT(timeline.cycleSeconds, 70 * 3601.0);
    int whole = 0;
    for (const auto& entry : timeline.entries) whole += std::abs(entry.stays() - 3598.76) < 0.06 ? 1 : 0;
    EXPECT_GE(whole, 66);
    EXPECT_GT(hostplayer::ShowHardLimitSeconds(hostplayer::PrepareShowRun(show).info, 1), 2 * 70 * 3600.0);
}

TEST(Timeline, AFadeToBlackComesBeforeTheNextSlidesPalette)
{
    ScratchDirectory dir;
    // Slide 1 fades to black (43 palette writes of about two frames each);
    // slide 2 comes in after its palette with a wipe (0.79 s).
    auto show = WriteShow(dir, {SolidSlide(1, 1.0, 0, 1), SolidSlide(2, 1.0, 3, 0)});
    auto timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), {}, 1);
    ASSERT_EQ(timeline.entries.size(), 2u);
    const auto& second = timeline.entries[1];
    EXPECT_TRUE(second.throughBlack);
    EXPECT_EQ(second.effect, 3);
    // The fade, then the palette load's own two frames.
    EXPECT_NEAR(second.comesInAt - timeline.entries[0].leavesAt, 88 / 70.0, 0.05);
    EXPECT_NEAR(second.shownAt - second.comesInAt, 0.79, 0.05);
}

TEST(Timeline, AnExitSlideEndsTheShow)
{
    ScratchDirectory dir;
    auto show =
        WriteShow(dir, {SolidSlide(1, 1.0, 0, 0), SolidSlide(2, 1.0, 0, 0, false, "X"), SolidSlide(3, 1.0, 0, 0)});
    auto timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), {}, 5);
    ASSERT_EQ(timeline.entries.size(), 2u);
    EXPECT_EQ(timeline.endReason, "exit-option");
    EXPECT_EQ(timeline.endSlide, 2);
    EXPECT_NEAR(timeline.endAt - timeline.entries[1].leavesAt, 0.5, 0.05);
    auto json = hostplayer::TimelineJson(timeline);
    EXPECT_EQ(json["end"]["reason"], "exit-option");
    EXPECT_EQ(json["slides"][1]["effect_name"], "cut");
}

TEST(Timeline, AKeyEndsTheShow)
{
    ScratchDirectory dir;
    auto show = WriteShow(dir, {SolidSlide(1, 2.0, 0, 0), SolidSlide(2, 2.0, 0, 0)});
    hostplayer::RunOptions options;
    options.keys = "3";
    auto timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), options, 3);
    EXPECT_EQ(timeline.endReason, "key");
    EXPECT_EQ(timeline.endSlide, 2);
    EXPECT_FALSE(hostplayer::FormatTimeline(timeline).empty());
}

TEST(Timeline, ATemplateIsNoShow)
{
    ScratchDirectory dir;
    dir.write("SHOW.EXE", showwriter::MinimalPlayerTemplate());
    EXPECT_THROW(hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(dir.path() / "SHOW.EXE"), {}, 1),
                 hostplayer::TimelineError);
}

}  // namespace
