// The player's start-up: banner and credits, finding its show file by name
// (case, long root names, read-only and missing files), the template marker.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../support/player_run.h"
#include "driver/settings.h"
#include "show_bytes.h"

namespace {

using testsupport::RunPlayerIn;
using testsupport::ScratchDirectory;
using testsupport::Slot;

// The tests compare this text exactly, down to the two blanks between its sentences.
const std::string NotStandalone = "This is NOT a standalone program.  Please run LANTERNA.";

// Builds the string from the stored length, so the result does not depend on a terminating zero
// behind the text.
std::string Banner() { return std::string(BannerLine.Text, BannerLine.Length); }

// The texts a successful start writes after the banner, closed by an empty line. Banner, four
// credits and the empty line make the 6 lines that other tests count to tell that the show file
// was found.
std::vector<std::string> CreditTexts()
{
    std::vector<std::string> lines;
    for (const auto& line : CreditLines) lines.emplace_back(line.Text, line.Length);
    lines.emplace_back("");
    return lines;
}

// Takes the path with its suffix as the player built it, such as "PINEWOOD.exe"; the lower-case
// suffix matters because the whole message is compared.
std::string NotFound(const std::string& showPath)
{
    return "Lanterna aborted.  Could not find root file \"" + showPath + "\".";
}

TEST(Settings, TextsHaveTheirLengths)
{
    EXPECT_EQ(BannerLine.Length, 41);
    EXPECT_EQ(CreditLines[0].Length, 45);
    // The sums keep the 25 leading blanks apart from the text behind them: 25 + 19 makes 44
    // characters here, then 52 and 39. The loop below checks that those 25 characters really are
    // blanks.
    EXPECT_EQ(CreditLines[1].Length, 25 + 19);
    EXPECT_EQ(CreditLines[2].Length, 25 + 27);
    EXPECT_EQ(CreditLines[3].Length, 25 + 14);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(std::string(CreditLines[i].Text, 25), std::string(25, ' '));
}

TEST(Startup, ConfiguredShowPrintsBannerAndCredits)
{
    ScratchDirectory dir;
    dir.write("PINEWOOD.EXE", testsupport::SolidShow({1, 2}));
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"), testsupport::OneSecondConfig());
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> expected = {Banner()};
    for (const auto& line : CreditTexts()) expected.push_back(line);
    // The recorded lines keep all that was written, in order, so the banner is still here although
    // the screen was cleared after it. The checks on the screen rows below see only what is left
    // at the end.
    EXPECT_EQ(run.lines, expected);
    // The credits stand at the top of a cleared screen in light grey.
    for (int i = 0; i < 4; ++i) {
        std::string text(CreditLines[i].Text, CreditLines[i].Length);
        EXPECT_EQ(run.screen[i], text);
    }
    EXPECT_EQ(run.screen[4], "");
    // The low four bits of a text attribute are the foreground colour, and 7 is light grey. The
    // mask leaves the background and blink bits out of the comparison.
    EXPECT_EQ(run.textAttribute & 0x0F, 7);
    EXPECT_EQ(run.openFiles, 0u);
    // The file is opened for the existence check, for the catalogue and for
    // the loads of slide 1 and slide 2.
    EXPECT_EQ(run.events("open").size(), 4u);
    // Stops the test on an empty trace, because back() needs at least one element. The exit event
    // must be the last one, so nothing may be recorded after it.
    ASSERT_FALSE(run.trace.empty());
    EXPECT_NE(run.trace.back().find("\"ev\":\"exit\",\"code\":0"), std::string::npos);
}

TEST(Startup, FileNameIsMatchedWithoutRegardToCase)
{
    ScratchDirectory dir;
    dir.write("pinewood.exe", testsupport::SolidShow({1}));
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"), testsupport::OneSecondConfig());
    // A failed search would end with the "Could not find root file" message; an empty last line
    // means the credits were written to their end.
    EXPECT_EQ(run.lines.back(), "");
    EXPECT_EQ(run.lines.size(), 6u);
}

struct TemplateCase {
    std::string slot;
    bool refused;
};

// The quotes make blanks at the end of a slot visible in a failure message.
void PrintTo(const TemplateCase& c, std::ostream* out) { *out << '"' << c.slot << '"'; }

class TemplateMarker : public ::testing::TestWithParam<TemplateCase> {};

// Three capital Zs at the start decide: "ZZZ" alone and "ZZZTEMPLATE" are both refused, while
// "ZZ", "zzz" and "ZzZ" start normally.
TEST_P(TemplateMarker, OnlyThreeCapitalZsRefuse)
{
    ScratchDirectory dir;
    // A show file that would match, to show that the marker wins.
    std::string name = GetParam().slot;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    dir.write(name + ".EXE", testsupport::SolidShow({1}));
    auto run = RunPlayerIn(dir.path(), Slot(GetParam().slot), testsupport::OneSecondConfig());
    EXPECT_EQ(run.exitCode, 0);
    if (GetParam().refused) {
        // Comparing the whole list also proves that no banner was written before the refusal.
        EXPECT_EQ(run.lines, std::vector<std::string>{NotStandalone});
        // Nothing else happened: no file was opened, the screen not cleared.
        EXPECT_TRUE(run.events("open").empty());
        EXPECT_TRUE(run.events("clear").empty());
        EXPECT_TRUE(run.events("flag").empty());
    } else {
        ASSERT_FALSE(run.lines.empty());
        // The first line is enough here: once the banner appears, the marker did not stop the
        // player, and how the run goes on does not matter to this test.
        EXPECT_EQ(run.lines.front(), Banner());
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, TemplateMarker,
                         ::testing::Values(TemplateCase{"ZZZTEMPLATE", true}, TemplateCase{"ZZZ", true},
                                           TemplateCase{"ZZZZZZZZ", true}, TemplateCase{"zzz", false},
                                           TemplateCase{"ZZ", false}, TemplateCase{"ZzZ", false}),
                         [](const auto& info) { return "slot_" + std::to_string(info.index); });

// Sets up the machine by hand, since the screen must hold a line before the player runs. That line
// surviving in row 0 shows that the refusal does not clear the screen.
TEST(Startup, TemplateLineIsWrittenBelowWhatTheScreenHeld)
{
    ScratchDirectory dir;
    vpc::MachineConfig config;
    config.currentDirectory = dir.path();
    vpc::VirtualPc machine(config);
    {
        vpc::MachineScope scope(machine);
        // The length is 8 because the escaped backslash is a single character. The scope covers
        // just this write and ends before RunPlayer is given the machine.
        machine.consoleWriteLine("C:\\>SHOW", 8);
    }
    std::array<char, RootNameLength> slot = Slot("ZZZTEMPLATE");
    EXPECT_EQ(hostplayer::RunPlayer(machine, slot), 0);
    EXPECT_EQ(machine.screenRow(0), "C:\\>SHOW");
    EXPECT_EQ(machine.screenRow(1), NotStandalone);
}

TEST(Startup, MissingShowFileClearsTheScreenAndNamesShowPath)
{
    ScratchDirectory dir;
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"));
    EXPECT_EQ(run.exitCode, 0);
    // No credits stand between the two lines: the player looks for the file before it gets to
    // them. The exit code is 0 even though the show could not run.
    EXPECT_EQ(run.lines, (std::vector<std::string>{Banner(), NotFound("PINEWOOD.exe")}));
    // The banner went with the clear: the message stands alone at the top.
    EXPECT_EQ(run.screen[0], NotFound("PINEWOOD.exe"));
    EXPECT_EQ(run.screen[1], "");
    EXPECT_EQ(run.events("clear").size(), 1u);
}

TEST(Startup, ReadOnlyShowFileCountsAsNotFound)
{
    ScratchDirectory dir;
    auto path = dir.write("PINEWOOD.EXE", testsupport::SolidShow({1}));
    // Everyone may still read the file but nobody has write permission, so being readable is not
    // enough for a file to be found. The assertion stops the test if the mode could not be set, as
    // the file would then be an ordinary show.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.back(), NotFound("PINEWOOD.exe"));
}

// The name matches one level down, which shows that the player does not search subdirectories.
TEST(Startup, ShowInAnotherDirectoryIsNotFound)
{
    ScratchDirectory dir;
    std::filesystem::create_directories(dir.path() / "SHOWS");
    dir.write("SHOWS/PINEWOOD.EXE", testsupport::SolidShow({1}));
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"));
    EXPECT_EQ(run.lines.back(), NotFound("PINEWOOD.exe"));
}

// Root names longer than 8 characters cut the ".exe" short; DOS then cuts
// the name to 8.3, as the virtual PC does.
struct LongNameCase {
    // The root name without padding, and the path expected from it. The paths end at 12
    // characters: the 9 of "PINEWOODS" leave room for ".ex", the 11 of "PINEWOODSXY" just for the
    // dot. A slot of blanks leaves the suffix alone.
    std::string slot;
    std::string showPath;
};

void PrintTo(const LongNameCase& c, std::ostream* out) { *out << '"' << c.slot << '"'; }

class LongRootNames : public ::testing::TestWithParam<LongNameCase> {};

// The directory stays empty on purpose: the search must fail, and the message then shows the path
// that the player built.
TEST_P(LongRootNames, ShowPathLosesTheEndOfTheSuffix)
{
    ScratchDirectory dir;
    auto run = RunPlayerIn(dir.path(), Slot(GetParam().slot));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.back(), NotFound(GetParam().showPath));
    auto opens = run.events("open");
    EXPECT_TRUE(opens.empty());  // no file was found, so none was opened
}

INSTANTIATE_TEST_SUITE_P(Names, LongRootNames,
                         ::testing::Values(LongNameCase{"PINEWOODS", "PINEWOODS.ex"},
                                           LongNameCase{"PINEWOODSX", "PINEWOODSX.e"},
                                           LongNameCase{"PINEWOODSXY", "PINEWOODSXY."},
                                           LongNameCase{"           ", ".exe"},
                                           LongNameCase{"PINEWOOD", "PINEWOOD.exe"}),
                         [](const auto& info) { return "length_" + std::to_string(info.index); });

TEST(Startup, AnElevenCharacterNameOpensWhatDosMakesOfIt)
{
    // "PINEWOODSXY." is "PINEWOOD" to DOS.
    ScratchDirectory dir;
    // The file has no extension because the path ends in its dot, with nothing of "exe" left.
    dir.write("PINEWOOD", testsupport::SolidShow({1}));
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOODSXY"), testsupport::OneSecondConfig());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.size(), 6u);
    EXPECT_EQ(run.lines.back(), "");
}

TEST(Startup, OnlyTrailingBlanksLeaveTheRootName)
{
    ScratchDirectory dir;
    // The blank inside the name must survive, as only those behind the last other character are
    // dropped. The second slot shows that a tab at the end does not count as a blank.
    std::array<char, RootNameLength> slot = Slot("A B");
    auto run = RunPlayerIn(dir.path(), slot);
    EXPECT_EQ(run.lines.back(), NotFound("A B.exe"));
    std::array<char, RootNameLength> tab = Slot("AB\t");
    run = RunPlayerIn(dir.path(), tab);
    // The tab stays in the name and shows as its code page 437 glyph.
    EXPECT_EQ(run.lines.back(), NotFound("AB○.exe"));
}

// The cases fail at the first, second and third block in turn, and the last digit of the address
// tells which. With 176 KiB, 64 KiB remain after the 112: one block of 65000 bytes fits and leaves
// 536 bytes. With 240 KiB two fit, leaving 1072 bytes.
struct MemoryCase {
    uint32_t kib;
    std::string line;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.kib << " KiB"; }

class MemoryExhausted : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryExhausted, EndsWithRuntimeError203BeforeWritingAnything)
{
    ScratchDirectory dir;
    dir.write("PINEWOOD.EXE", testsupport::SolidShow({1}));
    vpc::MachineConfig config;
    config.memoryKiB = GetParam().kib;
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"), config);
    EXPECT_EQ(run.exitCode, 203);
    // The error line is the only output, so the blocks are allocated before the banner is written.
    EXPECT_EQ(run.lines, std::vector<std::string>{GetParam().line});
}

