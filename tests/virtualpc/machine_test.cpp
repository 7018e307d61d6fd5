#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../support/player_run.h"
#include "platform/platform.h"
#include "platform/virtualpc/virtual_pc.h"

namespace {

using testsupport::ScratchDirectory;

uint32_t ReadTickBytes()
{
    uint32_t value = 0;
    for (uint16_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(BiosDataRead(BiosTickCountOffset + i)) << (8 * i);
    return value;
}

TEST(Clock, TicksAdvanceAt18Point2HzFromTheTimeOfDay)
{
    vpc::MachineConfig config;
    config.startTimeCentis = 0;
    vpc::VirtualPc machine(config);
    EXPECT_EQ(machine.tickCount(), 0u);
    machine.advance(1'000'000);
    EXPECT_EQ(machine.tickCount(), 18u);   // 18.2065 ticks a second
    machine.advance(9'000'000);
    EXPECT_EQ(machine.tickCount(), 182u);
    // One tick is 54925.4 microseconds.
    vpc::VirtualPc exact(config);
    exact.advance(54925);
    EXPECT_EQ(exact.tickCount(), 0u);
    exact.advance(1);
    EXPECT_EQ(exact.tickCount(), 1u);
}

TEST(Clock, CountWrapsAtMidnight)
{
    vpc::MachineConfig config;
    config.startTimeCentis = (23 * 3600 + 59 * 60 + 59) * 100;
    vpc::VirtualPc machine(config);
    EXPECT_GT(machine.tickCount(), vpc::TicksPerDay - 20);
    EXPECT_LT(machine.tickCount(), vpc::TicksPerDay);
    // The BIOS day of 1800B0h ticks is a tenth of a second short of 24
    // hours, so two seconds later the count stands near 20.
    machine.advance(2'000'000);
    EXPECT_LT(machine.tickCount(), 40u);
}

TEST(Clock, BiosDataAreaHoldsTheCountAndTheTimeOfDayFollowsIt)
{
    vpc::MachineConfig config;
    config.startTimeCentis = (12 * 3600 + 34 * 60 + 56) * 100 + 78;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    uint32_t before = machine.tickCount();
    EXPECT_EQ(ReadTickBytes(), before);
    uint8_t h, m, s, c;
    DosGetTime(&h, &m, &s, &c);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(m, 34);
    EXPECT_EQ(s, 56);
    EXPECT_NEAR(c, 78, 6);   // the time of day moves in ticks of 5.5 hundredths
}

TEST(Keyboard, KeysArriveAtTheirTimesAndExtendedKeysHaveScanCodes)
{
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    machine.scheduleKey({2'000'000, *vpc::KeyCodeFromName("f1"), false});
    machine.scheduleKey({1'000'000, *vpc::KeyCodeFromName("a"), false});
    EXPECT_FALSE(BiosKeyWaiting());
    machine.advance(1'000'000);
    EXPECT_TRUE(BiosKeyWaiting());
    EXPECT_EQ(BiosReadKey(), 0x1E61);
    // Reading with nothing waiting waits for the next key.
    EXPECT_EQ(BiosReadKey(), 0x3B00);
    EXPECT_GE(machine.now(), 2'000'000u);
    // No key will ever come: the machine stops the program.
    EXPECT_THROW(BiosReadKey(), vpc::MachineHalt);
}

TEST(Keyboard, CtrlBreakEmptiesTheBufferAndStoresZero)
{
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    machine.scheduleKey({10, 0x1E61, false});
    machine.scheduleKey({20, 0x3062, false});
    machine.scheduleKey({30, 0x0000, false});
    machine.advance(100);
    EXPECT_EQ(machine.keysWaiting(), 1u);
    EXPECT_EQ(BiosReadKey(), 0);
}

TEST(Keyboard, MaxSecondsPressesSpaceWithAWarning)
{
    vpc::MachineConfig config;
    config.maxSeconds = 5;
    vpc::VirtualPc machine(config);
    std::vector<std::string> warnings;
    machine.onWarning = [&](const std::string& text) { warnings.push_back(text); };
    vpc::MachineScope scope(machine);
    EXPECT_EQ(BiosReadKey(), 0x3920);
    EXPECT_EQ(machine.now(), 5'000'000u);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(KeyNames, NamesAndCharacters)
{
    EXPECT_EQ(vpc::KeyCodeFromName("space"), 0x3920);
    EXPECT_EQ(vpc::KeyCodeFromName("Esc"), 0x011B);
    EXPECT_EQ(vpc::KeyCodeFromName("f10"), 0x4400);
    EXPECT_EQ(vpc::KeyCodeFromName("x"), 0x2D78);
    EXPECT_EQ(vpc::KeyCodeFromName("X"), 0x2D58);
    EXPECT_EQ(vpc::KeyCodeFromName("ctrl-break"), 0);
    EXPECT_FALSE(vpc::KeyCodeFromName("f11"));
    EXPECT_FALSE(vpc::KeyCodeFromName(""));
}

// DOS file access over a host directory.
class DosFiles : public ::testing::Test {
protected:
    DosFiles()
    {
        vpc::MachineConfig config;
        config.currentDirectory = dir.path();
        machine = std::make_unique<vpc::VirtualPc>(config);
        scope = std::make_unique<vpc::MachineScope>(*machine);
    }
    uint16_t open(const std::string& name, uint8_t mode = 2)
    {
        uint16_t handle = 0;
        uint16_t error = DosOpen(name.data(), static_cast<uint8_t>(name.size()), mode, &handle);
        if (error == 0) DosClose(handle);
        return error;
    }
    ScratchDirectory dir;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<vpc::MachineScope> scope;
};

TEST_F(DosFiles, NamesMatchWithoutRegardToCaseAndAsDosCutsThem)
{
    dir.write("Show.Exe", {1, 2, 3});
    dir.write("LONGFILENAME.EXE", {1});
    struct Case {
        std::string name;
        uint16_t error;
    };
    const Case cases[] = {
        {"SHOW.EXE", 0},          {"show.exe", 0},           {"sHoW.eXe", 0},
        {"SHOW.EXEC", 0},         // DOS cuts the extension to three characters
        {"SHOW", 2},              {"LONGFILENAME.EXE", 2},   // long host names are not DOS names
        {"LONGFILE.EXE", 2},      {"", 2},                   {".exe", 2},
        {std::string("SHOW.EXE\0junk", 13), 0},   // the name ends at a zero byte
        {"../SHOW.EXE", 3},       {"..\\SHOW.EXE", 3},       {"C:SHOW.EXE", 3},
        {"/etc/passwd", 3},       {"SH\tW.EXE", 2},          {"SHOW .EXE", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(open(c.name), c.error) << c.name;
}

TEST_F(DosFiles, ReadOnlyFilesRefuseWritingAccess)
{
    auto path = dir.write("SHOW.EXE", {1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(open("SHOW.EXE", 2), 5);
    EXPECT_EQ(open("SHOW.EXE", 1), 5);
    EXPECT_EQ(open("SHOW.EXE", 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(open("SHOW.EXE", 2), 0);
    // Nothing the virtual PC did wrote to the file.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3);
}

TEST_F(DosFiles, DirectoriesAreNotFiles)
{
    std::filesystem::create_directories(dir.path() / "SUB");
    EXPECT_EQ(open("SUB"), 5);
}

TEST_F(DosFiles, SeekAndReadDeliverWhatTheFileHolds)
{
    dir.write("DATA.BIN", {10, 11, 12, 13, 14});
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("DATA.BIN", 8, 2, &handle), 0);
    std::vector<uint8_t> buffer(8, 0xEE);
    uint16_t done = 0;
    ASSERT_EQ(DosSeek(handle, 3), 0);
    ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 8, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(buffer[0], 13);
    EXPECT_EQ(buffer[2], 0xEE);
    ASSERT_EQ(DosSeek(handle, 0xFFFFFFF0u), 0);
    ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 8, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_EQ(DosClose(handle), 6);
    EXPECT_EQ(DosSeek(handle, 0), 6);
}

TEST_F(DosFiles, HandlesRunOutAtTwentyFiles)
{
    dir.write("DATA.BIN", {1});
    std::vector<uint16_t> handles;
    uint16_t handle = 0;
    while (DosOpen("DATA.BIN", 8, 2, &handle) == 0) handles.push_back(handle);
    EXPECT_EQ(handles.size(), 15u);
    EXPECT_EQ(DosOpen("DATA.BIN", 8, 2, &handle), 4);
}

TEST(Memory, AllocationsStopAtTheConventionalMemoryLimit)
{
    vpc::MachineConfig config;
    config.memoryKiB = vpc::DosShareKiB + vpc::ProgramBlockKiB + 100;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    FarBuffer block;
    EXPECT_EQ(DosAllocate(60000, &block), 0);
    EXPECT_EQ(DosAllocate(60000, &block), 8);
    EXPECT_EQ(DosAllocate(40000, &block), 0);
    EXPECT_EQ(machine.allocatedBytes(), 100000u);
}

TEST(Dac, WriteAndReadIndexesAreSeparateAndAutoIncrement)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    PortOut(DacWriteIndexPort, 10);
    PortOut(DacReadIndexPort, 20);
    for (uint8_t v : {1, 2, 3, 4, 200, 6}) PortOut(DacDataPort, v);
    EXPECT_EQ(machine.dac()[30], 1);
    EXPECT_EQ(machine.dac()[35], 6);
    EXPECT_EQ(machine.dac()[34], 200);   // kept as sent
    PortOut(DacReadIndexPort, 11);
    EXPECT_EQ(PortIn(DacDataPort), 4);
    EXPECT_EQ(PortIn(DacDataPort), 200);
    EXPECT_EQ(PortIn(DacDataPort), 6);
    PortOut(DacReadIndexPort, 255);
    PortIn(DacDataPort);
    PortIn(DacDataPort);
    PortIn(DacDataPort);
    EXPECT_EQ(PortIn(DacDataPort), machine.dac()[0]);   // wraps to entry 0
}

TEST(Dac, AFullWriteFromIndexZeroIsTracedWithItsCrc)
{
    vpc::VirtualPc machine;
    std::vector<std::string> trace;
    machine.onTrace = [&](const std::string& event) { trace.push_back(event); };
    vpc::MachineScope scope(machine);
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    PortOut(DacWriteIndexPort, 0);
    for (uint8_t v : palette) PortOut(DacDataPort, v);
    ASSERT_EQ(trace.size(), 1u);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", vpc::Crc32(palette.data(), palette.size()));
    EXPECT_NE(trace[0].find(std::string("\"ev\":\"dac\",\"crc\":\"") + crc + "\""), std::string::npos) << trace[0];
    // A write that starts elsewhere is not a full palette.
    PortOut(DacWriteIndexPort, 1);
    for (uint8_t v : palette) PortOut(DacDataPort, v);
    EXPECT_EQ(trace.size(), 1u);
}

TEST(Retrace, BitThreeRisesSeventyTimesASecond)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    int starts = 0;
    bool was = (PortIn(InputStatusPort) & 8) != 0;
    while (machine.now() < 1'000'000) {
        bool is = (PortIn(InputStatusPort) & 8) != 0;
        if (is && !was) ++starts;
        was = is;
    }
    EXPECT_EQ(starts, 70);
}

TEST(Retrace, FramesAreTracedOnlyWhenThePictureChanges)
{
    vpc::VirtualPc machine;
    std::vector<std::string> frames;
    machine.onTrace = [&](const std::string& event) {
        if (event.find("\"frame\"") != std::string::npos) frames.push_back(event);
    };
    vpc::MachineScope scope(machine);
    machine.advance(100'000);
    EXPECT_TRUE(frames.empty());   // text mode
    BiosSetVideoMode(0x13);
    machine.advance(100'000);
    EXPECT_EQ(frames.size(), 1u);
    machine.advance(100'000);
    EXPECT_EQ(frames.size(), 1u);
    machine.graphicsMemory()[5] = 9;
    machine.advance(100'000);
    EXPECT_EQ(frames.size(), 2u);
}

TEST(TextScreen, LinesScrollAndModeSetsClear)
{
    vpc::VirtualPc machine;
    std::vector<std::string> lines;
    machine.onTextLine = [&](const std::string& line) { lines.push_back(line); };
    vpc::MachineScope scope(machine);
    for (int i = 0; i < 30; ++i) {
        std::string text = "line " + std::to_string(i);
        ConsoleWriteLine(text.data(), static_cast<uint16_t>(text.size()));
    }
    EXPECT_EQ(lines.size(), 30u);
    EXPECT_EQ(machine.screenRow(23), "line 29");
    EXPECT_EQ(machine.screenRow(0), "line 6");
    EXPECT_EQ(machine.cursorRow(), 24);
    ConsoleSetTextColor(0x1E);
    EXPECT_EQ(machine.textAttribute(), 0x0E);
    BiosSetVideoMode(3);
    EXPECT_EQ(machine.screenRow(23), "");
    EXPECT_EQ(machine.cursorRow(), 0);
}

TEST(TextScreen, ConsoleStartLeavesGraphicsAndTakesTheAttributeWithoutBlink)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    BiosSetVideoMode(0x13);
    machine.textMemory()[1] = 0x9F;
    ConsoleStart();
    EXPECT_EQ(machine.videoMode(), 3);
    EXPECT_EQ(machine.textAttribute(), 0x07);
    machine.textMemory()[1] = 0x9F;
    ConsoleStart();
    EXPECT_EQ(machine.textAttribute(), 0x1F);
}

TEST(TextScreen, CodePage437BecomesUtf8)
{
    EXPECT_EQ(vpc::Cp437ToUtf8("A\x01\xB0\xFF"), "A☺░ ");
    EXPECT_EQ(vpc::Cp437ToUtf8("\x7F\x80\xFE"), "⌂Ç■");
}

}  // namespace
