// The lanterna command's conventions (usage errors, exit codes, --version,
// help) and the commands that run a show (play --headless, timeline,
// export --gif) on show files wherever they lie and whatever they are called.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/command_run.h"
#include "../support/process.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;
using testsupport::ReadText;

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A show of count solid slides of one second each, with cuts, on the
// minimal player with root name rootName.
std::vector<uint8_t> SolidShow(const std::string& rootName, int count, double seconds = 1)
{
    std::vector<showwriter::Slide> slides;
    for (int i = 0; i < count; ++i) {
        showwriter::Slide slide;
        slide.name = "S" + std::to_string(i + 1);
        slide.pixels.assign(FrameSize, static_cast<uint8_t>(i + 1));
        slide.durationSeconds = seconds;
        slides.push_back(slide);
    }
    return showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), rootName, slides);
}

// Every test gets a folder of its own with the demo show in shows/ and runs
// the command from the folder above it.
class Command : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process number too: two builds' suites may run at once.
        folder_ = fs::path(testing::TempDir()) / ("lanterna-cli-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "shows");
        ASSERT_EQ(lanterna("demo -o shows/DEMO.EXE").code, 0);
    }
    void TearDown() override { fs::remove_all(folder_); }

    Outcome lanterna(const std::string& arguments) const { return testsupport::RunLanterna(folder_, arguments); }
    fs::path path(const std::string& name) const { return folder_ / name; }

    fs::path folder_;
};

// ---- Usage errors -------------------------------------------------------------

struct UsageCase {
    const char* arguments;
    const char* begins;    // the one line on stderr begins so
    const char* mentions;  // and says this
};