// 112 KiB go to DOS and the player's program; each block needs 64 KiB less
// 536 bytes.
INSTANTIATE_TEST_SUITE_P(Limits, MemoryExhausted,
                         ::testing::Values(MemoryCase{100, "Runtime error 203 at 0000:0101."},
                                           MemoryCase{176, "Runtime error 203 at 0000:0102."},
                                           MemoryCase{240, "Runtime error 203 at 0000:0103."}),
                         [](const auto& info) { return std::to_string(info.param.kib) + "_kib"; });

// Tries both sides of the limit with the same show: 296 KiB is about 0.06 KiB short and ends with
// error 203, while 297 KiB is enough for the run to write all its credits.
TEST(Startup, JustEnoughMemoryRunsTheShow)
{
    ScratchDirectory dir;
    dir.write("PINEWOOD.EXE", testsupport::SolidShow({1}));
    vpc::MachineConfig config = testsupport::OneSecondConfig();
    config.memoryKiB = 112 + 184;  // the three blocks, rounded to paragraphs, need 184.06 KiB
    EXPECT_EQ(RunPlayerIn(dir.path(), Slot("PINEWOOD"), config).exitCode, 203);
    config.memoryKiB = 112 + 185;
    auto run = RunPlayerIn(dir.path(), Slot("PINEWOOD"), config);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.back(), "");
}

}  // namespace
