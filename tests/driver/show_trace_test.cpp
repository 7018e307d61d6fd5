// The trace of a mixed show: each display period shows its slide under the
// palette the DAC should hold, for exactly the ticks its Duration and its
// change take.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../support/player_run.h"
#include "hostplayer/run_options.h"
#include "platform/machine_facts.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "virtual_clock.h"

namespace {

using testsupport::ScratchDirectory;

std::string Hex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

showwriter::Slide PatternSlide(int n, double seconds, uint16_t in, uint16_t out, bool keep, std::string options)
{
    showwriter::Slide slide;
    slide.name = "P" + std::to_string(n);
    slide.pixels.resize(FrameSize);
    for (size_t i = 0; i < FrameSize; ++i) slide.pixels[i] = static_cast<uint8_t>((i / 320 + n * (i % 320)) % 256);
    for (int e = 0; e < 256; ++e) {
        slide.palette[e * 3] = static_cast<uint8_t>((e + n * 10) % 64);
        slide.palette[e * 3 + 1] = static_cast<uint8_t>((e * n) % 64);
        slide.palette[e * 3 + 2] = static_cast<uint8_t>(n * 7 % 64);
    }
    slide.effectIn = in;
    slide.effectOut = out;
    slide.keepPalette = keep;
    slide.durationSeconds = seconds;
    slide.options = std::move(options);
    return slide;
}

// A show of mixed effects, both paths, durations and options: the frames
// traced at the start of each display period are the slides' own Frames
// under the palette the DAC should hold then.
TEST(ShowTrace, FramesShowEachSlideUnderItsPaletteInOrder)
{
    std::vector<showwriter::Slide> slides = {
        PatternSlide(1, 1.0, 1, 3, true, ""),     // fade in; wipe straight to slide 2
        PatternSlide(2, 2.0, 5, 10, false, "F"),  // (its palette is not loaded); dissolve to black
        PatternSlide(3, 0.5, 8, 6, false, ""),    // random rows in; box to black
        PatternSlide(4, 1.5, 11, 0, false, "X"),  // dissolve in; ends the show
    };
    ScratchDirectory dir;
    dir.write("MIXED.EXE", showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "MIXED", slides));
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    auto run = testsupport::RunPlayerIn(dir.path(), testsupport::Slot("MIXED"), config);
    ASSERT_EQ(run.exitCode, 0);

    std::vector<nlohmann::json> events;
    for (const auto& line : run.trace) events.push_back(nlohmann::json::parse(line));
    std::vector<nlohmann::json> periods;
    for (const auto& start : run.periodStarts()) periods.push_back(nlohmann::json::parse(vpc::EventJson(start)));
    ASSERT_EQ(periods.size(), 4u);