class UsageErrors : public Command, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, AreOneLineWithThePrefixAndExitCode2)
{
    const UsageCase& c = GetParam();
    Outcome run = lanterna(c.arguments);
    EXPECT_EQ(run.code, 2) << c.arguments << "\n" << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err.rfind(c.begins, 0), 0u) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(
        UsageCase{"frobnicate", "lanterna: ", "frobnicate"},
        UsageCase{"play --headless shows/DEMO.EXE --bogus", "lanterna play: ", "--bogus"},
        UsageCase{"play --headless", "lanterna play: ", "SHOW"}, UsageCase{"info", "lanterna info: ", "SHOW"},
        UsageCase{"build", "lanterna build: ", "SCRIPT"}, UsageCase{"help nosuch", "lanterna help: ", "nosuch"},
        // Numbers: not a number, out of range, NaN, infinite, far too large.
        UsageCase{"play --headless shows/DEMO.EXE --memory lots", "lanterna play: ", "--memory"},
        UsageCase{"play --headless shows/DEMO.EXE --memory 5000", "lanterna play: ", "out of range"},
        UsageCase{"timeline shows/DEMO.EXE --memory 5000", "lanterna timeline: ", "out of range"},
        UsageCase{"play --headless shows/DEMO.EXE --max-seconds -1", "lanterna play: ", "--max-seconds"},
        UsageCase{"timeline shows/DEMO.EXE --max-seconds -1", "lanterna timeline: ", "--max-seconds"},
        UsageCase{"play --headless shows/DEMO.EXE --max-seconds nan", "lanterna play: ", "out of range"},
        UsageCase{"timeline shows/DEMO.EXE --max-seconds nan", "lanterna timeline: ", "out of range"},
        UsageCase{"play --headless shows/DEMO.EXE --max-seconds inf", "lanterna play: ", "out of range"},
        UsageCase{"play --headless shows/DEMO.EXE --max-seconds 1e300", "lanterna play: ", "out of range"},
        UsageCase{"play --headless shows/DEMO.EXE --spin-ns 0", "lanterna play: ", "--spin-ns"},
        // The pace: one of --dosbox-cycles and --cpu-mhz, each in range.
        UsageCase{"play --headless shows/DEMO.EXE --dosbox-cycles 6250 --cpu-mhz 33", "lanterna play: ", "excludes"},
        UsageCase{"timeline shows/DEMO.EXE --cpu-mhz 25 --dosbox-cycles 20000", "lanterna timeline: ", "excludes"},
        UsageCase{"export shows/DEMO.EXE --gif out.gif --dosbox-cycles 6250 --cpu-mhz 33",
                  "lanterna export: ", "excludes"},
        UsageCase{"play --headless shows/DEMO.EXE --dosbox-cycles 0", "lanterna play: ", "--dosbox-cycles"},
        UsageCase{"timeline shows/DEMO.EXE --cpu-mhz fast", "lanterna timeline: ", "--cpu-mhz"},
        UsageCase{"export shows/DEMO.EXE --gif out.gif --cpu-mhz 0", "lanterna export: ", "--cpu-mhz"},
        UsageCase{"export shows/DEMO.EXE --gif out.gif --spin-ns 0", "lanterna export: ", "--spin-ns"},
        UsageCase{"timeline shows/DEMO.EXE --cycles 0", "lanterna timeline: ", "--cycles"},
        UsageCase{"export shows/DEMO.EXE -o out --scale 11", "lanterna export: ", "--scale"},
        // Keys and clock, alike in play and timeline.
        UsageCase{"play --headless shows/DEMO.EXE --keys 1=nokey", "lanterna play: ", "unknown key 'nokey'"},
        UsageCase{"timeline shows/DEMO.EXE --keys 1=nokey", "lanterna timeline: ", "unknown key 'nokey'"},
        UsageCase{"play --headless shows/DEMO.EXE --clock 25:00:00", "lanterna play: ", "out of range"},
        UsageCase{"timeline shows/DEMO.EXE --clock 8", "lanterna timeline: ", "HH:MM:SS"},
        // Files that are not there or are not files.
        UsageCase{"play --headless shows/NONE.EXE", "lanterna play: ", "cannot read 'shows/NONE.EXE'"},
        UsageCase{"timeline shows/NONE.EXE", "lanterna timeline: ", "No such file"},
        UsageCase{"play --headless shows", "lanterna play: ", "it is a folder"},
        UsageCase{"timeline shows", "lanterna timeline: ", "it is a folder"},
        UsageCase{"info shows", "lanterna info: ", "it is a folder"},
        UsageCase{"check shows/NONE.EXE", "lanterna check: ", "cannot read"},
        UsageCase{"play --headless shows/DEMO.EXE --dos-folder nowhere", "lanterna play: ", "not a folder"},
        UsageCase{"export shows/DEMO.EXE", "lanterna export: ", "say where to"},
        UsageCase{"export -o out", "lanterna export: ", "say which show"},
        UsageCase{"export --gif out.gif --html out.html", "lanterna export: ", "say which show"},
        // The page's title: for a page of a show only.
        UsageCase{"export --html out.html --title Summer", "lanterna export: ", "--title names the show"},
        UsageCase{"export shows/DEMO.EXE -o out --title Summer", "lanterna export: ", "--title requires --html"},
        UsageCase{"play --headless shows/DEMO.EXE --cycles 0", "lanterna play: ", "--cycles"},
        UsageCase{"play --headless shows/DEMO.EXE --display mda", "lanterna play: ", "unknown display adapter 'mda'"},
        UsageCase{"timeline shows/DEMO.EXE --display vga2",
                  "lanterna timeline: ", "expected vga, ega, cga or hercules"},
        // A name too long for the file system is an error, not an abort.
        UsageCase{
            "export shows/DEMO.EXE --gif "
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.gif",
            "lanterna export: ", "File name too long"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A FIFO or a device named as a show is refused at once, saying what it is:
// nothing waits on it or reads it without end.
TEST_F(Command, ShowsThatAreNotRegularFilesAreRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(path("PIPE.EXE").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", path("ZERO.EXE"));
    fs::create_symlink("/dev/urandom", path("RANDOM.EXE"));
    const std::pair<const char*, const char*> files[] = {{"PIPE.EXE", "it is a FIFO"},
                                                         {"ZERO.EXE", "it is a symbolic link to a device"},
                                                         {"RANDOM.EXE", "it is a symbolic link to a device"}};
    for (const auto& [file, what] : files) {
        for (const std::string command : {"info", "check", "timeline", "play --headless", "export --gif x.gif",
                                          "export --video x.mp4", "export -o pictures"}) {
            Outcome run = lanterna(command + " " + file);
            EXPECT_EQ(run.code, 2) << command << " " << file;
            EXPECT_EQ(Lines(run.err), 1u) << command << " " << file << run.err;
            EXPECT_NE(run.err.find(std::string(file) + "': " + what), std::string::npos) << command << run.err;
        }
    }
}

// ---- Conventions --------------------------------------------------------------

TEST_F(Command, VersionAndHelp)
{
    Outcome version = lanterna("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(\d+\.\d+\.\d+( \(.+\))?\n)"))) << version.out;

    // Bare lanterna: the usage with every subcommand, on stderr, exit code 2.
    Outcome bare = lanterna("");
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out, "");
    for (const char* subcommand :
         {"build", "play", "timeline", "info", "check", "export", "demo", "template", "help"}) {
        EXPECT_NE(bare.err.find("\n  " + std::string(subcommand) + " "), std::string::npos) << subcommand;
    }

    Outcome help = lanterna("help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, bare.err);
    for (const char* subcommand : {"build", "play", "timeline", "export"}) {
        Outcome one = lanterna(std::string("help ") + subcommand);
        EXPECT_EQ(one.code, 0) << subcommand;
        EXPECT_EQ(one.out, lanterna(std::string(subcommand) + " --help").out) << subcommand;
        EXPECT_NE(one.out.find("Usage: lanterna " + std::string(subcommand)), std::string::npos) << one.out;
    }
}

// An exception nobody foresaw, made here on purpose with the test hook
// LANTERNA_TEST_FAULT, is exit code 70 (EX_SOFTWARE) with one line on
// stderr that says so, in every subcommand, and nothing is written.
TEST_F(Command, AnUnforeseenErrorIsExitCode70)
{
    for (const char* fault : {"exception", "other"}) {
        const testsupport::EnvChanges environment = {{"LANTERNA_TEST_FAULT", fault}};
        const std::pair<const char*, const char*> commands[] = {{"info", "shows/DEMO.EXE"},
                                                                {"play", "--headless shows/DEMO.EXE"},
                                                                {"export", "shows/DEMO.EXE -o out"},
                                                                {"demo", "-o out/X.EXE"},
                                                                {"help", "info"}};
        for (const auto& [command, rest] : commands) {
            const std::string arguments = std::string(command) + " " + rest;
            Outcome run = testsupport::RunLanterna(folder_, arguments, environment);
            EXPECT_EQ(run.code, 70) << fault << " " << arguments << "\n" << run.err;
            EXPECT_EQ(Lines(run.err), 1u) << fault << " " << arguments << "\n" << run.err;
            EXPECT_EQ(run.err.rfind("lanterna " + std::string(command) +
                                        ": internal error (a fault of lanterna, not of its input): ",
                                    0),
                      0u)
                << run.err;
            EXPECT_EQ(run.out, "") << fault << " " << arguments;
            EXPECT_FALSE(fs::exists(path("out"))) << fault << " " << arguments;
        }
        // Only the bodies of the subcommands fail: --help and usage errors are as ever.
        EXPECT_EQ(testsupport::RunLanterna(folder_, "info --help", environment).code, 0);
        EXPECT_EQ(testsupport::RunLanterna(folder_, "info", environment).code, 2);
    }
}

// The bash completion offers the subcommands of the command's table, as
// `lanterna --help` lists them, in the same order.
TEST_F(Command, TheCompletionListsTheSubcommandsOfTheTable)
{
    Outcome help = lanterna("--help");
    ASSERT_EQ(help.code, 0);
    const size_t list = help.out.find("\nSubcommands:\n");
    ASSERT_NE(list, std::string::npos) << help.out;
    std::vector<std::string> listed;
    std::istringstream lines(help.out.substr(list + 1));
    const std::regex row(R"(  ([a-z][a-z0-9-]*) +\S.*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, row)) listed.push_back(match[1]);
    }
    ASSERT_FALSE(listed.empty()) << help.out;

    const std::string script = ReadText(LANTERNA_COMPLETION_SCRIPT);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(script, match, std::regex("\n_lanterna_subcommands=\"([^\"]*)\"\n")));
    std::vector<std::string> offered;
    std::istringstream words(match[1].str());
    for (std::string word; words >> word;) offered.push_back(word);
    EXPECT_EQ(offered, listed) << "the subcommands in " << LANTERNA_COMPLETION_SCRIPT;
}

