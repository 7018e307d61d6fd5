// The player's runtime on the virtual PC: extended keys, Ctrl-Break, file
// errors, short reads, fatal errors and the random numbers.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "../support/player_run.h"
#include "platform/runtime.h"

namespace {

using testsupport::ScratchDirectory;

// Runs the runtime's keyboard, file, text and random functions against a virtual PC whose current
// directory is a scratch directory. Tests queue keys on the machine or put files in the directory,
// call the runtime, and then check return values and the text lines collected through onTextLine.
// A program's end arrives as a vpc::ProgramExit exception, so a test can look at the exit code and
// carry on.
class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest()
    {
        vpc::MachineConfig config;
        config.currentDirectory = dir.path();
        config.maxSeconds = 0;
        machine = std::make_unique<vpc::VirtualPc>(config);
        machine->onTextLine = [this](const std::string& line) { lines.push_back(line); };
        scope = std::make_unique<vpc::MachineScope>(*machine);
        RuntimeStart();
    }
    // The order of these members matters: the directory exists before the constructor uses its
    // path, and on destruction the scope goes before the machine it was made from, and the machine
    // before the directory.
    ScratchDirectory dir;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<vpc::MachineScope> scope;
    std::vector<std::string> lines;
};

TEST_F(RuntimeTest, ExtendedKeysComeAsZeroThenTheScanCode)
{
    // A low byte of zero marks an extended key, which takes two reads: 0, then the scan code 0x48.
    // KeyPressed stays true between them. 0x1E61 has the character 0x61 in its low byte and takes
    // one read.
    machine->scheduleKey({0, 0x4800});
    machine->scheduleKey({0, 0x1E61});
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0x48);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_FALSE(KeyPressed());
}

TEST_F(RuntimeTest, CtrlBreakWritesCaretCAndExitsWith255)
{
    machine->scheduleKey({0, 0x0000});
    try {
        ReadKey();
        FAIL() << "ReadKey returned after Ctrl-Break";
    } catch (const vpc::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 255);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"^C"});
    EXPECT_EQ(machine->keysWaiting(), 0u);
}

TEST_F(RuntimeTest, FileErrorsAreCollectedAndSilenceTextUntilTaken)
{
    RuntimeFile file;
    // The last argument is the length of the name, as it is for the text given to WriteLine.
    FileOpen(&file, "NONE.EXE", 8);
    EXPECT_TRUE(IoErrorPending());
    // The operations after the failure are still made, and change nothing.
    std::vector<uint8_t> buffer(4, 0x11);
    FileSeek(&file, 10);
    EXPECT_EQ(FileRead(&file, FarBuffer{buffer.data()}, 4), 0);
    EXPECT_EQ(buffer[0], 0x11);
    FileClose(&file);
    WriteLine("hidden", 6);
    EXPECT_TRUE(lines.empty());
    // The first error is the one that stays.
    EXPECT_EQ(TakeIoResult(), DosFileNotFound);
    EXPECT_FALSE(IoErrorPending());
    WriteLine("shown", 5);
    EXPECT_EQ(lines, std::vector<std::string>{"shown"});
}

TEST_F(RuntimeTest, ShortReadFillsWhatItCanAndLeavesAnError)
{
    dir.write("DATA.BIN", {1, 2, 3});
    RuntimeFile file;
    FileOpen(&file, "DATA.BIN", 8);
    std::vector<uint8_t> buffer(6, 0xEE);
    // The bytes that were there are delivered and counted, and the rest of the buffer keeps its
    // 0xEE; the shortfall shows only in the pending error.
    EXPECT_EQ(FileRead(&file, FarBuffer{buffer.data()}, 6), 3);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3, 0xEE, 0xEE, 0xEE}));
    FileClose(&file);
    EXPECT_EQ(TakeIoResult(), RuntimeDiskReadError);
}

TEST_F(RuntimeTest, FatalErrorReportFormat)
{
    try {
        RunError(203, 0x00AB);
    } catch (const vpc::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 203);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"Runtime error 203 at 0000:00AB."});
}

TEST_F(RuntimeTest, CheckedCloseOfAFileNotOpenIsFatal)
{
    RuntimeFile file{0, 0};
    // Unlike FileClose, the checked close ends the program at once, and its second argument
    // becomes the offset in the report.
    EXPECT_THROW(FileCloseChecked(&file, 0x10), vpc::ProgramExit);
    EXPECT_EQ(lines, std::vector<std::string>{"Runtime error 103 at 0000:0010."});
}

TEST_F(RuntimeTest, RandomStaysInRangeAndRepeatsForASeed)
{
    RandomSeed(42);
    std::vector<uint16_t> first;
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        uint16_t value = Random(7);
        // Has to stop the test, since the value indexes seen on the next line.
        ASSERT_LT(value, 7);
        ++seen[value];
        if (i < 10) first.push_back(value);
    }
    // 7000 draws over 7 values average 1000 each; 150 is about five standard deviations.
    for (int count : seen) EXPECT_NEAR(count, 1000, 150);
    RandomSeed(42);
    for (uint16_t expected : first) EXPECT_EQ(Random(7), expected);
    EXPECT_EQ(Random(0), 0);
}

}  // namespace
