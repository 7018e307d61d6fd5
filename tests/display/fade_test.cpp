// The palette fade: what each component goes through, the number and order
// of the DAC writes, and when the Frame is copied.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_fixture.h"

namespace {

using displaytest::DacHistory;
using displaytest::DisplayTest;
using displaytest::FencedBlock;
using displaytest::Palette;
using displaytest::ToPalette;
using Fade = DisplayTest;

constexpr size_t FadeOutPasses = 21;
constexpr size_t BlackWrite = 21;  // all 768 bytes 0
constexpr size_t FirstFadeInWrite = 22;
constexpr size_t FadeInPasses = 20;
constexpr size_t DacWrites = 43;

// One component's way down and back: it drops by down each pass and is 0
// from pass blackFrom on; it comes back up by up each pass and is whole
// again from pass backFrom on.
struct Trajectory {
    uint8_t value;
    int down;
    size_t blackFrom;
    int up;
    size_t backFrom;
};

const Trajectory Trajectories[] = {
    {63, 4, 16, 5, 13},  // 59, 55, ..., 3, 0; 5, 10, ..., 60, 63
    {19, 1, 19, 2, 10},  // 18, ..., 1, 0; 2, 4, ..., 18, 19
    {39, 2, 20, 3, 13},
    {59, 3, 20, 4, 15},
    {20, 2, 10, 3, 7},
    {1, 1, 1, 2, 1},
    {0, 1, 0, 2, 0},
    // Above 63: the way up passes 252 and would wrap round in a byte.
    {255, 13, 20, 14, 19},
};

// Where each trajectory's component sits: in both parts of the DAC write.
size_t Position(size_t row) { return row * 97; }

class FadeWithPalette : public Fade {
protected:
    FadeWithPalette()
    {
        std::memset(PaletteMirror, 0, sizeof PaletteMirror);
        for (size_t row = 0; row < std::size(Trajectories); ++row)
            PaletteMirror[Position(row)] = Trajectories[row].value;
        displaytest::FillPattern(source);
    }

    FencedBlock source{FrameSize};
    FencedBlock dest{FrameSize};
};

TEST_F(FadeWithPalette, EachComponentFollowsItsSteps)
{
    DacHistory history(machine);
    FadeTransition(source.buffer(), dest.buffer());
    const auto& writes = history.writes();
    ASSERT_EQ(writes.size(), DacWrites);

    for (size_t row = 0; row < std::size(Trajectories); ++row) {
        const Trajectory& t = Trajectories[row];
        size_t at = Position(row);
        SCOPED_TRACE("component " + std::to_string(t.value));
        for (size_t pass = 1; pass <= FadeOutPasses; ++pass) {
            int expected = std::max(t.value - t.down * static_cast<int>(pass), 0);
            EXPECT_EQ(writes[pass - 1][at], expected) << "fade-out pass " << pass;
        }
        if (t.blackFrom > 0) {
            EXPECT_EQ(writes[t.blackFrom - 1][at], 0);
        }
        if (t.blackFrom > 1) {
            EXPECT_GT(writes[t.blackFrom - 2][at], 0);
        }
        EXPECT_EQ(writes[BlackWrite][at], 0);
        for (size_t pass = 1; pass <= FadeInPasses; ++pass) {
            int expected = std::min(t.up * static_cast<int>(pass), static_cast<int>(t.value));
            EXPECT_EQ(writes[FirstFadeInWrite + pass - 1][at], expected) << "fade-in pass " << pass;
        }
        if (t.backFrom > 0) {
            EXPECT_EQ(writes[FirstFadeInWrite + t.backFrom - 1][at], t.value);
        }
        if (t.backFrom > 1) {
            EXPECT_LT(writes[FirstFadeInWrite + t.backFrom - 2][at], t.value);
        }
    }
}

TEST_F(FadeWithPalette, EndsOnTheMirrorWhichStaysAsItWas)
{
    Palette mirror = ToPalette(PaletteMirror);
    DacHistory history(machine);
    FadeTransition(source.buffer(), dest.buffer());

    EXPECT_EQ(ToPalette(PaletteMirror), mirror);
    ASSERT_EQ(history.writes().size(), DacWrites);
    EXPECT_EQ(history.writes()[BlackWrite], Palette{});
    EXPECT_EQ(history.writes().back(), mirror);
    EXPECT_EQ(machine.dac(), mirror);
    EXPECT_EQ(dest.bytes(), source.bytes());

    // Every write is a whole palette from index 0, and nothing else is sent.
    size_t indexWrites = 0;
    size_t dataWrites = 0;
    for (const auto& access : machine.portLog()) {
        if (!access.write) continue;
        if (access.port == DacWriteIndexPort) {
            EXPECT_EQ(access.value, 0);
            ++indexWrites;
        } else {
            EXPECT_EQ(access.port, DacDataPort);
            ++dataWrites;
        }
    }
    EXPECT_EQ(indexWrites, DacWrites);
    EXPECT_EQ(dataWrites, DacWrites * PaletteSize);
}

TEST_F(FadeWithPalette, CopiesTheFrameWhileTheScreenIsBlack)
{
    DacHistory history(machine);
    std::vector<bool> copied;
    history.onWrite = [&](size_t) { copied.push_back(dest.bytes() == source.bytes()); };
    FadeTransition(source.buffer(), dest.buffer());
    ASSERT_EQ(copied.size(), DacWrites);
    EXPECT_FALSE(copied[BlackWrite]);
    EXPECT_TRUE(copied[FirstFadeInWrite]);
}

}  // namespace
