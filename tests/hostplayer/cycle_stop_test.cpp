// The cycle stop: a looping show ends after whole cycles, the space seen by
// the last slide's wait, at exact virtual times.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include "../support/player_run.h"
#include "driver/sequencer.h"
#include "hostplayer/cycle_stop.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"

namespace {

using testsupport::PlayerRun;
using testsupport::ScratchDirectory;

showwriter::Slide SolidSlide(uint8_t colour, double seconds, bool keep, const std::string& options = "")
{
    showwriter::Slide slide;
    slide.name = "S" + std::to_string(colour);
    slide.pixels.assign(FrameSize, colour);
    slide.palette[colour * 3] = 63;
    slide.effectIn = 3;   // a wipe, half a second
    slide.effectOut = 0;  // a cut
    slide.keepPalette = keep;
    slide.durationSeconds = seconds;
    slide.options = options;
    return slide;
}

// The start of tick count ticks (since the midnight before the start, here
// 08:00), as docs/virtual-pc.md gives the clock.
vpc::Micros TickStart(uint64_t ticks)
{
    constexpr uint64_t EightOClock = 8ull * 3600 * 1000000;
    return (ticks * 65536ull * 1000000ull + vpc::PitHz - 1) / vpc::PitHz - EightOClock;
}

struct StoppedRun {
    PlayerRun run;
    std::optional<vpc::Micros> keyAt;
    std::vector<vpc::Micros> keyTests;
    std::vector<std::string> warnings;
    uint32_t lastClockStart = 0;
};

// Plays the show with a cycle stop of cycles (none for 0) and the given keys.
StoppedRun Play(const std::vector<showwriter::Slide>& slides, int cycles, std::vector<vpc::KeyEvent> keys = {})
{
    ScratchDirectory dir;
    dir.write("SHOW.EXE", showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "SHOW", slides));
    StoppedRun result;
    std::optional<hostplayer::CycleStop> stop;
    vpc::MachineConfig config;  // --max-seconds 600 stays set, as in lanterna play
    result.run = testsupport::RunPlayerIn(dir.path(), testsupport::Slot("SHOW"), config, [&](vpc::VirtualPc& machine) {
        for (const auto& key : keys) machine.scheduleKey(key);
        machine.onWarning = [&](const std::string& text) { result.warnings.push_back(text); };
        machine.onKeyTest = [&] { result.keyTests.push_back(machine.now()); };
        if (cycles == 0) return;
        stop.emplace(machine, cycles);
        machine.onEvent = [record = machine.onEvent, &stop](const vpc::Event& event) {
            record(event);
            stop->see(event);
        };
    });
    if (stop) result.keyAt = stop->keyAt();
    result.lastClockStart = ClockStart;
    return result;
}

// The first key test at or after at.
vpc::Micros KeyTestFrom(const std::vector<vpc::Micros>& tests, vpc::Micros at)
{
    for (vpc::Micros test : tests) {
        if (test >= at) return test;
    }
    return 0;
}

TEST(CycleStop, EndsTheShowInTheLastSlidesWaitAfterWholeCycles)
{
    // Slide 2 holds 3 s: 55 ticks (54 are 2.967 s, 55 are 3.022 s).
    const std::vector<showwriter::Slide> slides = {SolidSlide(1, 2.0, false), SolidSlide(2, 3.0, true)};
    constexpr uint32_t LastSlideTicks = 55;
    struct Case {
        int cycles;
        vpc::Micros keyAt;   // the space
        vpc::Micros seenAt;  // the last wait's key test finds it
    };
    const Case cases[] = {{1, 6'833'995, 6'834'014}, {2, 12'711'013, 12'711'036}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cycles " + std::to_string(c.cycles));
        StoppedRun stopped = Play(slides, c.cycles);
        const PlayerRun& run = stopped.run;
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(stopped.warnings.empty());

        // Every slide of every cycle had its period, and slide 1 did not
        // come again.
        auto periods = run.periodStarts();
        ASSERT_EQ(periods.size(), 2u * static_cast<size_t>(c.cycles));
        // The space comes a millisecond before the tick that ends the last
        // wait; that wait sees it at its next key test.
        ASSERT_TRUE(stopped.keyAt);
        EXPECT_EQ(*stopped.keyAt, TickStart(static_cast<uint64_t>(stopped.lastClockStart) + LastSlideTicks) -
                                      hostplayer::CycleStop::KeyLead);
        EXPECT_EQ(*stopped.keyAt, c.keyAt);
        auto done = run.of(vpc::EventKind::CyclesDone);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].cycles, c.cycles);
        EXPECT_EQ(done[0].at, KeyTestFrom(stopped.keyTests, *stopped.keyAt));
        EXPECT_EQ(done[0].at, c.seenAt);
        EXPECT_GT(done[0].at, periods.back().at);
        // The end: the 500 ms pause, then the mode set (30 ms) back to text
        // (and the shutdown's own); the flush reads the space.
        auto modes = run.of(vpc::EventKind::Mode);
        ASSERT_EQ(modes.size(), 3u);
        EXPECT_EQ(modes[1].mode, 3);
        EXPECT_EQ(modes[1].at, c.seenAt + 530'000);
        auto keys = run.of(vpc::EventKind::Key);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].code, vpc::KeySpace);

        // A run that goes on: the same wait would have ended by its clock
        // just after the space.
        StoppedRun onward = Play(slides, 0, {vpc::KeyEvent{c.keyAt + 10'000'000, vpc::KeySpace}});
        auto onwardPeriods = onward.run.periodStarts();
        ASSERT_GT(onwardPeriods.size(), periods.size());
        vpc::Micros nextPeriod = onwardPeriods[periods.size()].at;
        vpc::Micros lastTest = 0;
        for (vpc::Micros test : onward.keyTests) {
            if (test < nextPeriod) lastTest = test;
        }
        EXPECT_GT(lastTest, done[0].at);
        EXPECT_LE(lastTest - done[0].at, hostplayer::CycleStop::KeyLead + 100);
    }
}

TEST(CycleStop, LeavesAShowThatEndsItself)
{
    // The "X" slide ends the first cycle's last wait by itself.
    StoppedRun stopped = Play({SolidSlide(1, 1.0, false), SolidSlide(2, 1.0, false, "X")}, 1);
    EXPECT_EQ(stopped.run.exitCode, 0);
    EXPECT_FALSE(stopped.keyAt);
    EXPECT_TRUE(stopped.run.of(vpc::EventKind::CyclesDone).empty());
    EXPECT_TRUE(stopped.run.of(vpc::EventKind::Key).empty());
    EXPECT_EQ(stopped.run.periodStarts().size(), 2u);
}

TEST(CycleStop, AWaitShorterThanItsLoadSeesTheSpaceAtItsFirstPass)
{
    // A Duration of 0: the wait is over at its first pass, which finds the
    // space already there.
    StoppedRun stopped = Play({SolidSlide(1, 1.0, true), SolidSlide(2, 0.0, true)}, 1);
    ASSERT_TRUE(stopped.keyAt);
    auto periods = stopped.run.periodStarts();
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(*stopped.keyAt, periods.back().at);
    auto done = stopped.run.of(vpc::EventKind::CyclesDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].at, KeyTestFrom(stopped.keyTests, periods.back().at));
}

TEST(CycleStop, NeedsACycle)
{
    vpc::VirtualPc machine;
    EXPECT_THROW(hostplayer::CycleStop(machine, 0), std::invalid_argument);
}

}  // namespace