// ---- Play what you point at ---------------------------------------------------

TEST_F(Command, PlaysAShowFromAnotherFolderAndUnderAnyName)
{
    fs::copy_file(path("shows/DEMO.EXE"), path("My Show (1).exe"));
    for (const char* show : {"shows/DEMO.EXE", "'My Show (1).exe'"}) {
        Outcome run = lanterna(std::string("play --headless --keys 2 ") + show);
        EXPECT_EQ(run.code, 0) << show << run.err;
        EXPECT_EQ(run.err, "") << show;
        EXPECT_EQ(run.out.find("Could not find"), std::string::npos) << show << run.out;
        EXPECT_NE(run.out.find("Lanterna Show Player"), std::string::npos) << show << run.out;
    }
}

TEST_F(Command, DosFolderRunsThePlayerAsDosWould)
{
    // From a folder without its show file the player refuses; a line on
    // stderr says why.  The exit code is the player's.
    fs::create_directory(path("empty"));
    Outcome refused = lanterna("play --headless shows/DEMO.EXE --dos-folder empty");
    EXPECT_EQ(refused.code, 0);
    EXPECT_NE(refused.out.find("Could not find root file \"DEMO.exe\""), std::string::npos) << refused.out;
    EXPECT_EQ(refused.err,
              "lanterna play: the player looks for DEMO.exe in empty and DOS finds no such file there; copy the show "
              "there under that name, or play it without --dos-folder\n");

    // A copy under another name is not found either, as on DOS; one under the
    // name in another case is.
    fs::copy_file(path("shows/DEMO.EXE"), path("empty/COPY.EXE"));
    EXPECT_NE(lanterna("play --headless shows/DEMO.EXE --dos-folder empty").out.find("Could not find"),
              std::string::npos);
    fs::rename(path("empty/COPY.EXE"), path("empty/demo.exe"));
    Outcome found = lanterna("play --headless --keys 1 shows/DEMO.EXE --dos-folder empty");
    EXPECT_EQ(found.code, 0);
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.out.find("Could not find"), std::string::npos) << found.out;
}

