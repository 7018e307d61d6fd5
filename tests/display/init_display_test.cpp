// The display's start-up: the random reveal orders, the start-up palette
// and the inter-application flag.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <numeric>

#include "display_fixture.h"
#include "platform/runtime.h"

namespace {

using displaytest::Palette;
using displaytest::ToPalette;

struct Startup {
    std::vector<uint16_t> rows;
    std::vector<uint16_t> columns;
    Palette startup;
    Palette dac;
    uint8_t flag;
    std::vector<uint16_t> drawsAfter;  // the generator's next numbers
};

// Runs InitDisplay once on a fresh machine and copies out what it left. RowOrder, ColumnOrder and
// StartupPalette lie outside the machine, so the next run overwrites them; the copies let a test
// compare two runs.
Startup RunInitDisplay(vpc::MachineConfig config)
{
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    // A DAC of its own, unlike any the BIOS loads.
    for (size_t i = 0; i < PaletteSize; ++i) machine.dac()[i] = static_cast<uint8_t>(255 - i % 200);
    Startup result;
    // Taken before InitDisplay, so that a start-up which altered the DAC could not also alter the
    // expected value. The bytes run from 255 down to 56 and start again every 200 entries.
    result.dac = machine.dac();
    InitDisplay();
    result.rows.assign(RowOrder, RowOrder + FrameHeight);
    result.columns.assign(ColumnOrder, ColumnOrder + FrameWidth);
    result.startup = ToPalette(StartupPalette);
    result.flag = machine.biosData(InterAppFlagOffset);
    // Must come after InitDisplay: these draws show where it left the generator. The wide range
    // makes four chance matches unlikely.
    for (int i = 0; i < 4; ++i) result.drawsAfter.push_back(Random(60000));
    return result;
}

vpc::MachineConfig Seeded(uint32_t seed)
{
    vpc::MachineConfig config = displaytest::QuietConfig();
    config.seed = seed;
    return config;
}

std::vector<uint16_t> Identity(uint16_t count)
{
    std::vector<uint16_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

class InitDisplaySeed : public ::testing::TestWithParam<uint32_t> {};

// A list that sorts to 0, 1, ..., n - 1 holds each index once, so no row or column is missed or
// repeated. The inequality checks come first because the sort is in place.
TEST_P(InitDisplaySeed, ShufflesRowsAndColumnsIntoPermutations)
{
    Startup run = RunInitDisplay(Seeded(GetParam()));
    EXPECT_NE(run.rows, Identity(FrameHeight));
    EXPECT_NE(run.columns, Identity(FrameWidth));
    std::sort(run.rows.begin(), run.rows.end());
    std::sort(run.columns.begin(), run.columns.end());
    EXPECT_EQ(run.rows, Identity(FrameHeight));
    EXPECT_EQ(run.columns, Identity(FrameWidth));
}

TEST_P(InitDisplaySeed, KeepsTheDacAndSetsTheFlag)
{
    Startup run = RunInitDisplay(Seeded(GetParam()));
    EXPECT_EQ(run.startup, run.dac);
    EXPECT_EQ(run.flag, 1);
}

TEST_P(InitDisplaySeed, TakesTwoNumbersForEachOfTheSwaps)
{
    Startup run = RunInitDisplay(Seeded(GetParam()));
    RandomSeed(GetParam());
    // 400 is twice the 200 rows and 640 twice the 320 columns, which makes 2080 draws in all. The
    // comparison rests on a draw advancing the generator equally whatever range it is given.
    for (int i = 0; i < 2 * (400 + 640); ++i) Random(7);
    std::vector<uint16_t> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(Random(60000));
    EXPECT_EQ(run.drawsAfter, expected);
}

INSTANTIATE_TEST_SUITE_P(Seeds, InitDisplaySeed, ::testing::Values(0u, 1u, 0x1234u, 1664525u, 0xFFFFFFFFu));

TEST(InitDisplay, TheSameSeedGivesTheSameOrdersAtAnyTime)
{
    vpc::MachineConfig morning = Seeded(99);
    vpc::MachineConfig evening = Seeded(99);
    evening.startTimeCentis = 20u * 3600u * 100u;
    Startup a = RunInitDisplay(morning);
    Startup b = RunInitDisplay(evening);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.columns, b.columns);
}

TEST(InitDisplay, OtherSeedsGiveOtherOrders)
{
    Startup a = RunInitDisplay(Seeded(1));
    Startup b = RunInitDisplay(Seeded(2));
    EXPECT_NE(a.rows, b.rows);
    EXPECT_NE(a.columns, b.columns);
}

TEST(InitDisplay, WithoutASeedTheTimeOfDayDecides)
{
    vpc::MachineConfig morning = displaytest::QuietConfig();
    morning.seed.reset();
    vpc::MachineConfig later = morning;
    later.startTimeCentis += 100;  // one second
    Startup a = RunInitDisplay(morning);
    // The repeat with an unchanged clock shows that the difference from the later run comes from
    // the time alone.
    Startup again = RunInitDisplay(morning);
    Startup b = RunInitDisplay(later);
    EXPECT_EQ(a.rows, again.rows);
    EXPECT_NE(a.rows, b.rows);
}

}  // namespace
