// The VGA adapter: display types, the retrace wait, the DAC and the palettes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_fixture.h"

namespace {

using displaytest::DisplayTest;
using displaytest::FencedBlock;
using displaytest::Palette;
using displaytest::ToPalette;
using Adapter = DisplayTest;

Palette Pattern(uint8_t seed)
{
    // Every byte value appears, those above 63 among them.
    Palette palette;
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 37 + seed);
    return palette;
}

void Put(uint8_t* dest, const Palette& palette) { std::copy(palette.begin(), palette.end(), dest); }

// ---- Display types -------------------------------------------------------------

struct ModeCase {
    uint8_t type;
    uint8_t mode;
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c)
{
    return out << "type " << int{c.type} << " -> mode " << int{c.mode};
}

class SetDisplayTypeMode : public DisplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SetDisplayTypeMode, SetsTheModeAndKeepsTheScreenPointer)
{
    uint8_t elsewhere[1];
    ScreenPointer = FarBuffer{elsewhere};
    SetDisplayType(GetParam().type);
    EXPECT_EQ(machine.videoMode(), GetParam().mode);
    EXPECT_EQ(DisplayType, GetParam().type);
    EXPECT_EQ(ScreenPointer.Base, elsewhere);
}

INSTANTIATE_TEST_SUITE_P(GraphicsTypes, SetDisplayTypeMode,
                         ::testing::Values(ModeCase{0, 0x04}, ModeCase{1, 0x0D}, ModeCase{2, 0x10}, ModeCase{3, 0x12}));

TEST_F(Adapter, PictureTypeSelectsMode13hAndItsMemory)
{
    SetDisplayType(DisplayPicture);
    EXPECT_EQ(machine.videoMode(), 0x13);
    EXPECT_EQ(DisplayType, 4);
    EXPECT_EQ(ScreenPointer.Base, machine.graphicsMemory());
}

TEST_F(Adapter, TextTypeBringsBackTheStartupPaletteOnABlankScreen)
{
    Put(StartupPalette, Pattern(3));
    Put(PaletteMirror, Pattern(90));
    SetDisplayType(DisplayPicture);
    LoadPalette(PaletteMirrorBuffer());
    ConsoleWriteLine("left over", 9);
    // The console's colour, not the light grey of a mode set.
    ConsoleSetTextColor(14);

    SetDisplayType(DisplayText);

    EXPECT_EQ(machine.videoMode(), 0x03);
    EXPECT_EQ(DisplayType, 5);
    EXPECT_EQ(ScreenPointer.Base, machine.textMemory());
    // After the mode set, which loads the BIOS colours.
    EXPECT_EQ(ToPalette(PaletteMirror), Pattern(3));
    EXPECT_EQ(machine.dac(), Pattern(3));
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(machine.screenRow(row), "") << "row " << row;
        EXPECT_EQ(machine.screenAttribute(row, 0), 0x0E) << "row " << row;
    }
    EXPECT_EQ(machine.cursorRow(), 0);
    EXPECT_EQ(machine.cursorColumn(), 0);
}

class UnknownDisplayType : public DisplayTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(UnknownDisplayType, IsStoredButTouchesNothing)
{
    uint8_t elsewhere[1];
    ScreenPointer = FarBuffer{elsewhere};
    Palette before = machine.dac();
    vpc::Micros start = machine.now();

    SetDisplayType(GetParam());