    // Slide 2 comes in on the direct path, under slide 1's palette.
    const int paletteOf[4] = {0, 0, 2, 3};
    for (size_t k = 0; k < periods.size(); ++k) {
        // The picture held: the last frame event by 0.1 s into the period
        // (a change made just before the period starts is traced at the
        // next retrace; the waits are longer than that).
        nlohmann::json frame;
        for (const auto& e : events) {
            if (e["ev"] == "frame" && e["t"].get<double>() < periods[k]["t"].get<double>() + 0.1) frame = e;
        }
        ASSERT_FALSE(frame.is_null()) << "period " << k;
        EXPECT_EQ(frame["vram"], Hex(vpc::Crc32(slides[k].pixels.data(), FrameSize))) << "slide " << k + 1;
        const auto& palette = slides[paletteOf[k]].palette;
        EXPECT_EQ(frame["dac"], Hex(vpc::Crc32(palette.data(), palette.size()))) << "slide " << k + 1;
        // The flag follows the slide's "F".
        EXPECT_EQ(periods[k]["value"], k == 1 ? 1 : 0);
    }
    // Each period lasts the ticks of its wait and those of its change, and
    // the next one's clock starts after the change.  The waits: the first
    // whole number of ticks that reaches the Duration at 18.2 a second, 19
    // for 1.0 s, 37 for 2.0 s, 10 for 0.5 s.  The changes on the default
    // 33 MHz 386 (cpu_speed.h: a pixel copied 84 clocks, a SpinDelay call
    // 33 and a pass 13): slide 1's wipe, 320 columns of 200 pixels and
    // 5000 passes, is 0.794 s, so the next clock starts 14 ticks on;
    // slide 2's way through black, a black Frame filled (10 ms), dissolved
    // in 64000 steps of a pixel and 12 passes (0.529 s), slide 3's palette
    // at the next two retraces and its 200 random rows of 320 pixels and
    // 5000 passes (0.557 s), is 1.12 s: 20 ticks; slide 3's box, 100
    // rings of 1040 pixels and 8000 passes (0.580 s), with the fill, the
    // palette and slide 4's coarse dissolve (0.529 s), 1.14 s: 20 ticks.
    auto ticks = [&](size_t k) { return periods[k]["tick"].get<uint32_t>(); };
    EXPECT_EQ(ticks(1) - ticks(0), 19u + 14u);
    EXPECT_EQ(ticks(2) - ticks(1), 37u + 20u);
    EXPECT_EQ(ticks(3) - ticks(2), 10u + 20u);
    // Slide 4's "X" ends the show at the first pass after its 1.5 s (28
    // ticks), without its EffectOut: the 500 ms pause, then text mode.
    std::vector<nlohmann::json> modes;
    for (const auto& e : events) {
        if (e["ev"] == "mode") modes.push_back(e);
    }
    ASSERT_EQ(modes.size(), 3u);
    // The processor's work after the wait's last pass is not the wait's.
    vpc::Micros end = clocktest::Micros(modes[1]["t"].get<double>());
    vpc::Micros endWork = 0;
    for (size_t i = 0; i < run.log.size(); ++i) {
        if (run.log[i].kind == vpc::EventKind::Mode && run.log[i].at == end) endWork = run.work[i];
    }
    vpc::Micros waitEnd = end - clocktest::EndOfShow() - run.workSinceKeyTest(end, endWork);
    EXPECT_TRUE(clocktest::FirstPassAfter(waitEnd, clocktest::TickStarts(ticks(3) + 28), run.passWorkBefore(end)));
}

// The window and the GIF recorder see the show through onFrame: in mode 13h
// the same frames, at the same retrace starts, as the trace.
TEST(ShowTrace, OnFrameSeesTheTracesFrames)
{
    std::vector<showwriter::Slide> slides = {
        PatternSlide(1, 0.5, 1, 2, false, ""),   // fade in; wipe to black
        PatternSlide(2, 0.5, 9, 1, false, ""),   // rows and columns in; fade to black
        PatternSlide(3, 0.5, 10, 4, true, "X"),  // dissolve in; ends the show
    };
    ScratchDirectory dir;
    dir.write("FRAMES.EXE", showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "FRAMES", slides));
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    struct Seen {
        vpc::Micros at;
        uint32_t vram;
        uint32_t dac;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> pictures;
    size_t textFrames = 0;
    auto run = testsupport::RunPlayerIn(dir.path(), testsupport::Slot("FRAMES"), config, [&](vpc::VirtualPc& machine) {
        machine.onFrame = [&](const vpc::ScreenView& view) {
            if (view.mode != PictureMode) {
                textFrames += view.text;
                return;
            }
            pictures.push_back({view.at, vpc::Crc32(view.memory.data(), view.memory.size()),
                                vpc::Crc32(view.dac.data(), view.dac.size())});
        };
    });
    ASSERT_EQ(run.exitCode, 0);
    std::vector<Seen> traced;
    for (const auto& frame : run.of(vpc::EventKind::Frame)) traced.push_back({frame.at, frame.vramCrc, frame.dacCrc});
    ASSERT_GT(traced.size(), 100u);  // two fades alone are 86 frames each
    EXPECT_TRUE(pictures == traced);
    // The text screen before and after the show: the window shows it too.
    EXPECT_GE(textFrames, 2u);
}

}  // namespace
