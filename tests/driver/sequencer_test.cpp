// The slide sequencer on the virtual PC: the order of the slides, the two
// paths of a change, the show clock to the tick and the microsecond, keys,
// options and the end of the show.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../core/show_bytes.h"
#include "../support/player_run.h"
#include "display/effect_table.h"
#include "driver/settings.h"
#include "hostplayer/run_options.h"
#include "virtual_clock.h"

namespace {

using clocktest::EndOfShow;
using clocktest::FirstPassAfter;
using clocktest::Micros;
using clocktest::PeriodStartCost;
using clocktest::TickStarts;
using clocktest::WaitPass;

using testsupport::RunPlayerIn;
using testsupport::ScratchDirectory;
using testsupport::Slot;

const uint8_t TwoSeconds[6] = {0x82, 0, 0, 0, 0, 0};
const uint8_t FiveSeconds[6] = {0x83, 0, 0, 0, 0, 0x20};
const uint8_t OneMinute[6] = {0x86, 0, 0, 0, 0, 0x70};
const uint8_t Zero[6] = {0, 0x12, 0x34, 0, 0, 0};
const uint8_t MinusOne[6] = {0x81, 0, 0, 0, 0, 0x80};
constexpr uint16_t NoEffect = EffectCount;  // the first number beyond the effects: does nothing, takes no time

// A show of solid slides whose records the test can change.
struct Show {
    std::vector<uint8_t> bytes;