// An output into a folder that is not there yet makes the folder, in every
// command that writes a file, and says so unless quiet.
TEST_F(Command, OutputsMakeTheirFolder)
{
    ASSERT_EQ(lanterna("export shows/DEMO.EXE -o pictures -q").code, 0);
    struct Case {
        const char* arguments;
        const char* output;  // the file written
        const char* folder;  // the folder it says it made ("": it says nothing)
    };
    const Case cases[] = {
        {"export shows/DEMO.EXE --gif out/gif/demo.gif --square-pixels", "out/gif/demo.gif", "out/gif"},
        {"export shows/DEMO.EXE --gif out/quiet/demo.gif --square-pixels -q", "out/quiet/demo.gif", ""},
        {"export shows/DEMO.EXE --html out/html/demo.html", "out/html/demo.html", "out/html"},
        {"export shows/DEMO.EXE -o out/png", "out/png/01-SUNSET.png", "out/png"},
        {"demo -o out/demo/DEMO.EXE", "out/demo/DEMO.EXE", "out/demo"},
        {"demo -o out/demo-quiet/DEMO.EXE -q", "out/demo-quiet/DEMO.EXE", ""},
        {"template -o out/template/PLAYER.EXE", "out/template/PLAYER.EXE", "out/template"},
        {"init pictures -o out/init/show.toml", "out/init/show.toml", "out/init"},
    };
    for (const Case& c : cases) {
        Outcome run = lanterna(c.arguments);
        if (run.code == 2 && run.err.find("web player") != std::string::npos) continue;  // built without it
        EXPECT_EQ(run.code, 0) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(fs::is_regular_file(path(c.output))) << c.arguments;
        // Once, or not at all.
        const size_t said = run.out.find("made the folder");
        if (*c.folder) {
            EXPECT_NE(said, std::string::npos) << c.arguments << "\n" << run.out;
            EXPECT_EQ(said, run.out.find(std::string("made the folder ") + c.folder + "\n")) << c.arguments << run.out;
            EXPECT_EQ(said, run.out.rfind("made the folder")) << c.arguments << "\n" << run.out;
        } else {
            EXPECT_EQ(said, std::string::npos) << c.arguments << "\n" << run.out;
        }
        // Quiet: nothing at all on standard output.
        if (std::string_view(c.arguments).ends_with(" -q")) EXPECT_EQ(run.out, "") << c.arguments;
    }
    // A file where the folder should be: one line, and nothing written (a
    // build without the DOS player warns of it too, on a line of its own).
    WriteBytes(path("plain"), {1});
    for (const char* arguments : {"export shows/DEMO.EXE --gif plain/demo.gif", "demo -o plain/DEMO.EXE",
                                  "export shows/DEMO.EXE -o plain/pictures", "template -o plain/PLAYER.EXE"}) {
        Outcome blocked = lanterna(arguments);
        EXPECT_EQ(blocked.code, 2) << arguments;
        std::string errors;
        std::istringstream lines(blocked.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("built without the DOS player") == std::string::npos) errors += line + "\n";
        }
        EXPECT_EQ(Lines(errors), 1u) << arguments << "\n" << blocked.err;
        EXPECT_EQ(blocked.out.find("made the folder"), std::string::npos) << arguments << "\n" << blocked.out;
    }
}

