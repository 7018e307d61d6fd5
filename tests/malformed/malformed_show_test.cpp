// Broken show files (docs/malformed-shows.md): what the player does with each
// on the virtual PC, and what the inspector and `lanterna info` say of it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>

#include <gtest/gtest.h>

#include "../support/command_run.h"
#include "../support/player_run.h"
#include "../support/process.h"
#include "driver/settings.h"
#include "hostile_files.h"
#include "malformed_shows.h"
#include "platform/machine_facts.h"
#include "showwriter/player_image.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

namespace {

using malformed::Ending;
using malformed::MalformedCase;
using testsupport::ScratchDirectory;

const std::string NoSlidesLine = "Lanterna aborted.  No slides in root file \"BROKEN.exe\".";

std::string Banner() { return std::string(BannerLine.Text, BannerLine.Length); }

std::vector<std::string> Credits()
{
    std::vector<std::string> lines;
    for (const auto& line : CreditLines) lines.emplace_back(line.Text, line.Length);
    lines.emplace_back("");
    return lines;
}

std::vector<uint8_t> MakeFile(const MalformedCase& c)
{
    malformed::ShowMaker maker(showwriter::MinimalPlayerTemplate(), "BROKEN");
    return c.make(maker);
}

struct Played {
    testsupport::PlayerRun run;
    std::vector<uint8_t> lastPicture;  // video memory at the last key test in mode 13h
};

Played Play(const ScratchDirectory& dir)
{
    Played played;
    vpc::MachineConfig config;
    config.maxSeconds = 30;  // a show that never ends by itself gets a space then
    played.run =
        testsupport::RunPlayerIn(dir.path(), testsupport::Slot("BROKEN"), config, [&](vpc::VirtualPc& machine) {
            machine.onKeyTest = [&played, &machine] {
                if (machine.videoMode() == PictureMode) {
                    played.lastPicture.assign(machine.graphicsMemory(), machine.graphicsMemory() + FrameSize);
                }
            };
        });
    return played;
}

}  // namespace

namespace malformed {
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }
}  // namespace malformed

namespace {

class MalformedShows : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedShows, PlayerOnTheVirtualPc)
{
    const MalformedCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("BROKEN.EXE", MakeFile(c));
    Played played = Play(dir);
    const testsupport::PlayerRun& run = played.run;

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.openFiles, 0u);
    size_t opens = run.events("open").size();
    switch (c.ending) {
    case Ending::NoSlides:
        EXPECT_EQ(run.lines, (std::vector<std::string>{Banner(), NoSlidesLine}));
        EXPECT_EQ(run.screen[0], NoSlidesLine);
        EXPECT_EQ(opens, 2u);  // the existence check and the catalogue
        EXPECT_TRUE(run.events("mode").empty());
        break;
    case Ending::Credits: {
        std::vector<std::string> expected = {Banner()};
        for (const auto& line : Credits()) expected.push_back(line);
        EXPECT_EQ(run.lines, expected);
        break;
    }
    case Ending::Silent:
        // The pending read error keeps the credits off a cleared screen.
        EXPECT_EQ(run.lines, std::vector<std::string>{Banner()});
        for (const auto& row : run.screen) EXPECT_EQ(row, "");
        break;
    }
    if (c.ending != Ending::NoSlides) {
        if (c.slideLoads >= 0) {
            EXPECT_EQ(opens, 2u + static_cast<size_t>(c.slideLoads));
            // The show ended by itself (X), not by the space at 30 s.
            EXPECT_LT(run.seconds, 30.0);
        }
    }
    if (c.lastPicture) {
        std::vector<uint8_t> expected = c.lastPicture();
        ASSERT_EQ(played.lastPicture.size(), expected.size());
        size_t first = 0;
        while (first < expected.size() && played.lastPicture[first] == expected[first]) ++first;
        EXPECT_EQ(first, expected.size()) << "the picture differs first at pixel " << first;
    }
}

