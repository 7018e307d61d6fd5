// The virtual PC as a whole machine: the BIOS data area, keys through the BIOS,
// CRC-32, key names, DOS files and devices, memory, the DAC, events, the
// retrace and the text screen.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../support/player_run.h"
#include "platform/platform.h"
#include "platform/virtualpc/virtual_pc.h"

namespace {

using testsupport::ScratchDirectory;

// Puts the BIOS tick count together from four single-byte reads, lowest byte first, so bytes B0 00
// 18 00 give 1800B0h. BiosDataRead takes no machine, so a MachineScope must be open when this is
// called.
uint32_t ReadTickBytes()
{
    uint32_t value = 0;
    for (uint16_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(BiosDataRead(BiosTickCountOffset + i)) << (8 * i);
    return value;
}

TEST(Clock, BiosDataAreaHoldsTheCountAndTheTimeOfDayFollowsIt)
{
    vpc::MachineConfig config;
    // 12:34:56.78 as hundredths of a second since midnight: 45296 seconds make 4529600, plus 78.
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
    // The start falls inside a tick, and the time is that of the tick's beginning: 56.75 s for
    // 56.78 s, 3 hundredths off. A tolerance of 6 covers a whole tick.
    EXPECT_NEAR(c, 78, 6);  // the time of day moves in ticks of 5.5 hundredths
}

TEST(Keyboard, KeysArriveAtTheirTimesAndExtendedKeysHaveScanCodes)
{
    vpc::MachineConfig config;
    // With 0 no Space is pressed for the program at a time limit, so the last read below really
    // finds no key to wait for.
    config.maxSeconds = 0;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    // F1 is scheduled first but due last: the reads below get the keys by due time, not by the
    // order of these calls.
    machine.scheduleKey({2'000'000, *vpc::KeyCodeFromName("f1")});
    machine.scheduleKey({1'000'000, *vpc::KeyCodeFromName("a")});
    EXPECT_FALSE(BiosKeyWaiting());
    machine.advance(1'000'000);
    EXPECT_TRUE(BiosKeyWaiting());
    EXPECT_EQ(BiosReadKey(), 0x1E61);
    // Reading with nothing waiting waits for the next key.
    EXPECT_EQ(BiosReadKey(), 0x3B00);
    // The second read itself moved the clock from about one second to F1's due time; nothing else
    // in the test advances it there.
    EXPECT_GE(machine.now(), 2'000'000u);
    // No key will ever come: the machine stops the program.
    EXPECT_THROW(BiosReadKey(), vpc::MachineHalt);
}

TEST(Keyboard, MaxSecondsPressesSpaceWithAWarning)
{
    vpc::MachineConfig config;
    config.maxSeconds = 5;
    vpc::VirtualPc machine(config);
    std::vector<std::string> warnings;
    machine.onWarning = [&](const std::string& text) { warnings.push_back(text); };
    vpc::MachineScope scope(machine);
    // No key is scheduled, so without the limit this read would throw MachineHalt. Instead it
    // waits until the limit of 5 s and gets the Space pressed there.
    EXPECT_EQ(BiosReadKey(), 0x3920);
    EXPECT_EQ(machine.now(), 5'000'000u);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(Keyboard, ArrivalIsToldAtTheProgramsFirstLookAtTheKeyboard)
{
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    std::vector<vpc::Micros> arrivals;
    // The callback runs inside the program's look at the keyboard and schedules another key from
    // there, so the keyboard must allow its queue to grow while it is delivering arrivals.
    machine.scheduleKey({1'000, vpc::KeySpace}, [&] {
        arrivals.push_back(machine.now());
        // A key scheduled from here comes with the next look.
        machine.scheduleKey({machine.now(), vpc::KeyEsc});
    });
    // The clock passes the due time of 1'000 us here, yet the callback must not run: moving time
    // alone is no look at the keyboard.
    machine.advance(5'000);
    EXPECT_TRUE(arrivals.empty());
    EXPECT_TRUE(BiosKeyWaiting());
    EXPECT_EQ(arrivals, std::vector<vpc::Micros>{5'020});  // after the key test's 20 us
    // Esc was scheduled while Space was arriving, so it stands behind it.
    EXPECT_EQ(BiosReadKey(), vpc::KeySpace);
    EXPECT_EQ(BiosReadKey(), vpc::KeyEsc);
}

// The trace's checksums are zlib's CRC-32, whatever computes them.
TEST(Crc32, IsZlibsCrc32)
{
    std::vector<uint8_t> pattern(64000);
    // 251 is a prime below 256, so the pattern does not repeat in step with blocks of a power of
    // two; a computation that takes the bytes in such blocks and mixes them up would give another
    // sum.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i % 251);
    const std::string check = "123456789";
    const std::vector<uint8_t> black(768, 0), one(1, 0xFF);
    struct Case {
        const uint8_t* data;
        size_t size;
        uint32_t crc;
    };
    // The first value is the standard check value of CRC-32 for these nine digits. The last case
    // has no bytes at all: a null pointer with size 0 must be accepted and gives 0.
    const Case cases[] = {
        {reinterpret_cast<const uint8_t*>(check.data()), check.size(), 0xCBF43926u},
        {pattern.data(), pattern.size(), 0x545CAB2Fu},
        {black.data(), black.size(), 0xF5A0F415u},  // an all-black DAC, as traces show it
        {one.data(), one.size(), 0xFF000000u},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vpc::Crc32(c.data, c.size), c.crc) << c.size;
}

TEST(KeyNames, NamesAndCharacters)
{
    // The BIOS codes of the US keyboard.
    const std::pair<const char*, uint16_t> named[] = {
        {"space", 0x3920}, {"Esc", 0x011B},  {"enter", 0x1C0D}, {"tab", 0x0F09},   {"backspace", 0x0E08},
        {"up", 0x4800},    {"down", 0x5000}, {"left", 0x4B00},  {"right", 0x4D00}, {"home", 0x4700},
        {"end", 0x4F00},   {"pgup", 0x4900}, {"pgdn", 0x5100},  {"ins", 0x5200},   {"del", 0x5300},
        {"f1", 0x3B00},    {"f5", 0x3F00},   {"f10", 0x4400},
    };
    // A code holds the scan code in its high byte and the character in its low byte: space is 0x39
    // and 0x20. The cursor and function keys have no character, so their low byte is 0. The mixed
    // case of Esc shows that names are matched without regard to case.
    for (const auto& [name, code] : named) EXPECT_EQ(vpc::KeyCodeFromName(name), code) << name;
    // A single character keeps its case: x and X share scan code 0x2D but carry 0x78 and 0x58.
    EXPECT_EQ(vpc::KeyCodeFromName("x"), 0x2D78);
    EXPECT_EQ(vpc::KeyCodeFromName("X"), 0x2D58);
    // Ctrl-Break's code is 0, a real result. An empty optional does not equal 0, so callers must
    // test for the presence of a value and not for a code other than zero.
    EXPECT_EQ(vpc::KeyCodeFromName("ctrl-break"), 0);
    EXPECT_FALSE(vpc::KeyCodeFromName("f11"));
    EXPECT_FALSE(vpc::KeyCodeFromName(""));
}

// DOS file access over a host directory.
class DosFiles : public ::testing::Test {
protected:
    // The directory has to be in the configuration before the machine is built from it, and the
    // scope comes last because the Dos calls of the tests need a machine to go to.
    DosFiles()
    {
        vpc::MachineConfig config;
        config.currentDirectory = dir.path();
        machine = std::make_unique<vpc::VirtualPc>(config);
        scope = std::make_unique<vpc::MachineScope>(*machine);
    }
    // Tries one open and returns its DOS error, 0 for success. The handle is closed again at once,
    // so a long table of names does not use up the handles. The default mode 2 asks for reading
    // and writing, 0 for reading only and 1 for writing only.
    uint16_t open(const std::string& name, uint8_t mode = 2)
    {
        uint16_t handle = 0;
        // The name goes in as a pointer and a length, not as a C string, so a test can put a zero
        // byte inside it. The length is one byte: names here must stay below 256 characters.
        uint16_t error = DosOpen(name.data(), static_cast<uint8_t>(name.size()), mode, &handle);
        if (error == 0) DosClose(handle);
        return error;
    }
    // Members are destroyed in reverse order, so the scope ends before the machine it refers to,
    // and the machine before its directory. Keep this order when adding members.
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
    // Error 2 is file not found and 3 is path not found: a name with a drive or a folder in it
    // gets 3, whatever the file part says. The string with the zero byte needs its explicit length
    // of 13, since a std::string made from the bare literal would stop at the zero.
    const Case cases[] = {
        {"SHOW.EXE", 0},     {"show.exe", 0},
        {"sHoW.eXe", 0},     {"SHOW.EXEC", 0},         // DOS cuts the extension to three characters
        {"SHOW", 2},         {"LONGFILENAME.EXE", 2},  // long host names are not DOS names
        {"LONGFILE.EXE", 2}, {"", 2},
        {".exe", 2},         {std::string("SHOW.EXE\0junk", 13), 0},  // the name ends at a zero byte
        {"../SHOW.EXE", 3},  {"..\\SHOW.EXE", 3},
        {"C:SHOW.EXE", 3},   {"/etc/passwd", 3},
        {"SH\tW.EXE", 2},    {"SHOW .EXE", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(open(c.name), c.error) << c.name;
}

TEST_F(DosFiles, ReadOnlyFilesRefuseWritingAccess)
{
    auto path = dir.write("SHOW.EXE", {1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Error 5 is access denied. Both modes that include writing get it, while reading alone is
    // allowed on the same file.
    EXPECT_EQ(open("SHOW.EXE", 2), 5);
    EXPECT_EQ(open("SHOW.EXE", 1), 5);
    EXPECT_EQ(open("SHOW.EXE", 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Once the host file is writable the same open succeeds, so the refusal above hung on the
    // file's permissions and not on its name.
    EXPECT_EQ(open("SHOW.EXE", 2), 0);
    // Nothing the virtual PC did wrote to the file.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3);
}

TEST_F(DosFiles, DirectoriesAreNotFiles)
{
    std::filesystem::create_directories(dir.path() / "SUB");
    // Access denied, not file not found: the name exists, but it is a directory.
    EXPECT_EQ(open("SUB"), 5);
}

// What lies in the folder under a DOS name: only regular files of the folder
// are opened; a link counts when its target is an entry of the same folder.
// Nothing is opened that could block or reach outside.
TEST_F(DosFiles, OnlyRegularFilesOfTheFolderAreOpened)
{
    // A second directory gives the links a real, readable target outside the folder, so a refusal
    // cannot come from a missing file.
    ScratchDirectory outside;
    auto secret = outside.write("SECRET.EXE", {9, 9, 9});
    dir.write("REAL.EXE", {1, 2, 3});
    namespace fs = std::filesystem;
    fs::create_symlink("REAL.EXE", dir.path() / "INSIDE.EXE");
    fs::create_symlink(secret, dir.path() / "OUTSIDE.EXE");
    // This link leaves the folder through .. and comes back by the folder's own name, so the
    // target is an entry of the folder after all. A check that looked only for .. in the link's
    // text would refuse it.
    fs::create_symlink("../" + dir.path().filename().string() + "/REAL.EXE", dir.path() / "ROUND.EXE");
    fs::create_symlink("/dev/zero", dir.path() / "ZERO.EXE");
    fs::create_symlink("NOWHERE.EXE", dir.path() / "DANGLING.EXE");
    // A link to a link: CHAIN leads to INSIDE, which leads to REAL, and both steps stay in the
    // folder.
    fs::create_symlink("INSIDE.EXE", dir.path() / "CHAIN.EXE");
    // Opening a FIFO for reading normally blocks until somebody writes to it, so a machine that
    // opened it that way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.path() / "FIFO.EXE").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "FOLDER.EXE");
    struct Case {
        const char* name;
        uint16_t error;
        size_t bytes;  // read when it opens
    };
    // What does not count as a file of the folder looks missing, with error 2; only the real
    // directory gets 5, as in the test above.
    const Case cases[] = {
        {"REAL.EXE", 0, 3}, {"INSIDE.EXE", 0, 3},   {"ROUND.EXE", 0, 3}, {"CHAIN.EXE", 0, 3},  {"OUTSIDE.EXE", 2, 0},
        {"ZERO.EXE", 2, 0}, {"DANGLING.EXE", 2, 0}, {"FIFO.EXE", 2, 0},  {"FOLDER.EXE", 5, 0},
    };
    for (const auto& c : cases) {
        uint16_t handle = 0;
        uint16_t error = DosOpen(c.name, static_cast<uint8_t>(std::strlen(c.name)), 0, &handle);
        EXPECT_EQ(error, c.error) << c.name;
        if (error != 0) continue;
        std::vector<uint8_t> buffer(16);
        uint16_t done = 0;
        // Sixteen bytes are asked for and the file holds three, so the count read proves that the
        // link led to REAL.EXE.
        ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 16, &done), 0);
        EXPECT_EQ(done, c.bytes) << c.name;
        EXPECT_EQ(DosClose(handle), 0);
    }
    // The refused opens must leave no handle behind either.
    EXPECT_EQ(machine->openFiles(), 0u);
}

// DOS opens its character devices under their names whatever the extension
// and whatever the folder holds: NUL and the ports read empty, CON reads a
// line from the keyboard.
TEST_F(DosFiles, DeviceNamesAreDevices)
{
    // Real files with three bytes lie under two of the device names. A read that delivers 0 bytes
    // shows that the device was opened and not the file.
    dir.write("CON.EXE", {1, 2, 3});
    dir.write("NUL.EXE", {1, 2, 3});
    for (const char* name : {"NUL", "nul.exe", "AUX", "PRN.TXT", "COM1", "LPT9.EXE", "CLOCK$"}) {
        uint16_t handle = 0;
        ASSERT_EQ(DosOpen(name, static_cast<uint8_t>(std::strlen(name)), 2, &handle), 0) << name;
        std::vector<uint8_t> buffer(8);
        // Starts at a value the device would not give, so the 0 below must have been written by
        // the read.
        uint16_t done = 99;
        EXPECT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 8, &done), 0);
        EXPECT_EQ(done, 0) << name;
        EXPECT_EQ(DosClose(handle), 0);
    }
    // Close to device names but not among them: COM0 has no valid port number, and CONSOLE only
    // begins with CON.
    EXPECT_EQ(open("COM0"), 2);  // not a device: no such file
    EXPECT_EQ(open("CONSOLE"), 2);

    // The keys are due at once, so the read of CON finds them without waiting.
    machine->scheduleKey({0, vpc::KeyCodeFromName("h").value()});
    machine->scheduleKey({0, vpc::KeyCodeFromName("i").value()});
    machine->scheduleKey({0, vpc::KeyEnter});
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("CON.EXE", 7, 2, &handle), 0);
    std::vector<uint8_t> buffer(8, 0);
    uint16_t done = 0;
    // The line typed is four bytes long, since Enter ends it with both a carriage return and a
    // line feed. This read has room for three of them; the line feed has to be kept for the next
    // one.
    ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 3, &done), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + done), "hi\r");
    ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 3, &done), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + done), "\n");
    // With nobody at the keyboard the read waits for ever: the machine stops it.
    EXPECT_THROW(DosRead(handle, FarBuffer{buffer.data()}, 3, &done), vpc::MachineHalt);
}

// The show named on the command line is found under its DOS name, wherever
// it lies, but only when it is a regular file.
TEST(MappedFile, IsFoundUnderItsDosNameWhenItIsARegularFile)
{
    // The current directory stays empty, so the show can only be found through the mapping.
    ScratchDirectory folder, elsewhere;
    auto show = elsewhere.write("My Show (1).exe", {4, 5, 6, 7});
    ASSERT_EQ(::mkfifo((elsewhere.path() / "PIPE").c_str(), 0600), 0);
    // The host name has spaces and brackets and is no DOS name, which must not matter as the
    // program sees only the mapped name. The pipe and the device are refused with 2 although they
    // exist.
    for (const auto& [host, error] : {std::pair{show, 0}, std::pair{elsewhere.path() / "PIPE", 2},
                                      std::pair{std::filesystem::path("/dev/zero"), 2}}) {
        vpc::MachineConfig config;
        config.currentDirectory = folder.path();
        // The mapping's name and the one opened below differ in case on purpose.
        config.mappedFile = vpc::MachineConfig::MappedFile{"DEMO.exe", host};
        vpc::VirtualPc machine(config);
        vpc::MachineScope scope(machine);
        uint16_t handle = 0;
        EXPECT_EQ(DosOpen("demo.EXE", 8, 0, &handle), error) << host;
        if (error == 0) {
            std::vector<uint8_t> buffer(8);
            uint16_t done = 0;
            ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 8, &done), 0);
            EXPECT_EQ(done, 4);
            DosClose(handle);
        }
        // The mapping adds a single name and changes nothing for others.
        EXPECT_EQ(DosOpen("OTHER.EXE", 9, 0, &handle), 2);
    }
}