// Without a VGA the player says so on standard output before it touches the
// screen and ends with exit code 1; the timeline reports what it said.
TEST_F(Command, APcWithoutVgaIsToldSo)
{
    for (const char* display : {"ega", "cga", "hercules", "Hercules"}) {
        Outcome run = lanterna(std::string("play --headless --keys 2 shows/DEMO.EXE --display ") + display);
        EXPECT_EQ(run.code, 1) << display << run.err;
        EXPECT_EQ(run.out, "Lanterna needs a VGA display.\n") << display;
        EXPECT_EQ(run.err, "") << display;
    }
    Outcome vga = lanterna("play --headless --keys 2 shows/DEMO.EXE --display vga");
    EXPECT_EQ(vga.code, 0) << vga.err;
    EXPECT_NE(vga.out.find("Lanterna Show Player"), std::string::npos) << vga.out;
    // A show the timeline cannot follow: exit code 1, not an internal error.
    Outcome timeline = lanterna("timeline shows/DEMO.EXE --display ega");
    EXPECT_EQ(timeline.code, 1);
    EXPECT_NE(timeline.err.find("Lanterna needs a VGA display."), std::string::npos) << timeline.err;
}

TEST_F(Command, RefusalsGetOneLineThatSaysWhatToDo)
{
    ASSERT_EQ(lanterna("template -o PLAYER.EXE").code, 0);
    Outcome run = lanterna("play --headless PLAYER.EXE");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err,
              "lanterna play: PLAYER.EXE is the unconfigured player template; make a show with lanterna build\n");
}

// The timeline and the GIF follow the file they are given, even when another
// show with the same root name lies beside it.
TEST_F(Command, TimelineAndGifRunTheFileGiven)
{
    WriteBytes(path("shows/OTHER.EXE"), SolidShow("DEMO", 2));
    Outcome timeline = lanterna("timeline --json shows/OTHER.EXE");
    ASSERT_EQ(timeline.code, 0) << timeline.err;
    auto json = nlohmann::json::parse(timeline.out);
    EXPECT_EQ(json["slides"].size(), 2u);
    EXPECT_EQ(json["exit_code"], 0);

    Outcome demo = lanterna("timeline --json shows/DEMO.EXE");
    ASSERT_EQ(demo.code, 0);
    EXPECT_EQ(nlohmann::json::parse(demo.out)["slides"].size(), 5u);

    // A copy of the demo cut short: its own broken images, not the demo's,
    // recorded and named as problems (exit code 1).
    auto bytes = showwriter::ReadWholeFile(path("shows/DEMO.EXE"));
    bytes.resize(30000);
    WriteBytes(path("shows/CUT.EXE"), bytes);
    Outcome cut = lanterna("export shows/CUT.EXE --gif cut.gif");
    ASSERT_EQ(cut.code, 1) << cut.err;
    EXPECT_NE(cut.err.find("CUT.EXE"), std::string::npos) << cut.err;

    Outcome gif = lanterna("export shows/OTHER.EXE --gif other.gif");
    ASSERT_EQ(gif.code, 0) << gif.err;
    Outcome demoGif = lanterna("export shows/DEMO.EXE --gif demo.gif");
    ASSERT_EQ(demoGif.code, 0) << demoGif.err;
    EXPECT_NE(showwriter::ReadWholeFile(path("other.gif")), showwriter::ReadWholeFile(path("demo.gif")));
    EXPECT_NE(showwriter::ReadWholeFile(path("cut.gif")), showwriter::ReadWholeFile(path("demo.gif")));
    // Exporting again replaces the GIF.
    EXPECT_EQ(lanterna("export shows/OTHER.EXE --gif demo.gif").code, 0);
    EXPECT_EQ(showwriter::ReadWholeFile(path("other.gif")), showwriter::ReadWholeFile(path("demo.gif")));
}