TEST_P(MalformedShows, InspectorNamesTheProblems)
{
    const MalformedCase& c = GetParam();
    std::vector<uint8_t> file = MakeFile(c);
    showwriter::ShowInfo info = showwriter::InspectShow(file, "BROKEN.EXE");
    std::vector<std::string> kinds;
    for (const auto& problem : info.problems) kinds.emplace_back(showwriter::ProblemKindName(problem.kind));
    EXPECT_EQ(kinds, c.problems);
    // The slides it lists are those the player reads.
    if (c.ending == Ending::NoSlides) {
        EXPECT_TRUE(info.slides.empty());
    }
    EXPECT_FALSE(showwriter::FormatShowInfo(info).empty());
    EXPECT_NO_THROW(showwriter::ShowInfoJson(info).dump());
    EXPECT_FALSE(hostile::HasRawControlBytes(showwriter::FormatShowInfo(info)));
    EXPECT_FALSE(hostile::HasRawControlBytes(showwriter::ShowInfoJsonText(info)));
    // Read from a file by its layout: the same.
    ScratchDirectory dir;
    showwriter::ShowInfo read = showwriter::InspectShowFile(dir.write("BROKEN.EXE", file));
    std::vector<std::string> readKinds;
    for (const auto& problem : read.problems) readKinds.emplace_back(showwriter::ProblemKindName(problem.kind));
    EXPECT_EQ(readKinds, c.problems);
    EXPECT_EQ(read.slides.size(), info.slides.size());
}

#ifdef LANTERNA_COMMAND
// A file without an MZ header or too short for a catalogue is not a show at
// all: info and check say so in one line and exit 1.
bool NotAShow(const MalformedCase& c)
{
    return std::any_of(c.problems.begin(), c.problems.end(),
                       [](const std::string& kind) { return kind == "not-an-mz-program" || kind == "file-too-short"; });
}

TEST_P(MalformedShows, LanternaInfoExitCode)
{
    const MalformedCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("BROKEN.EXE", MakeFile(c));
    testsupport::Outcome run = testsupport::RunLanterna(dir.path(), "info BROKEN.EXE");
    EXPECT_EQ(run.code, c.infoExit);
    const std::string& err = run.err;
    EXPECT_FALSE(hostile::HasRawControlBytes(run.out)) << testing::PrintToString(run.out);
    EXPECT_FALSE(hostile::HasRawControlBytes(err)) << testing::PrintToString(err);
    testsupport::Outcome json = testsupport::RunLanterna(dir.path(), "info --json BROKEN.EXE");
    EXPECT_EQ(json.code, c.infoExit);
    EXPECT_FALSE(hostile::HasRawControlBytes(json.out)) << testing::PrintToString(json.out);
    if (NotAShow(c)) {
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("lanterna info: BROKEN.EXE: not a show file: "), std::string::npos) << err;
        EXPECT_EQ(run.out, "");
        return;
    }
    // One line on stderr per problem.
    EXPECT_EQ(static_cast<size_t>(std::count(err.begin(), err.end(), '\n')), c.problems.size()) << err;
    EXPECT_NE(run.out.find("show:"), std::string::npos);
}

// lanterna check: one line per problem on stderr and a count on stdout, exit
// code 1.  (The file is named after its root name, so the name check adds
// nothing.)
TEST_P(MalformedShows, LanternaCheckExitCode)
{
    const MalformedCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("BROKEN.EXE", MakeFile(c));
    testsupport::Outcome run = testsupport::RunLanterna(dir.path(), "check BROKEN.EXE");
    EXPECT_EQ(run.code, c.problems.empty() ? 0 : 1);
    const std::string& out = run.out;
    const std::string& err = run.err;
    EXPECT_FALSE(hostile::HasRawControlBytes(out)) << testing::PrintToString(out);
    EXPECT_FALSE(hostile::HasRawControlBytes(err)) << testing::PrintToString(err);
    if (NotAShow(c)) {
        EXPECT_EQ(out, "");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("lanterna check: BROKEN.EXE: not a show file: "), std::string::npos) << err;
        return;
    }
    EXPECT_EQ(static_cast<size_t>(std::count(err.begin(), err.end(), '\n')), c.problems.size()) << err;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    std::string summary = std::to_string(c.problems.size()) + (c.problems.size() == 1 ? " problem" : " problems");
    EXPECT_NE(out.find("BROKEN.EXE: " + summary), std::string::npos) << out;
}