TEST_F(DosFiles, SeekAndReadDeliverWhatTheFileHolds)
{
    dir.write("DATA.BIN", {10, 11, 12, 13, 14});
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("DATA.BIN", 8, 2, &handle), 0);
    // The filler shows which bytes a read has touched: after the short read below, byte 2 must
    // still be 0xEE.
    std::vector<uint8_t> buffer(8, 0xEE);
    uint16_t done = 0;
    // From offset 3 of five bytes only 13 and 14 are left, so a read of 8 delivers 2 without an
    // error.
    ASSERT_EQ(DosSeek(handle, 3), 0);
    ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 8, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(buffer[0], 13);
    EXPECT_EQ(buffer[2], 0xEE);
    // Seeking far past the end succeeds, and it is the read that then delivers nothing. The offset
    // is near the top of 32 bits, so it would turn negative if taken as signed.
    ASSERT_EQ(DosSeek(handle, 0xFFFFFFF0u), 0);
    ASSERT_EQ(DosRead(handle, FarBuffer{buffer.data()}, 8, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(DosClose(handle), 0);
    // Error 6 is invalid handle: a closed handle stays unusable for a second close and for a seek.
    EXPECT_EQ(DosClose(handle), 6);
    EXPECT_EQ(DosSeek(handle, 0), 6);
}

TEST_F(DosFiles, HandlesRunOutAtTwentyFiles)
{
    dir.write("DATA.BIN", {1});
    std::vector<uint16_t> handles;
    uint16_t handle = 0;
    while (DosOpen("DATA.BIN", 8, 2, &handle) == 0) handles.push_back(handle);
    // Of a DOS program's twenty handles five are taken from the start by the standard devices,
    // which leaves 15. Opening the same file again takes a new handle each time.
    EXPECT_EQ(handles.size(), 15u);
    // Error 4 is too many open files.
    EXPECT_EQ(DosOpen("DATA.BIN", 8, 2, &handle), 4);
}

TEST(Memory, AllocationsStopAtTheConventionalMemoryLimit)
{
    vpc::MachineConfig config;
    // Leaves the program 100 KiB, or 102400 bytes, beyond the shares of DOS and of the program
    // itself.
    config.memoryKiB = vpc::DosShareKiB + vpc::ProgramBlockKiB + 100;
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    FarBuffer block;
    EXPECT_EQ(DosAllocate(60000, &block), 0);
    // 120000 bytes would exceed the 102400, so this fails with error 8, not enough memory. The
    // failed request must not count: the 40000 after it still fit, for 100000 in all.
    EXPECT_EQ(DosAllocate(60000, &block), 8);
    EXPECT_EQ(DosAllocate(40000, &block), 0);
    EXPECT_EQ(machine.allocatedBytes(), 100000u);
}

TEST(Dac, WriteAndReadIndexesAreSeparateAndAutoIncrement)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    PortOut(DacWriteIndexPort, 10);
    // Setting the read index after the write index must not disturb the latter: the six bytes
    // below still go to entries 10 and 11, which are bytes 30 to 35.
    PortOut(DacReadIndexPort, 20);
    for (uint8_t v : {1, 2, 3, 4, 200, 6}) PortOut(DacDataPort, v);
    EXPECT_EQ(machine.dac()[30], 1);
    EXPECT_EQ(machine.dac()[35], 6);
    // 200 is more than the six bits of a colour the DAC uses.
    EXPECT_EQ(machine.dac()[34], 200);  // kept as sent
    // Entry 11 begins at byte 33, so the reads give the last three bytes written, one colour
    // component at a time.
    PortOut(DacReadIndexPort, 11);
    EXPECT_EQ(PortIn(DacDataPort), 4);
    EXPECT_EQ(PortIn(DacDataPort), 200);
    EXPECT_EQ(PortIn(DacDataPort), 6);
    // Three reads use up the red, green and blue of the last entry, and the fourth must come from
    // the first entry instead of running past the 768 bytes.
    PortOut(DacReadIndexPort, 255);
    PortIn(DacDataPort);
    PortIn(DacDataPort);
    PortIn(DacDataPort);
    EXPECT_EQ(PortIn(DacDataPort), machine.dac()[0]);  // wraps to entry 0
}

