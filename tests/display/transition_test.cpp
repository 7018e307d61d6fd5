// Screen transitions: every effect builds the whole new Frame, in its own
// order of steps with its own wait after each, and nothing at all happens
// outside the picture display type or for an unknown effect.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_fixture.h"
#include "effect_cases.h"

namespace {

using displaytest::DisplayTest;
using displaytest::FencedBlock;
using displaytest::FrameRecorder;
using displaytest::Step;

using Region = std::vector<uint16_t>;

// Offsets run row by row, so Row(1) is 320 to 639. The highest offset in a Frame is 63999, which
// still fits in 16 bits.
Region Row(uint16_t row)
{
    Region region;
    for (uint16_t column = 0; column < FrameWidth; ++column)
        region.push_back(static_cast<uint16_t>(row * FrameWidth + column));
    return region;
}

Region Column(uint16_t column)
{
    Region region;
    for (uint16_t row = 0; row < FrameHeight; ++row) region.push_back(static_cast<uint16_t>(row * FrameWidth + column));
    return region;
}

// Offsets shared by two parts stay in twice, such as the crossing of a row and a column; NewPixels
// drops the repeats.
Region Join(std::initializer_list<Region> parts)
{
    Region region;
    for (const Region& part : parts) region.insert(region.end(), part.begin(), part.end());
    return region;
}

// The pixels each step brings when the steps cover these regions in turn:
// a pixel that an earlier step brought does not change again.
std::vector<Region> NewPixels(const std::vector<Region>& regions)
{
    // One flag per pixel, kept across all the regions, so the order of the regions decides which
    // step a shared pixel is counted in.
    std::vector<bool> done(FrameSize, false);
    std::vector<Region> steps;
    for (const Region& region : regions) {
        Region fresh;
        for (uint16_t offset : region) {
            if (!done[offset]) fresh.push_back(offset);
            done[offset] = true;
        }
        // StepOrder compares lists element by element, so regions joined from rows and columns
        // must be put in ascending order first.
        std::sort(fresh.begin(), fresh.end());
        fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
        steps.push_back(fresh);
    }
    return steps;
}

// A Frame to bring on (every pixel different from the blank dest), the
// picture display type, and reveal orders from seed 1.
class Transitions : public DisplayTest {
protected:
    // InitDisplay fills RowOrder and ColumnOrder, which the random effects use and the functions
    // for the expected regions read. The tests therefore need this constructor to have run before
    // they work out an order.
    Transitions()
    {
        SetDisplayType(DisplayPicture);
        InitDisplay();
        displaytest::FillPattern(source);
    }

    // Both blocks are exactly one Frame long, so an access past the last pixel runs into the fence
    // instead of passing unnoticed.
    FencedBlock source{FrameSize};
    FencedBlock dest{FrameSize};
};

// ---- Every effect completes the Frame ---------------------------------------------

using displaytest::EffectCase;

class EveryEffect : public Transitions, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EveryEffect, BringsTheWholeFrameAndWaitsAfterEachStep)
{
    const EffectCase& c = GetParam();
    // The recorder must exist before the Transition starts, since it splits the changes in dest
    // into steps as they happen.
    FrameRecorder recorder(machine, dest.data());
    Transition(source.buffer(), dest.buffer(), c.effect);