// lanterna export: the GIF, the pictures and the page end alike, exit code 1
// when the show has problems (what could be recorded is still written).
TEST_P(MalformedShows, LanternaExportExitCodesAgree)
{
    const MalformedCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("BROKEN.EXE", MakeFile(c));
    const int expected = c.problems.empty() ? 0 : 1;
    testsupport::Outcome gif =
        testsupport::RunLanterna(dir.path(), "export BROKEN.EXE --gif show.gif --square-pixels -q");
    EXPECT_EQ(gif.code, expected) << gif.err;
    EXPECT_FALSE(hostile::HasRawControlBytes(gif.err)) << testing::PrintToString(gif.err);
    if (expected == 1 && !NotAShow(c)) {
        EXPECT_NE(gif.err.find("BROKEN.EXE"), std::string::npos) << gif.err;
    }
    testsupport::Outcome page = testsupport::RunLanterna(dir.path(), "export BROKEN.EXE --html show.html -q");
    if (page.err.find("web player") == std::string::npos) {
        EXPECT_EQ(page.code, gif.code) << page.err;
    }
}

// Show files that are no regular files, given to every command that reads
// one: each ends at once with exit code 2 and what the file is.
struct ShowCommand {
    const char* name;
    std::vector<std::string> arguments;  // the show's path follows
};

const std::vector<ShowCommand>& ShowCommands()
{
    static const std::vector<ShowCommand> commands = {
        {"info", {"info"}},
        {"info_json", {"info", "--json"}},
        {"check", {"check"}},
        {"timeline", {"timeline"}},
        {"play", {"play", "--headless", "--max-seconds", "5"}},
        {"export_pictures", {"export", "-o", "pictures"}},
        {"export_gif", {"export", "--gif", "show.gif"}},
    };
    return commands;
}

testsupport::RunResult RunQuickly(const ScratchDirectory& dir, std::vector<std::string> arguments,
                                  const std::string& show)
{
    testsupport::LaunchOptions options;
    options.argv = {LANTERNA_COMMAND};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.argv.push_back(show);
    options.directory = dir.path();
    options.standardOutput = testsupport::Output::Collect();
    options.standardError = testsupport::Output::Collect();
    return testsupport::Run(options, std::chrono::seconds(60));
}

// What a command says of a file that is no regular file: the reason's
// kind ("a FIFO", "a device"), as the command words it.
std::string KindOf(const std::string& reason)
{
    for (const char* prefix : {"it is a symbolic link to ", "it is "}) {
        if (reason.rfind(prefix, 0) == 0) return reason.substr(std::string(prefix).size());
    }
    return reason;
}

struct HostileShow {
    std::string name;
    hostile::NotAFile file;
    ShowCommand command;
};

void PrintTo(const HostileShow& c, std::ostream* out) { *out << c.name; }

std::vector<HostileShow> HostileShows()
{
    std::vector<HostileShow> cases;
    for (const auto& file : hostile::NotRegularFiles()) {
        for (const auto& command : ShowCommands())
            cases.push_back({command.name + std::string("_") + file.name, file, command});
    }
    return cases;
}

class ShowsThatAreNoFiles : public testing::TestWithParam<HostileShow> {};

TEST_P(ShowsThatAreNoFiles, AreRefusedAtOnceWithWhatTheyAre)
{
    const HostileShow& c = GetParam();
    ScratchDirectory dir;
    std::filesystem::path show = c.file.make(dir.path() / "BROKEN.EXE");
    auto started = std::chrono::steady_clock::now();
    testsupport::RunResult run = RunQuickly(dir, c.command.arguments, show.string());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(run.timedOut) << "the command hung";
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(run.status.shellCode(), 2) << run.errors;
    EXPECT_NE(run.errors.find(KindOf(c.file.reason)), std::string::npos) << run.errors;
    EXPECT_FALSE(hostile::HasRawControlBytes(run.errors));
}