TEST(Dac, AFullWriteFromIndexZeroIsAnEventWithItsCrc)
{
    vpc::VirtualPc machine;
    std::vector<vpc::Event> events;
    machine.onEvent = [&](const vpc::Event& event) { events.push_back(event); };
    vpc::MachineScope scope(machine);
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    PortOut(DacWriteIndexPort, 0);
    // 256 entries of three bytes: the event comes with the last of the 768 writes and not before,
    // as its time below is the machine's present time.
    for (uint8_t v : palette) PortOut(DacDataPort, v);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, vpc::EventKind::Dac);
    EXPECT_EQ(events[0].dacCrc, vpc::Crc32(palette.data(), palette.size()));
    EXPECT_EQ(events[0].at, machine.now());
    // A write that starts elsewhere is not a full palette.
    PortOut(DacWriteIndexPort, 1);
    // The same 768 bytes from entry 1 fill the table up to its end with 765 and wrap to entry 0
    // with the last three. All entries are written, but the start was not index 0, so there is no
    // event.
    for (uint8_t v : palette) PortOut(DacDataPort, v);
    EXPECT_EQ(events.size(), 1u);
}

TEST(Events, EachKindIsItsTraceLine)
{
    // Sets the kind, time and tick common to all events; each case then fills in only the fields
    // its kind writes out.
    auto make = [](vpc::EventKind kind, vpc::Micros at, uint32_t tick) {
        vpc::Event event(kind);
        event.at = at;
        event.tick = tick;
        return event;
    };
    std::vector<std::pair<vpc::Event, std::string>> cases;
    vpc::Event text = make(vpc::EventKind::Text, 1'234'567, 21);
    text.text = "say \"hi\" \\ \t\x01☺";
    cases.push_back({text, R"({"t":1.234567,"tick":21,"ev":"text","line":"say \"hi\" \\ \t\u0001☺"})"});
    cases.push_back({make(vpc::EventKind::Clear, 5, 0), R"({"t":0.000005,"tick":0,"ev":"clear"})"});
    vpc::Event open = make(vpc::EventKind::Open, 2'000'000, 36);
    open.text = "SHOW.EXE";
    open.handle = 5;
    cases.push_back({open, R"({"t":2.000000,"tick":36,"ev":"open","name":"SHOW.EXE","handle":5})"});
    vpc::Event close = make(vpc::EventKind::Close, 2'000'100, 36);
    close.handle = 5;
    cases.push_back({close, R"({"t":2.000100,"tick":36,"ev":"close","handle":5})"});
    vpc::Event key = make(vpc::EventKind::Key, 61'000'000, 1110);
    key.code = vpc::KeySpace;
    // 0x3920 is 14624 in decimal; its low byte is 32 and its high byte 57.
    cases.push_back({key, R"({"t":61.000000,"tick":1110,"ev":"key","code":14624,"char":32,"scan":57})"});
    vpc::Event mode = make(vpc::EventKind::Mode, 7, 1);
    mode.mode = 0x13;
    cases.push_back({mode, R"({"t":0.000007,"tick":1,"ev":"mode","mode":19})"});
    vpc::Event flag = make(vpc::EventKind::Flag, 8, 1);
    flag.value = 1;
    cases.push_back({flag, R"({"t":0.000008,"tick":1,"ev":"flag","value":1})"});
    vpc::Event dac = make(vpc::EventKind::Dac, 9, 1);
    dac.dacCrc = 0x0badf00d;
    cases.push_back({dac, R"({"t":0.000009,"tick":1,"ev":"dac","crc":"0badf00d"})"});
    vpc::Event frame = make(vpc::EventKind::Frame, 14'285, 0);
    frame.vramCrc = 0xdeadbeef;
    // A small value, to show that checksums are padded with zeros to eight hex digits.
    frame.dacCrc = 0x12;
    cases.push_back({frame, R"({"t":0.014285,"tick":0,"ev":"frame","vram":"deadbeef","dac":"00000012"})"});
    vpc::Event exit = make(vpc::EventKind::Exit, 10, 1);
    exit.code = 255;
    cases.push_back({exit, R"({"t":0.000010,"tick":1,"ev":"exit","code":255})"});
    vpc::Event done = make(vpc::EventKind::CyclesDone, 11, 1);
    done.cycles = 2;
    cases.push_back({done, R"({"t":0.000011,"tick":1,"ev":"cycles-done","cycles":2})"});

    for (const auto& [event, line] : cases) {
        // Compared as text, so the order of the fields and the six decimals of the time are part
        // of what is fixed here.
        EXPECT_EQ(vpc::EventJson(event), line);
        // Each line names its kind, and the name leads back to it.
        EXPECT_EQ(nlohmann::json::parse(line)["ev"], vpc::EventName(event.kind));
        EXPECT_EQ(vpc::EventKindFromName(vpc::EventName(event.kind)), event.kind);
    }
    // Relies on CyclesDone being the last kind: a kind inserted before it makes this fail until a
    // case is added above, but one placed after it would go unnoticed.
    EXPECT_EQ(cases.size(), static_cast<size_t>(vpc::EventKind::CyclesDone) + 1);  // every kind
    EXPECT_FALSE(vpc::EventKindFromName("frames"));
}

TEST(Events, TheTraceSinkGetsTheEventsAsLinesStampedNow)
{
    vpc::VirtualPc machine;
    std::vector<vpc::Event> events;
    std::vector<std::string> lines;
    machine.onEvent = [&](const vpc::Event& event) { events.push_back(event); };
    machine.onTrace = [&](const std::string& line) { lines.push_back(line); };
    vpc::MachineScope scope(machine);
    machine.advance(3'000'000);
    BiosSetVideoMode(0x13);
    BiosDataWrite(InterAppFlagOffset, 1);
    // An ordinary byte of the BIOS data area: the write emits nothing, which the count of three
    // events below confirms.
    BiosDataWrite(0x50, 1);  // not the flag
    vpc::Event done(vpc::EventKind::CyclesDone);
    done.cycles = 1;
    done.at = 1;  // emit stamps it now
    machine.emit(done);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, vpc::EventKind::Mode);
    EXPECT_EQ(events[0].mode, 0x13);
    EXPECT_EQ(events[0].at, 3'030'000u);  // after the mode set's 30 ms
    EXPECT_EQ(events[1].kind, vpc::EventKind::Flag);
    EXPECT_EQ(events[1].value, 1);
    EXPECT_EQ(events[2].at, machine.now());
    EXPECT_EQ(events[2].tick, machine.tickCount());
    ASSERT_EQ(lines.size(), events.size());
    // The lines are made from the stamped events, so the time set by hand above appears in neither
    // sink.
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(lines[i], vpc::EventJson(events[i]));
}