    EXPECT_EQ(DisplayType, GetParam());
    EXPECT_EQ(ScreenPointer.Base, elsewhere);
    EXPECT_EQ(machine.videoMode(), 0x03);
    EXPECT_EQ(machine.dac(), before);
    EXPECT_EQ(machine.now(), start);
    EXPECT_EQ(PortAccesses(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BeyondText, UnknownDisplayType, ::testing::Values(6, 7, 19, 128, 255));

// ---- Retrace -------------------------------------------------------------------

struct RetraceCase {
    vpc::Micros from;
    uint64_t frame;  // the frame whose retrace start ends the wait
};

std::ostream& operator<<(std::ostream& out, const RetraceCase& c)
{
    return out << "from " << c.from << " us to frame " << c.frame;
}

class WaitRetrace : public DisplayTest, public ::testing::WithParamInterface<RetraceCase> {};

TEST_P(WaitRetrace, ReturnsJustAfterTheNextRetraceStart)
{
    machine.advance(GetParam().from);
    WaitRetraceStart();
    EXPECT_EQ(displaytest::FrameAt(machine.now()), GetParam().frame);
    EXPECT_TRUE(displaytest::InRetrace(machine.now()));
    const auto& log = machine.portLog();
    ASSERT_FALSE(log.empty());
    // The machine skips to each change of the bit: a wait is a few reads.
    EXPECT_LE(log.size(), 3u);
    for (const auto& access : log) {
        EXPECT_EQ(access.port, InputStatusPort);
        EXPECT_FALSE(access.write);
    }
    EXPECT_NE(log.back().value & RetraceStatusBit, 0);
}

// Frame 1 begins at 14285 us.  A wait begun inside a retrace sits it out.
INSTANTIATE_TEST_SUITE_P(StartTimes, WaitRetrace,
                         ::testing::Values(RetraceCase{0, 1}, RetraceCase{100, 1}, RetraceCase{14283, 1},
                                           RetraceCase{14285, 2}, RetraceCase{14300, 2}));

// A card with nothing at 3DAh (Hercules: it reads FFh) never shows the
// retrace bit clear: the wait gives up once the BIOS tick count has moved on
// twice after its first look, instead of hanging, and looks at the clock
// only between runs of 256 status reads.
class WaitRetraceWithoutVga : public DisplayTest {
protected:
    static vpc::MachineConfig Hercules()
    {
        vpc::MachineConfig config = displaytest::QuietConfig();
        config.display = vpc::DisplayAdapter::Hercules;
        return config;
    }
    WaitRetraceWithoutVga() : DisplayTest(Hercules()) {}
};

TEST_F(WaitRetraceWithoutVga, GivesUpAfterTwoTicks)
{
    vpc::Micros tick = machine.tickTime(1) - machine.now();
    uint32_t startTicks = machine.tickCount();
    WaitRetraceStart();
    uint32_t waited = machine.tickCount() - startTicks;
    EXPECT_GE(waited, 2u);
    EXPECT_LE(waited, 3u);
    EXPECT_LE(machine.now(), 3 * tick + tick / 2);
    size_t reads = 0;
    for (const auto& access : machine.portLog()) {
        EXPECT_EQ(access.port, InputStatusPort);
        EXPECT_EQ(access.value, 0xFF);
        ++reads;
    }
    // 256 reads a look while the bit stays set, then one that finds it set.
    EXPECT_EQ((reads - 1) % 256, 0u);
}

// ---- The DAC -----------------------------------------------------------------

// The next run of accesses to port: all its values, starting at index i.
std::vector<uint8_t> TakeWrites(const std::vector<vpc::PortAccess>& log, size_t& i, uint16_t port)
{
    std::vector<uint8_t> values;
    while (i < log.size() && log[i].write && log[i].port == port) values.push_back(log[i++].value);
    return values;
}

// Skips a retrace wait at index i; returns whether it ended on a retrace.
bool SkipRetraceWait(const std::vector<vpc::PortAccess>& log, size_t& i)
{
    bool sawRetrace = false;
    while (i < log.size() && !log[i].write && log[i].port == InputStatusPort)
        sawRetrace = (log[i++].value & RetraceStatusBit) != 0;
    return sawRetrace;
}

TEST_F(Adapter, WriteDacSendsTwoPartsEachAfterARetraceStart)
{
    FencedBlock palette(PaletteSize);
    Put(palette.data(), Pattern(11));
    machine.advance(5000);  // away from any retrace

    WriteDac(palette.buffer());

    const auto& log = machine.portLog();
    size_t i = 0;
    EXPECT_EQ(TakeWrites(log, i, DacWriteIndexPort), std::vector<uint8_t>{0});
    EXPECT_TRUE(SkipRetraceWait(log, i));
    ASSERT_LT(i, log.size());
    vpc::Micros firstPart = log[i].at;
    EXPECT_TRUE(displaytest::InRetrace(firstPart));
    std::vector<uint8_t> part1 = TakeWrites(log, i, DacDataPort);
    EXPECT_TRUE(SkipRetraceWait(log, i));
    ASSERT_LT(i, log.size());
    vpc::Micros secondPart = log[i].at;
    EXPECT_TRUE(displaytest::InRetrace(secondPart));
    EXPECT_EQ(displaytest::FrameAt(secondPart), displaytest::FrameAt(firstPart) + 1);
    std::vector<uint8_t> part2 = TakeWrites(log, i, DacDataPort);
    EXPECT_EQ(i, log.size());

    Palette sent = Pattern(11);
    EXPECT_EQ(part1, std::vector<uint8_t>(sent.begin(), sent.begin() + 387));
    EXPECT_EQ(part2, std::vector<uint8_t>(sent.begin() + 387, sent.end()));
    // Bytes above 63 reach the DAC as they are.
    EXPECT_EQ(machine.dac(), sent);
}

TEST_F(Adapter, ReadDacReadsAllColoursWithoutWaiting)
{
    machine.dac() = Pattern(5);
    FencedBlock dest(PaletteSize);

    ReadDac(dest.buffer());

    EXPECT_EQ(ToPalette(dest.data()), Pattern(5));
    const auto& log = machine.portLog();
    ASSERT_EQ(log.size(), 1u + PaletteSize);
    EXPECT_TRUE(log[0].write);
    EXPECT_EQ(log[0].port, DacReadIndexPort);
    EXPECT_EQ(log[0].value, 0);
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_FALSE(log[i].write);
        EXPECT_EQ(log[i].port, DacDataPort);
    }
}

TEST_F(Adapter, ReadDacThenWriteDacKeepsTheColours)
{
    machine.dac() = Pattern(200);
    FencedBlock palette(PaletteSize);
    ReadDac(palette.buffer());
    WriteDac(palette.buffer());
    EXPECT_EQ(machine.dac(), Pattern(200));
}

TEST_F(Adapter, LoadPaletteWritesTheDacAndTheMirror)
{
    FencedBlock palette(PaletteSize);
    Put(palette.data(), Pattern(42));
    LoadPalette(palette.buffer());
    EXPECT_EQ(machine.dac(), Pattern(42));
    EXPECT_EQ(ToPalette(PaletteMirror), Pattern(42));
    EXPECT_EQ(ToPalette(palette.data()), Pattern(42));
}

TEST_F(Adapter, LoadPaletteTakesTheMirrorItself)
{
    Put(PaletteMirror, Pattern(77));
    LoadPalette(PaletteMirrorBuffer());
    EXPECT_EQ(machine.dac(), Pattern(77));
    EXPECT_EQ(ToPalette(PaletteMirror), Pattern(77));
}

TEST_F(Adapter, RestoreStartupPaletteLoadsIt)
{
    Put(StartupPalette, Pattern(9));
    RestoreStartupPalette();
    EXPECT_EQ(machine.dac(), Pattern(9));
    EXPECT_EQ(ToPalette(PaletteMirror), Pattern(9));
}

}  // namespace