INSTANTIATE_TEST_SUITE_P(Table, ShowsThatAreNoFiles, testing::ValuesIn(HostileShows()),
                         [](const auto& info) { return info.param.name; });

// Sparse shows of 3 GB are read by their layout: each inspecting command is
// as quick as on the show alone.
struct SparseShow {
    const char* name;
    bool show;  // a show before the hole, or the hole alone
    ShowCommand command;
    int exitCode;
};

void PrintTo(const SparseShow& c, std::ostream* out) { *out << c.name; }

class SparseShowFiles : public testing::TestWithParam<SparseShow> {};

TEST_P(SparseShowFiles, AreInspectedQuickly)
{
    const SparseShow& c = GetParam();
    ScratchDirectory dir;
    malformed::ShowMaker maker(showwriter::MinimalPlayerTemplate(), "BROKEN");
    std::vector<uint8_t> head;
    if (c.show) head = maker.show({showwriter::EncodeRunLength(malformed::SolidFrame(5))});
    hostile::MakeSparse(dir.path() / "BROKEN.EXE", uint64_t{3} << 30, head);
    auto started = std::chrono::steady_clock::now();
    testsupport::RunResult run = RunQuickly(dir, c.command.arguments, "BROKEN.EXE");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(run.timedOut);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(run.status.shellCode(), c.exitCode) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Table, SparseShowFiles,
                         testing::Values(SparseShow{"info_of_a_hole", false, ShowCommands()[0], 1},
                                         SparseShow{"check_of_a_hole", false, ShowCommands()[2], 1},
                                         SparseShow{"info_of_a_show_and_a_hole", true, ShowCommands()[0], 0},
                                         SparseShow{"info_json_of_a_show_and_a_hole", true, ShowCommands()[1], 0},
                                         SparseShow{"check_of_a_show_and_a_hole", true, ShowCommands()[2], 0},
                                         SparseShow{"timeline_of_a_show_and_a_hole", true, ShowCommands()[3], 0},
                                         SparseShow{"play_of_a_show_and_a_hole", true, ShowCommands()[4], 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A root name slot that a terminal would act on, or that names a DOS
// device: `lanterna check` reports it (exit code 1), escaped.
struct BadSlot {
    const char* name;
    std::string slot;
    const char* file;
    const char* message;  // a part of check's stderr
};

void PrintTo(const BadSlot& c, std::ostream* out) { *out << c.name; }

class BadRootNameSlots : public testing::TestWithParam<BadSlot> {};

TEST_P(BadRootNameSlots, AreProblemsForCheck)
{
    const BadSlot& c = GetParam();
    ScratchDirectory dir;
    malformed::ShowMaker maker(showwriter::MinimalPlayerTemplate(), "BROKEN");
    std::vector<uint8_t> file = maker.show({showwriter::EncodeRunLength(malformed::SolidFrame(5))});
    size_t slot = *showwriter::FindRootNameSlot(std::span(file).first(maker.player().size()));
    std::string text = c.slot;
    text.resize(RootNameLength, ' ');
    std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(slot + 1));
    dir.write(c.file, file);
    testsupport::Outcome run = testsupport::RunLanterna(dir.path(), std::string("check '") + c.file + "'");
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(hostile::HasRawControlBytes(run.err)) << testing::PrintToString(run.err);
    EXPECT_FALSE(hostile::HasRawControlBytes(run.out)) << testing::PrintToString(run.out);
    testsupport::Outcome info = testsupport::RunLanterna(dir.path(), std::string("info '") + c.file + "'");
    EXPECT_FALSE(hostile::HasRawControlBytes(info.out)) << testing::PrintToString(info.out);
    EXPECT_FALSE(hostile::HasRawControlBytes(info.err)) << testing::PrintToString(info.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadRootNameSlots,
    testing::Values(BadSlot{"terminal_title", "\x1B]0;PWN\x07\x1B[", "BROKEN.EXE",
                            "the root name slot \"\\x1B]0;PWN\\x07\\x1B[ \" holds control characters"},
                    BadSlot{"nul_byte", std::string("AB\0CD", 5), "BROKEN.EXE", "holds control characters"},
                    BadSlot{"console", "CON", "CON.EXE", "the root name CON is the DOS device CON (the console)"},
                    BadSlot{"null_device", "nul", "nul.exe", "the root name nul is the DOS device NUL"},
                    BadSlot{"printer_port", "LPT2", "LPT2.EXE", "is the DOS device LPT2 (printer port 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the virtual PC plays but DOS does not: a slot whose length byte says
// 0 (the player opens ".exe"), a slot that DOS reads only up to its zero
// byte, an MZ relocation table far past the header (DOSBox hangs), any
// relocation at all (the player has none) and a header that loads it high.
// `lanterna check` names each, and the file the player really opens.
struct LoaderTrap {
    const char* name;
    std::function<void(std::vector<uint8_t>& file, size_t slot)> patch;
    const char* file;
    int code;
    const char* message;  // a part of check's stderr, or of stdout with code 0
};

void PrintTo(const LoaderTrap& c, std::ostream* out) { *out << c.name; }

class LoaderTraps : public testing::TestWithParam<LoaderTrap> {};

TEST_P(LoaderTraps, AreProblemsForCheck)
{
    const LoaderTrap& c = GetParam();
    ScratchDirectory dir;
    malformed::ShowMaker maker(showwriter::MinimalPlayerTemplate(), "BROKEN");
    std::vector<uint8_t> file = maker.show({showwriter::EncodeRunLength(malformed::SolidFrame(5))});
    c.patch(file, *showwriter::FindRootNameSlot(std::span(file).first(maker.player().size())));
    dir.write(c.file, file);
    testsupport::Outcome run = testsupport::RunLanterna(dir.path(), std::string("check '") + c.file + "'");
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE((c.code == 0 ? run.out : run.err).find(c.message), std::string::npos) << run.err << run.out;
    EXPECT_FALSE(hostile::HasRawControlBytes(run.err)) << testing::PrintToString(run.err);
}

void PutSlot(std::vector<uint8_t>& file, size_t slot, const std::string& text)
{
    std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(slot + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoaderTraps,
    testing::Values(
        LoaderTrap{"intact", [](std::vector<uint8_t>&, size_t) {}, "BROKEN.EXE", 0, "BROKEN.EXE: no problems"},
        LoaderTrap{"length_byte_zero", [](std::vector<uint8_t>& file, size_t slot) { file[slot] = 0; }, "BROKEN.EXE", 1,
                   "the root name slot's length byte is 0, not 11, so the player opens \".exe\""},
        LoaderTrap{"length_byte_four", [](std::vector<uint8_t>& file, size_t slot) { file[slot] = 4; }, "BROKEN.EXE", 1,
                   "length byte is 4, not 11, so the player opens BROK.EXE"},
        LoaderTrap{
            "zero_bytes_in_slot",
            [](std::vector<uint8_t>& file, size_t slot) { PutSlot(file, slot, std::string("NOTES.TXT\0\0", 11)); },
            "NOTES.EXE", 1, "a zero byte, where DOS ends the name, so the player opens NOTES.TXT and"},
        LoaderTrap{"relocations",
                   [](std::vector<uint8_t>& file, size_t) {
                       file[6] = 0xFF;
                       file[7] = 0xFF;
                   },
                   "BROKEN.EXE", 1, "the MZ header lists 65535 relocations"},
        // One entry, read from the header's last four bytes: DOS patches the
        // player's first word.
        LoaderTrap{"relocation_in_the_header",
                   [](std::vector<uint8_t>& file, size_t) {
                       file[6] = 1, file[7] = 0;
                       file[24] = 0x1C, file[25] = 0;
                   },
                   "BROKEN.EXE", 1, "the MZ header lists 1 relocation; DOS would patch the player"},
        LoaderTrap{"loaded_high",
                   [](std::vector<uint8_t>& file, size_t) { std::fill(file.begin() + 10, file.begin() + 14, 0); },
                   "BROKEN.EXE", 1, "minimum and maximum allocation are 0"}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

INSTANTIATE_TEST_SUITE_P(Classes, MalformedShows, ::testing::ValuesIn(malformed::MalformedCases()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

}  // namespace