TEST(Retrace, BitThreeRisesSeventyTimesASecond)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    int starts = 0;
    // The first read only sets the starting state, so a retrace already under way is not counted
    // as a rise.
    bool was = (PortIn(InputStatusPort) & 8) != 0;
    // The loop ends because reading the port itself moves the clock; repeated reads jump to the
    // next change of the bit, so few passes are needed.
    while (machine.now() < 1'000'000) {
        bool is = (PortIn(InputStatusPort) & 8) != 0;
        if (is && !was) ++starts;
        was = is;
    }
    EXPECT_EQ(starts, 70);
}

// onFrame at each retrace start at which the screen changed, in any mode;
// the trace's frame events in mode 13h, at the same retrace starts.
TEST(Retrace, FramesComeOnlyWhenTheScreenChanges)
{
    vpc::VirtualPc machine;
    struct Seen {
        vpc::Micros at;
        uint8_t mode;
        bool text;
        size_t bytes;
    };
    std::vector<Seen> views;
    std::vector<vpc::Event> frames;
    machine.onFrame = [&](const vpc::ScreenView& view) {
        views.push_back({view.at, view.mode, view.text, view.memory.size()});
    };
    machine.onEvent = [&](const vpc::Event& event) {
        if (event.kind == vpc::EventKind::Frame) frames.push_back(event);
    };
    vpc::MachineScope scope(machine);
    // Moves the clock and returns when a change made just before should be seen: the first retrace
    // start after the time the move began. The value means something only if the move is long
    // enough to reach it, at least one frame of about 14.3 ms.
    auto step = [&](vpc::Micros micros) {
        vpc::Micros from = machine.now();
        machine.advance(micros);
        return vpc::RetraceStart(vpc::RetraceFrameAt(from) + 1);  // the first retrace start passed
    };

    // The first retrace start brings a view although the program has drawn nothing, as there is no
    // earlier picture to compare with. The 4000 bytes are 80 by 25 cells of character and
    // attribute.
    vpc::Micros at = step(100'000);
    ASSERT_EQ(views.size(), 1u);  // the text screen, not traced
    EXPECT_EQ(views[0].at, at);
    EXPECT_TRUE(views[0].text);
    EXPECT_EQ(views[0].bytes, 4000u);
    step(100'000);
    EXPECT_EQ(views.size(), 1u);
    machine.textMemory()[0] = 'A';
    step(100);  // no retrace start passed: nothing yet
    EXPECT_EQ(views.size(), 1u);
    // The clock stands at 200'100 us, and the next retrace start is 15/70 of a second, about
    // 214'286. The change waits for it and is reported with that time, not with the time of the
    // write or the end of the move.
    at = step(20'000);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].at, at);
    EXPECT_TRUE(frames.empty());

    BiosSetVideoMode(0x13);
    // The mode set takes 30 ms, longer than two frames, yet exactly one view follows, at the first
    // retrace start after it has finished.
    at = step(100'000);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[2].mode, 0x13);
    EXPECT_EQ(views[2].bytes, 64000u);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].at, at);
    // A fresh machine moved to the same time gives the expected tick. The event must carry the
    // tick of the retrace start and not of the end of the 100 ms move, which is more than a tick
    // later.
    vpc::VirtualPc then;  // the tick count at that retrace start
    then.advance(at);
    EXPECT_EQ(frames[0].tick, then.tickCount());
    step(100'000);
    EXPECT_EQ(views.size(), 3u);
    machine.graphicsMemory()[5] = 9;
    step(100'000);
    machine.dac()[7] = 40;
    step(100'000);
    machine.graphicsMemory()[64000] = 1;  // beyond the picture
    step(100'000);
    // Three moves but two new views: one for the pixel, one for the colour, none for the byte
    // after the 64000 of the picture.
    EXPECT_EQ(views.size(), 5u);
    ASSERT_EQ(frames.size(), 3u);
    // The first two views were of the text screen, which has no frame events, so frame k belongs
    // to view k + 2.
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k].at, views[k + 2].at);
    std::vector<uint8_t> picture(machine.graphicsMemory(), machine.graphicsMemory() + 64000);
    EXPECT_EQ(frames[2].vramCrc, vpc::Crc32(picture.data(), picture.size()));
    EXPECT_EQ(frames[2].dacCrc, vpc::Crc32(machine.dac().data(), 768));
}

TEST(Events, CarryTheScreensChecksumsUnlessNoSinkLooksAtThem)
{
    struct Case {
        bool eventChecksums;
        bool trace;
        bool checksums;
    };
    // Checksums are left out only when the event sink does not want them and there is no trace. A
    // trace sink brings them back, since its lines contain them.
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, true}}) {
        vpc::VirtualPc machine;
        machine.eventChecksums = c.eventChecksums;
        std::vector<vpc::Event> events;
        machine.onEvent = [&](const vpc::Event& event) { events.push_back(event); };
        if (c.trace) machine.onTrace = [](const std::string&) {};
        vpc::MachineScope scope(machine);
        BiosSetVideoMode(0x13);
        machine.graphicsMemory()[5] = 9;
        PortOut(DacWriteIndexPort, 0);
        for (int i = 0; i < 768; ++i) PortOut(DacDataPort, static_cast<uint8_t>(i % 64));
        machine.advance(100'000);
        std::vector<vpc::EventKind> kinds;
        for (const vpc::Event& event : events) {
            if (event.kind != vpc::EventKind::Dac && event.kind != vpc::EventKind::Frame) continue;
            kinds.push_back(event.kind);
            // A checksum of 0 means it was not computed. This works as a test because the contents
            // used here do not happen to have 0 as their CRC.
            EXPECT_EQ(event.dacCrc != 0, c.checksums) << vpc::EventName(event.kind) << " trace " << c.trace;
            if (event.kind == vpc::EventKind::Frame) {
                EXPECT_EQ(event.vramCrc != 0, c.checksums);
            }
        }
        // The events themselves come either way.
        EXPECT_EQ(kinds, (std::vector<vpc::EventKind>{vpc::EventKind::Dac, vpc::EventKind::Frame}));
    }
}

TEST(TextScreen, LinesScrollAndModeSetsClear)
{
    vpc::VirtualPc machine;
    std::vector<std::string> lines;
    machine.onTextLine = [&](const std::string& line) { lines.push_back(line); };
    vpc::MachineScope scope(machine);
    // Each line leaves the cursor on the row below it, so on 25 rows the screen begins to scroll
    // well before the thirtieth line.
    for (int i = 0; i < 30; ++i) {
        std::string text = "line " + std::to_string(i);
        ConsoleWriteLine(text.data(), static_cast<uint16_t>(text.size()));
    }
    EXPECT_EQ(lines.size(), 30u);
    EXPECT_EQ(machine.screenRow(23), "line 29");
    EXPECT_EQ(machine.screenRow(0), "line 6");
    EXPECT_EQ(machine.cursorRow(), 24);
    // Only the low four bits are taken as the text colour: from 0x1E comes 0x0E, and the
    // background stays black.
    ConsoleSetTextColor(0x1E);
    EXPECT_EQ(machine.textAttribute(), 0x0E);
    // Mode 3 is already set, but setting it again must still clear the screen and bring the cursor
    // home.
    BiosSetVideoMode(3);
    EXPECT_EQ(machine.screenRow(23), "");
    EXPECT_EQ(machine.cursorRow(), 0);
}

TEST(TextScreen, ConsoleStartLeavesGraphicsAndTakesTheAttributeWithoutBlink)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    BiosSetVideoMode(0x13);
    // Byte 1 is the attribute of the first cell. The value written in graphics mode must be lost,
    // because ConsoleStart sets mode 3 and so clears the text screen to 0x07.
    machine.textMemory()[1] = 0x9F;
    ConsoleStart();
    EXPECT_EQ(machine.videoMode(), 3);
    EXPECT_EQ(machine.textAttribute(), 0x07);
    machine.textMemory()[1] = 0x9F;
    ConsoleStart();
    // Already in text mode the screen is kept and its attribute taken over, less the top bit,
    // which is blinking: 0x9F becomes 0x1F.
    EXPECT_EQ(machine.textAttribute(), 0x1F);
}

TEST(TextScreen, CodePage437BecomesUtf8)
{
    // Codes below 0x20, and 0x7F in the next line, become the pictures the text screen shows for
    // them and not control characters; plain ASCII stays as it is.
    EXPECT_EQ(vpc::Cp437ToUtf8("A\x01\xB0\xFF"), "A☺░ ");
    EXPECT_EQ(vpc::Cp437ToUtf8("\x7F\x80\xFE"), "⌂Ç■");
}

}  // namespace