// ---- Nothing from a file name reaches the terminal raw ---------------------------

// Whether text holds a byte that could drive a terminal: a control character
// other than the line end, DEL, or a byte above 126.
bool HasRawControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte >= 0x7F;
    });
}

TEST_F(Command, FileNamesAreEscapedInEveryCommand)
{
    // A terminal title sequence and a non-ASCII byte in the show's name.
    const std::string hostile = "evil\x1b]0;PWN\x07\xff.EXE";
    fs::copy_file(path("shows/DEMO.EXE"), path(hostile));
    const std::string quoted = "'" + hostile + "'";
    for (const std::string& command :
         {"info " + quoted, "info --json " + quoted, "check " + quoted, "timeline " + quoted,
          "play --headless --keys 1 " + quoted, "export " + quoted + " -o out", "export " + quoted + " --gif " + quoted,
          "play --headless " + quoted + " --dos-folder " + quoted, "info " + quoted + ".missing", quoted,
          "play --headless --bogus" + quoted + " " + quoted}) {
        Outcome run = lanterna(command);
        EXPECT_FALSE(HasRawControl(run.out)) << command << "\n" << run.out;
        EXPECT_FALSE(HasRawControl(run.err)) << command << "\n" << run.err;
    }
    EXPECT_NE(lanterna("check " + quoted).err.find("evil\\x1B]0;PWN\\x07\\xFF.EXE"), std::string::npos);
}

// ---- The timeline command -------------------------------------------------------

TEST_F(Command, TimelineTextAndJson)
{
    WriteBytes(path("shows/TWO.EXE"), SolidShow("TWO", 2));
    Outcome text = lanterna("timeline shows/TWO.EXE --cycles 2");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out.rfind("cycle slide    comes in  effect", 0), 0u) << text.out;
    // A header, four slides, the end and the length of a cycle.
    EXPECT_EQ(Lines(text.out), 7u) << text.out;
    EXPECT_NE(text.out.find("The show goes on; the timeline stops after 2 cycle(s).\n"), std::string::npos);

    Outcome json = lanterna("timeline shows/TWO.EXE --cycles 2 --json");
    ASSERT_EQ(json.code, 0);
    auto document = nlohmann::json::parse(json.out);
    ASSERT_EQ(document["slides"].size(), 4u);
    EXPECT_EQ(document["end"]["reason"], "cycles");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(document["slides"][i]["slide"], i % 2 + 1);
        EXPECT_EQ(document["slides"][i]["cycle"], i / 2 + 1);
    }

    // A key ends it.
    Outcome keyed = lanterna("timeline shows/TWO.EXE --keys 1.5 --json");
    ASSERT_EQ(keyed.code, 0);
    EXPECT_EQ(nlohmann::json::parse(keyed.out)["end"]["reason"], "key");
}

// ---- A looping show played headless ends by itself ------------------------------

std::vector<nlohmann::json> ReadTrace(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<nlohmann::json> events;
    for (std::string line; std::getline(in, line);) events.push_back(nlohmann::json::parse(line));
    return events;
}

size_t CountEvents(const std::vector<nlohmann::json>& events, const std::string& name)
{
    return static_cast<size_t>(
        std::count_if(events.begin(), events.end(), [&](const auto& e) { return e["ev"] == name; }));
}