    explicit Show(const std::vector<uint8_t>& colours) : bytes(testsupport::SolidShow(colours))
    {
        for (size_t s = 1; s <= colours.size(); ++s) {
            effects(s, NoEffect, NoEffect);
            // Each slide's palette makes its own colour a distinct grey.
            palette(s, colours[s - 1], static_cast<uint8_t>(10 + s));
        }
    }
    uint8_t* record(size_t s) { return &bytes[CatalogueOffset + 1 + (s - 1) * SlideRecordSize]; }
    Show& effects(size_t s, uint16_t in, uint16_t out)
    {
        uint8_t* r = record(s);
        r[RecordEffectIn] = static_cast<uint8_t>(in);
        r[RecordEffectIn + 1] = static_cast<uint8_t>(in >> 8);
        r[RecordEffectOut] = static_cast<uint8_t>(out);
        r[RecordEffectOut + 1] = static_cast<uint8_t>(out >> 8);
        return *this;
    }
    Show& keep(size_t s, bool keepPalette)
    {
        record(s)[RecordKeepPalette] = keepPalette ? 1 : 0;
        return *this;
    }
    Show& duration(size_t s, const uint8_t* real48)
    {
        std::memcpy(record(s) + RecordDuration, real48, 6);
        return *this;
    }
    Show& options(size_t s, const std::string& text)
    {
        record(s)[RecordOptions] = static_cast<uint8_t>(text.size());
        std::memcpy(record(s) + RecordOptions + 1, text.data(), text.size());
        return *this;
    }
    Show& palette(size_t s, uint8_t entry, uint8_t grey)
    {
        uint8_t* p = record(s) + RecordPalette + entry * 3;
        p[0] = p[1] = p[2] = grey;
        return *this;
    }
};

struct Event {
    double t;
    uint32_t tick;
    std::string ev;
    nlohmann::json json;
    vpc::Micros work = 0;  // the processor's work up to it (workTime)
};

std::vector<Event> Parse(const testsupport::PlayerRun& run)
{
    std::vector<Event> events;
    for (size_t i = 0; i < run.trace.size(); ++i) {
        auto json = nlohmann::json::parse(run.trace[i]);
        events.push_back(
            {json["t"].get<double>(), json["tick"].get<uint32_t>(), json["ev"].get<std::string>(), json, run.work[i]});
    }
    return events;
}

// The processor's own work between two events (the decoding of a picture,
// say): the clock's time that no service took.
vpc::Micros WorkBetween(const Event& from, const Event& to) { return to.work - from.work; }

std::vector<Event> Only(const std::vector<Event>& events, const std::string& kind)
{
    std::vector<Event> found;
    for (const auto& e : events) {
        if (e.ev == kind) found.push_back(e);
    }
    return found;
}

// Number of events of kind strictly between times from and to.
size_t CountBetween(const std::vector<Event>& events, const std::string& kind, double from, double to)
{
    size_t n = 0;
    for (const auto& e : events) {
        if (e.ev == kind && e.t > from && e.t < to) ++n;
    }
    return n;
}

testsupport::PlayerRun Play(Show& show, const std::string& keys, vpc::MachineConfig config = {})
{
    ScratchDirectory dir;
    dir.write("SHOW.EXE", show.bytes);
    config.maxSeconds = 0;
    return RunPlayerIn(dir.path(), Slot("SHOW"), config, [&](vpc::VirtualPc& machine) {
        for (const auto& key : hostplayer::ParseKeys(keys)) machine.scheduleKey(key);
    });
}

// The last event of a kind before time t.
Event LastBefore(const std::vector<Event>& events, const std::string& kind, double t)
{
    Event found{};
    for (const auto& e : events) {
        if (e.ev == kind && e.t < t) found = e;
    }
    return found;
}

// What loading one of Show's solid slides costs in services: open, seek, a
// read of its stored image and close.  Decoding its run-length runs, byte by
// byte, is the processor's work on top (WorkBetween).
vpc::Micros SolidSlideLoad(const vpc::ServiceCosts& costs = {})
{
    auto bytes = static_cast<double>(testsupport::SolidImage(1).size());
    return costs.fileOpen + costs.fileSeek + costs.fileReadBase +
           static_cast<vpc::Micros>(bytes * costs.fileReadPerByte) + costs.fileClose;
}

std::vector<std::string> Credits()
{
    std::vector<std::string> lines;
    for (const auto& line : CreditLines) lines.emplace_back(line.Text, line.Length);
    lines.emplace_back("");
    return lines;
}

// The flag events of the display periods: the first is InitDisplay's.
std::vector<Event> PeriodStarts(const std::vector<Event>& events)
{
    auto flags = Only(events, "flag");
    flags.erase(flags.begin());
    return flags;
}

TEST(Sequencer, OneSlideShowReloadsItselfEveryPeriod)
{
    Show show({7});
    show.duration(1, TwoSeconds);
    auto run = Play(show, "9");
    auto events = Parse(run);
    EXPECT_EQ(run.exitCode, 0);
    auto periods = PeriodStarts(events);
    ASSERT_GE(periods.size(), 4u);
    // Existence check, catalogue, first load, then one load a period.
    EXPECT_EQ(Only(events, "open").size(), 3 + periods.size());
    // On the path through black each change loads the slide's palette again.
    for (size_t i = 0; i + 1 < periods.size(); ++i) {
        EXPECT_EQ(CountBetween(events, "dac", periods[i].t, periods[i + 1].t), 1u);
    }
    EXPECT_EQ(std::vector<std::string>(run.lines.end() - 5, run.lines.end()), Credits());
}

// A fade (43 DAC writes) as slide 1's EffectIn shows whether slide 1 came
// in with it at the start of the second cycle.
TEST(Sequencer, FirstSlideOfTheNextCycleComesInWithItsEffectOnlyThroughBlack)
{
    for (bool keepLast : {false, true}) {
        Show show({1, 2});
        show.duration(1, TwoSeconds).duration(2, TwoSeconds).effects(1, 1, NoEffect).keep(2, keepLast);
        auto run = Play(show, "9");
        auto events = Parse(run);
        auto periods = PeriodStarts(events);
        ASSERT_GE(periods.size(), 4u);
        // Period 0 shows slide 1, period 1 slide 2; the change at the end of
        // period 1 brings slide 1 back.
        size_t dacs = CountBetween(events, "dac", periods[1].t, periods[2].t);
        EXPECT_EQ(dacs, keepLast ? 0u : 1u + 43u) << "keep " << keepLast;
        // Slide 1's own change to slide 2 goes through black: one palette.
        EXPECT_EQ(CountBetween(events, "dac", periods[0].t, periods[1].t), 1u);
        // The slides alternate: the frames show colours 1, 2, 1, 2 ...
    }
}

TEST(Sequencer, SlidesAlternateOnTheScreen)
{
    Show show({1, 2});
    show.duration(1, TwoSeconds).duration(2, TwoSeconds).effects(1, 0, 0).effects(2, 0, 0);
    auto run = Play(show, "9");
    auto events = Parse(run);
    auto periods = PeriodStarts(events);
    ASSERT_GE(periods.size(), 4u);
    // The first frame event of each period shows its slide.
    std::vector<std::string> shown;
    for (const auto& period : periods) {
        for (const auto& e : events) {
            if (e.ev == "frame" && e.t > period.t) {
                shown.push_back(e.json["vram"]);
                break;
            }
        }
    }
    ASSERT_EQ(shown.size(), periods.size());
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_EQ(shown[1], shown[3]);
}

TEST(Sequencer, DurationOfTwoSecondsEndsAt37Ticks)
{
    for (vpc::Micros load : {vpc::Micros{0}, vpc::Micros{1'000'000}}) {
        Show show({1, 2});
        show.duration(1, TwoSeconds).duration(2, TwoSeconds).keep(1, true).keep(2, true);
        vpc::MachineConfig config;
        config.costs.fileOpen = load;
        auto run = Play(show, "12", config);
        auto periods = PeriodStarts(Parse(run));
        ASSERT_GE(periods.size(), 3u);
        for (size_t i = 1; i + 1 < periods.size(); ++i) {
            EXPECT_EQ(periods[i + 1].tick - periods[i].tick, 37u) << "load " << load << " period " << i;
        }
    }
}

TEST(Sequencer, ALoadLongerThanTheDurationHoldsTheSlideUntilItEnds)
{
    Show show({1, 2});
    show.duration(1, TwoSeconds).duration(2, TwoSeconds).keep(1, true).keep(2, true);
    vpc::MachineConfig config;
    config.costs.fileOpen = 3'000'000;
    auto run = Play(show, "20", config);
    auto periods = PeriodStarts(Parse(run));
    ASSERT_GE(periods.size(), 3u);
    // The load (3 s) is past the 37 ticks: its first pass ends the wait.
    EXPECT_EQ(Micros(periods[2].t) - Micros(periods[1].t),
              SolidSlideLoad(config.costs) + WorkBetween(periods[1], periods[2]) + WaitPass() + PeriodStartCost());
}

TEST(Sequencer, ZeroAndNegativeDurationsChangeRightAfterTheLoad)
{
    for (const uint8_t* duration : {Zero, MinusOne}) {
        Show show({1, 2});
        show.duration(1, duration).duration(2, duration).keep(1, true).keep(2, true);
        auto run = Play(show, "1");
        auto periods = PeriodStarts(Parse(run));
        ASSERT_GE(periods.size(), 3u);
        // A period is one load and the one pass of its wait.
        EXPECT_EQ(Micros(periods[2].t) - Micros(periods[1].t),
                  SolidSlideLoad() + WorkBetween(periods[1], periods[2]) + WaitPass() + PeriodStartCost());
    }
}

TEST(Sequencer, AKeyDuringATransitionEndsTheShowAtTheNextWait)
{
    // Slide 1 leaves after 37 ticks (at 2.17 s) through black with a wipe
    // (half a second); a key pressed in the middle of it waits for the next
    // period's first pass.
    Show show({1, 2});
    show.duration(1, TwoSeconds).duration(2, FiveSeconds).effects(1, 0, 3);
    auto run = Play(show, "2.3");
    auto events = Parse(run);
    auto periods = PeriodStarts(events);
    ASSERT_EQ(periods.size(), 2u);
    // The second period started, wrote its flag and loaded before the end.
    EXPECT_GT(periods[1].t, 2.3);
    auto opens = Only(events, "open");
    EXPECT_GT(opens.back().t, periods[1].t);
    // Modes: 13h, then 3 from the sequencer and 3 from the shutdown.
    auto mode = Only(events, "mode");
    ASSERT_EQ(mode.size(), 3u);
    EXPECT_EQ(mode[1].json["mode"], 3);
    // The first pass after the load finds the key: its key test, the pause
    // and the mode set.
    Event loaded = LastBefore(events, "close", mode[1].t);
    EXPECT_EQ(Micros(mode[1].t) - Micros(loaded.t), vpc::ServiceCosts().keyTest + EndOfShow());
    auto keys = Only(events, "key");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_GT(keys[0].t, mode[1].t);  // read by the flush, in text mode
}

TEST(Sequencer, AKeyDuringALoadEndsTheShowAtTheFirstPass)
{
    Show show({1, 2});
    show.duration(1, FiveSeconds).duration(2, FiveSeconds);
    vpc::MachineConfig config;
    config.costs.fileOpen = 1'000'000;
    // Start-up opens the file three times (3 s); the key comes during the
    // first period's load.
    auto run = Play(show, "4", config);
    auto events = Parse(run);
    auto periods = PeriodStarts(events);
    ASSERT_EQ(periods.size(), 1u);
    auto mode = Only(events, "mode");
    ASSERT_EQ(mode.size(), 3u);
    // The load, the first pass's key test, the pause and the mode set.
    EXPECT_EQ(Micros(mode[1].t) - Micros(periods[0].t),
              SolidSlideLoad(config.costs) + WorkBetween(periods[0], mode[1]) + config.costs.keyTest + EndOfShow());
}

TEST(Sequencer, ExitOptionEndsAfterTheFullDurationWithoutEffectOut)
{
    Show show({1, 2});
    show.duration(1, TwoSeconds).effects(1, 0, 3).options(1, "X");
    auto run = Play(show, "");
    auto events = Parse(run);
    EXPECT_EQ(run.exitCode, 0);
    auto periods = PeriodStarts(events);
    ASSERT_EQ(periods.size(), 1u);
    auto modes = Only(events, "mode");
    ASSERT_EQ(modes.size(), 3u);  // 13h, then 3 twice (sequencer, shutdown)
    // The first pass 37 ticks after the clock started, then the 500 ms
    // with the slide still on the screen (and the processor's work after
    // the wait).
    double end = modes[1].t;
    EXPECT_TRUE(FirstPassAfter(Micros(end) - EndOfShow() - run.workSinceKeyTest(Micros(end), modes[1].work),
                               TickStarts(periods[0].tick + 37), run.passWorkBefore(Micros(end))));
    // No wipe: the picture never changed after the period started.
    EXPECT_EQ(CountBetween(events, "frame", periods[0].t + 0.03, end), 0u);
    EXPECT_EQ(std::vector<std::string>(run.lines.end() - 5, run.lines.end()), Credits());
}

TEST(Sequencer, FlagOptionSetsTheInterAppFlagForItsPeriod)
{
    Show show({1, 2, 3});
    show.duration(1, TwoSeconds).duration(2, TwoSeconds).duration(3, TwoSeconds).options(2, "fFx").options(3, "FX");
    auto run = Play(show, "");
    auto flags = Only(Parse(run), "flag");
    std::vector<int> values;
    for (const auto& f : flags) values.push_back(f.json["value"]);
    EXPECT_EQ(values, (std::vector<int>{1, 0, 1, 1}));
}

TEST(Sequencer, InterAppFlagStaysOneThroughTheFirstTransition)
{
    Show show({1});
    show.duration(1, TwoSeconds).effects(1, 3, 0);
    auto run = Play(show, "1");
    auto events = Parse(run);
    auto flags = Only(events, "flag");
    ASSERT_GE(flags.size(), 2u);
    EXPECT_EQ(flags[0].json["value"], 1);
    EXPECT_EQ(flags[1].json["value"], 0);
    auto frames = Only(events, "frame");
    ASSERT_FALSE(frames.empty());
    // The wipe's frames all come before the first period's flag write.
    EXPECT_GT(CountBetween(events, "frame", flags[0].t, flags[1].t), 10u);
}

TEST(Sequencer, SlideOnScreenAtMidnightEndsAtTheNextPass)
{
    Show show({1, 2});
    show.duration(1, OneMinute).duration(2, OneMinute).keep(1, true).keep(2, true);
    vpc::MachineConfig config;
    config.startTimeCentis = (23 * 3600 + 59 * 60 + 30) * 100;
    auto run = Play(show, "150", config);
    auto periods = PeriodStarts(Parse(run));
    ASSERT_GE(periods.size(), 3u);
    // The first period crosses midnight and ends there, half a minute
    // early: the next one starts at the first pass after the count wrapped
    // to 0 (the BIOS's midnight, 1800B0h ticks into the day).
    EXPECT_LT(periods[1].t - periods[0].t, 30);
    EXPECT_EQ(periods[1].tick, 0u);
    // A period's start after its wait's last pass: its services and the
    // processor's work since that pass.
    auto waitEnd = [&](const Event& start) {
        return Micros(start.t) - PeriodStartCost() - run.workSinceKeyTest(Micros(start.t), start.work);
    };
    auto passWork = [&](const Event& start) { return run.passWorkBefore(Micros(start.t)); };
    EXPECT_TRUE(FirstPassAfter(waitEnd(periods[1]), TickStarts(vpc::TicksPerDay, config.startTimeCentis),
                               passWork(periods[1])));
    // A minute from there: 1092 ticks at 18.2 a second, and one more, as
    // the player's Real48 18.2 (85 9A 99 99 99 11) is rounded up a little,
    // so that 1092 ticks come to a hair less than 60 seconds.
    EXPECT_EQ(periods[2].tick - periods[1].tick, 1093u);
    EXPECT_TRUE(FirstPassAfter(waitEnd(periods[2]), TickStarts(vpc::TicksPerDay + 1093, config.startTimeCentis),
                               passWork(periods[2])));
}

TEST(Sequencer, FlushRemovesExtendedKeysAndKeysTypedDuringThePause)
{
    Show show({1});
    show.duration(1, FiveSeconds);
    vpc::VirtualPc* machineSeen = nullptr;
    ScratchDirectory dir;
    dir.write("SHOW.EXE", show.bytes);
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    size_t left = 99;
    auto run = RunPlayerIn(dir.path(), Slot("SHOW"), config, [&](vpc::VirtualPc& machine) {
        machineSeen = &machine;
        for (const auto& key : hostplayer::ParseKeys("2=f1,2.2=a,2.3=b,2.4=up")) machine.scheduleKey(key);
        machine.onTextLine = [&](const std::string&) { left = machineSeen->keysWaiting(); };
    });
    EXPECT_EQ(run.exitCode, 0);
    auto keys = Only(Parse(run), "key");
    std::vector<int> codes;
    for (const auto& k : keys) codes.push_back(k.json["code"]);
    EXPECT_EQ(codes, (std::vector<int>{0x3B00, 0x1E61, 0x3062, 0x4800}));
    EXPECT_EQ(left, 0u);
}

TEST(Sequencer, CtrlBreakDuringTheShowEndsWithCaretCAndExitCode255)
{
    Show show({1, 2});
    show.duration(1, TwoSeconds).duration(2, TwoSeconds);
    auto run = Play(show, "3=ctrl-break");
    EXPECT_EQ(run.exitCode, 255);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "^C");
    for (const auto& credit : Credits()) {
        if (!credit.empty()) {
            EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), credit), 0);
        }
    }
}

}  // namespace