    EXPECT_EQ(dest.bytes(), source.bytes());
    EXPECT_EQ(recorder.steps().size(), c.steps);
    for (size_t i = 0; i < recorder.steps().size(); ++i) {
        const Step& step = recorder.steps()[i];
        // A sweep has 64000 steps, so the test stops at the first wrong one rather than reporting
        // thousands.
        ASSERT_EQ(step.passes, c.passes) << "step " << i;
        ASSERT_FALSE(step.offsets.empty()) << "step " << i << " brought nothing";
    }
    // The wait follows the last step too: nothing changes after it.
    if (c.steps > 0) {
        // An effect without steps is left out, because its changes belong to no recorded wait.
        EXPECT_TRUE(recorder.TakeChanges().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EveryEffect, ::testing::ValuesIn(displaytest::EffectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The order of the steps ---------------------------------------------------

struct OrderCase {
    // Used as the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    uint16_t effect;
    // A function rather than a finished list: the table is set up before any fixture exists, when
    // RowOrder and ColumnOrder have not yet been shuffled for the test.
    std::vector<Region> (*regions)();  // what each step covers, in turn
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const OrderCase& c) { return out << c.name; }

std::vector<Region> ColumnsRightToLeft()
{
    std::vector<Region> regions;
    // The counter is a signed int because the loop ends by going below 0, which a uint16_t never
    // does.
    for (int column = FrameWidth - 1; column >= 0; --column) regions.push_back(Column(static_cast<uint16_t>(column)));
    return regions;
}

std::vector<Region> ColumnsLeftToRight()
{
    std::vector<Region> regions;
    for (uint16_t column = 0; column < FrameWidth; ++column) regions.push_back(Column(column));
    return regions;
}

std::vector<Region> PixelsBottomUp()
{
    std::vector<Region> regions;
    for (int offset = FrameSize - 1; offset >= 0; --offset) regions.push_back({static_cast<uint16_t>(offset)});
    return regions;
}

std::vector<Region> PixelsTopDown()
{
    std::vector<Region> regions;
    for (uint16_t offset = 0; offset < FrameSize; ++offset) regions.push_back({offset});
    return regions;
}

// Rings from the border inwards; the last ring is rows 99 and 100.
std::vector<Region> Rings()
{
    std::vector<Region> regions;
    // Half of the 200 rows, as each ring takes one from the top and one from the bottom. Ring 0
    // brings 1036 new pixels: two rows of 320 and two columns of 198, the corners being counted
    // with the rows.
    for (uint16_t k = 0; k < 100; ++k) {
        regions.push_back(
            Join({Row(k), Column(k), Column(static_cast<uint16_t>(319 - k)), Row(static_cast<uint16_t>(199 - k))}));
    }
    return regions;
}

std::vector<Region> ColumnsInColumnOrder()
{
    std::vector<Region> regions;
    for (uint16_t column : ColumnOrder) regions.push_back(Column(column));
    return regions;
}

std::vector<Region> RowsInRowOrder()
{
    std::vector<Region> regions;
    for (uint16_t row : RowOrder) regions.push_back(Row(row));
    return regions;
}

std::vector<Region> RowAndColumnPairs()
{
    std::vector<Region> regions;
    // The rows alone cover the Frame, so 200 pairs are enough and the last 120 columns of
    // ColumnOrder go unused. Step i brings 519 - 2i new pixels: 519 at first (320 + 200 less the
    // crossing) and 121 at the end, so no step is empty.
    for (size_t i = 0; i < FrameHeight; ++i) regions.push_back(Join({Row(RowOrder[i]), Column(ColumnOrder[i])}));
    return regions;
}

const OrderCase Orders[] = {
    {"WipeRightToLeft", EffectWipeRightToLeft, ColumnsRightToLeft},
    {"WipeLeftToRight", EffectWipeLeftToRight, ColumnsLeftToRight},
    {"SweepUp", EffectSweepUp, PixelsBottomUp},
    {"SweepDown", EffectSweepDown, PixelsTopDown},
    {"BoxIn", EffectBoxIn, Rings},
    {"RandomColumns", EffectRandomColumns, ColumnsInColumnOrder},
    {"RandomRows", EffectRandomRows, RowsInRowOrder},
    {"RandomRowsAndColumns", EffectRandomRowsAndColumns, RowAndColumnPairs},
};

class StepOrder : public Transitions, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(StepOrder, EachStepBringsItsPart)
{
    // Worked out before the Transition, from the same order tables that the effect is about to
    // use.
    std::vector<Region> expected = NewPixels(GetParam().regions());
    FrameRecorder recorder(machine, dest.data());
    Transition(source.buffer(), dest.buffer(), GetParam().effect);
    ASSERT_EQ(recorder.steps().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(recorder.steps()[i].offsets, expected[i]) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, StepOrder, ::testing::ValuesIn(Orders),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Dissolves -------------------------------------------------------------------

struct DissolveCase {
    const char* name;
    uint16_t effect;
    uint16_t stride;
    // Starts at stride - 1 and goes up by the stride: 12, 25, 38, 51 for stride 13.
    std::vector<uint16_t> firstOffsets;
    uint16_t lastOffset;  // the end of the final phase, the one from offset 0
};

std::ostream& operator<<(std::ostream& out, const DissolveCase& c) { return out << c.name; }

class Dissolves : public Transitions, public ::testing::WithParamInterface<DissolveCase> {};

// Rebuilds the phases from the order in which pixels appeared. 64000 single-pixel steps, one phase
// for each start below the stride, and each phase reaching the end of the Frame together mean that
// every pixel came exactly once.
TEST_P(Dissolves, RunPhasesFromStrideMinusOneDownToZero)
{
    const DissolveCase& c = GetParam();
    FrameRecorder recorder(machine, dest.data());
    Transition(source.buffer(), dest.buffer(), c.effect);

    std::vector<uint16_t> offsets;
    for (const Step& step : recorder.steps()) {
        ASSERT_EQ(step.offsets.size(), 1u) << "a dissolve brings one pixel at a time";
        offsets.push_back(step.offsets[0]);
    }
    // Has to stop the test on a mismatch, since the next check reads the first offsets without
    // looking at the length.
    ASSERT_EQ(offsets.size(), size_t{FrameSize});
    EXPECT_EQ(std::vector<uint16_t>(offsets.begin(), offsets.begin() + c.firstOffsets.size()), c.firstOffsets);

    // Split into phases: runs of offsets a stride apart.
    std::vector<std::pair<uint16_t, uint16_t>> phases;  // first and last offset
    for (size_t i = 0; i < offsets.size(); ++i) {
        // With stride 13 the first phase runs 12, 25, ..., 63998. The next offset is 11 and not
        // 64011, so a new phase opens there.
        if (i == 0 || offsets[i] != offsets[i - 1] + c.stride) phases.push_back({offsets[i], offsets[i]});
        phases.back().second = offsets[i];
    }
    // Also guards the loop below: with p under the stride, stride - 1 - p cannot wrap below zero.
    ASSERT_EQ(phases.size(), c.stride);
    for (size_t p = 0; p < phases.size(); ++p) {
        EXPECT_EQ(phases[p].first, c.stride - 1 - p) << "phase " << p;
        EXPECT_GE(phases[p].second + c.stride, FrameSize) << "phase " << p << " stops short";
    }
    EXPECT_EQ(phases.back().first, 0);
    EXPECT_EQ(phases.back().second, c.lastOffset);
}

// The last offsets are the largest multiples of the stride below 64000: 13 * 4923 = 63999 and 23 *
// 2782 = 63986.
INSTANTIATE_TEST_SUITE_P(Strides, Dissolves,
                         ::testing::Values(DissolveCase{"Stride13", EffectDissolveFine, 13, {12, 25, 38, 51}, 63999},
                                           DissolveCase{"Stride23", EffectDissolveCoarse, 23, {22, 45, 68, 91}, 63986}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The reveal orders' tables --------------------------------------------------------

// Tables of exactly the entries an effect may use: one entry more would be
// read from a page the process may not touch.
class FencedOrders : public Transitions {
protected:
    // Fills the tables with fixed orders that repeat no entry. The first columns go 0, 3, ...,
    // 318, 1, 4, ...; as 3 and 320 share no factor, the 200 values all differ.
    FencedOrders()
    {
        for (uint16_t i = 0; i < FrameHeight; ++i) Rows()[i] = static_cast<uint16_t>(FrameHeight - 1 - i);
        for (uint16_t i = 0; i < FrameHeight; ++i) FirstColumns()[i] = static_cast<uint16_t>(i * 3 % FrameWidth);
        for (uint16_t i = 0; i < FrameWidth; ++i) Columns()[i] = static_cast<uint16_t>(FrameWidth - 1 - i);
    }
    uint16_t* Rows() { return reinterpret_cast<uint16_t*>(rows.data()); }
    uint16_t* FirstColumns() { return reinterpret_cast<uint16_t*>(firstColumns.data()); }
    uint16_t* Columns() { return reinterpret_cast<uint16_t*>(columns.data()); }

    // Sizes are in bytes and an entry takes two, so 200 rows need 400 bytes.
    FencedBlock rows{FrameHeight * 2};
    FencedBlock firstColumns{FrameHeight * 2};
    FencedBlock columns{FrameWidth * 2};
};

// Calls the effect directly, because Transition has no parameter for the order tables.
TEST_F(FencedOrders, RandomRowsAndColumnsUsesTheFirst200ColumnsOnly)
{
    RandomRowsAndColumns(source.buffer(), dest.buffer(), Rows(), FirstColumns());
    EXPECT_EQ(dest.bytes(), source.bytes());
}

TEST_F(FencedOrders, RandomRowsAndRandomColumnsUseTheirWholeTables)
{
    RandomRows(source.buffer(), dest.buffer(), Rows());
    EXPECT_EQ(dest.bytes(), source.bytes());
    // Without blanking dest, the Frame left by RandomRows would satisfy the second comparison even
    // if RandomColumns wrote nothing.
    std::fill(dest.data(), dest.data() + FrameSize, 0);
    RandomColumns(source.buffer(), dest.buffer(), Columns());
    EXPECT_EQ(dest.bytes(), source.bytes());
}

// ---- When nothing happens --------------------------------------------------------

class OtherDisplayType : public Transitions, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(OtherDisplayType, NoEffectWritesOrTakesTime)
{
    // Replaces the picture type that the fixture's constructor has set. The pixels, the clock and
    // the port count are all compared, so a wait shows up even when nothing is drawn.
    DisplayType = GetParam();
    std::vector<uint8_t> before = dest.bytes();
    vpc::Micros start = machine.now();
    size_t accesses = PortAccesses();
    for (uint16_t effect = 0; effect < EffectCount; ++effect) Transition(source.buffer(), dest.buffer(), effect);
    EXPECT_EQ(dest.bytes(), before);
    EXPECT_EQ(machine.now(), start);
    EXPECT_EQ(PortAccesses(), accesses);
}

INSTANTIATE_TEST_SUITE_P(Types, OtherDisplayType, ::testing::Values(0, 1, 2, 3, 5, 6, 255));

TEST_F(Transitions, UnknownEffectsWriteNothingAndTakeNoTime)
{
    std::vector<uint8_t> before = dest.bytes();
    vpc::Micros start = machine.now();
    size_t accesses = PortAccesses();
    // The counter is wider than an effect number: a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t effect = EffectCount; effect <= 0xFFFF; ++effect) {
        Transition(source.buffer(), dest.buffer(), static_cast<uint16_t>(effect));
    }
    EXPECT_EQ(dest.bytes(), before);
    EXPECT_EQ(machine.now(), start);
    EXPECT_EQ(PortAccesses(), accesses);
}

TEST_F(Transitions, CutPutsTheFrameOnTheScreen)
{
    // Here the target is the screen itself and not dest, so the result is read back from the
    // machine's graphics memory.
    Transition(source.buffer(), ScreenPointer, EffectCut);
    EXPECT_EQ(std::vector<uint8_t>(machine.graphicsMemory(), machine.graphicsMemory() + FrameSize), source.bytes());
}

}  // namespace