TEST_F(Command, AHeadlessLoopingShowEndsAfterItsCycles)
{
    WriteBytes(path("shows/TWO.EXE"), SolidShow("TWO", 2));
    struct Case {
        const char* options;
        size_t slideLoads;  // the show file opened: existence check, catalogue, one per slide load
        int cycles;         // 0: no cycles-done event
        bool warned;
    };
    for (const Case& c : {Case{"", 3 + 2, 1, false}, Case{"--cycles 3", 3 + 6, 3, false},
                          Case{"--cycles 50 --max-seconds 5", 0, 0, true}, Case{"--keys 1.5", 0, 0, false}}) {
        Outcome run = lanterna(std::string("play --headless --trace t.jsonl shows/TWO.EXE ") + c.options);
        EXPECT_EQ(run.code, 0) << c.options << run.err;
        EXPECT_EQ(run.err.find("warning") != std::string::npos, c.warned) << c.options << run.err;
        EXPECT_NE(run.out.find("Lanterna Show Player"), std::string::npos) << c.options;
        auto events = ReadTrace(path("t.jsonl"));
        auto done = std::find_if(events.begin(), events.end(), [](const auto& e) { return e["ev"] == "cycles-done"; });
        if (c.cycles == 0) {
            EXPECT_EQ(done, events.end()) << c.options;
            continue;
        }
        ASSERT_NE(done, events.end()) << c.options;
        EXPECT_EQ((*done)["cycles"], c.cycles);
        // Slide 1 does not come in again: one load a slide of each cycle.
        EXPECT_EQ(CountEvents(events, "open"), c.slideLoads) << c.options;
        EXPECT_EQ(events.back()["ev"], "exit");
    }
}

// ---- Run options through the command ------------------------------------------------

TEST_F(Command, TraceKeysClockAndSeedReachTheRun)
{
    Outcome run =
        lanterna("play --headless shows/DEMO.EXE --trace trace.jsonl --keys 20=esc --clock 23:59:58 --seed 7");
    ASSERT_EQ(run.code, 0) << run.err;
    auto events = ReadTrace(path("trace.jsonl"));
    ASSERT_FALSE(events.empty());
    auto key = std::find_if(events.begin(), events.end(), [](const auto& e) { return e["ev"] == "key"; });
    ASSERT_NE(key, events.end());
    EXPECT_EQ((*key)["code"], 0x011B);

    // The same seed gives the same trace; another seed another one.
    Outcome again =
        lanterna("play --headless shows/DEMO.EXE --trace again.jsonl --keys 20=esc --clock 23:59:58 --seed 7");
    EXPECT_EQ(ReadText(path("trace.jsonl")), ReadText(path("again.jsonl")));
    lanterna("play --headless shows/DEMO.EXE --trace other.jsonl --keys 20=esc --clock 23:59:58 --seed 8");
    EXPECT_NE(ReadText(path("trace.jsonl")), ReadText(path("other.jsonl")));
    // Another time of day gives another tick count in the trace.
    lanterna("play --headless shows/DEMO.EXE --trace clock.jsonl --keys 20=esc --clock 08:00:00 --seed 7");
    EXPECT_NE(ReadText(path("trace.jsonl")), ReadText(path("clock.jsonl")));
}

// A player that would wait for ever is stopped by the machine: exit code 3,
// in play and timeline alike.
TEST_F(Command, AHaltedMachineIsExitCode3)
{
    WriteBytes(path("shows/LONG.EXE"), SolidShow("LONG", 1, 4e6));
    for (const char* command : {"play --headless --max-seconds 0 shows/LONG.EXE", "timeline shows/LONG.EXE"}) {
        Outcome run = lanterna(command);
        EXPECT_EQ(run.code, 3) << command << run.err;
        EXPECT_NE(run.err.find(": the virtual PC stopped the player: "), std::string::npos) << command << run.err;
    }
}

// Stopped by a signal, a headless run keeps what the player had written (each
// line goes out as it comes) and ends as the signal ends a program.
TEST_F(Command, AnInterruptedHeadlessPlayKeepsItsLines)
{
    WriteBytes(path("shows/LONG.EXE"), SolidShow("LONG", 1, 4e6));
    for (int sig : {SIGINT, SIGTERM}) {
        testsupport::LaunchOptions options;
        options.argv = {LANTERNA_COMMAND, "play", "--headless", "--max-seconds", "0", "shows/LONG.EXE"};
        options.directory = folder_;
        // Each round writes a file of its own: waiting on a file the earlier
        // round wrote would find its banner and signal this child too early.
        const std::string output = "out-" + std::to_string(sig) + ".txt";
        options.standardOutput = testsupport::Output::ToFile(path(output));
        options.standardError = testsupport::Output::Discard();
        testsupport::Child child(options);
        // The banner comes at once; the held slide lasts far longer.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ReadText(path(output)).find("Lanterna Show Player") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(child.signal(sig));
        auto end = child.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->killedBy(sig)) << end->shellCode();
        EXPECT_NE(ReadText(path(output)).find("Lanterna Show Player"), std::string::npos);
    }
}

}  // namespace
