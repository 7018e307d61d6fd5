// The lanterna command run as a user runs it: exit codes, stdout, stderr.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/command_run.h"
#include "fixtures.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;
using testsupport::ReadText;

// Runs the lanterna command as a child process and judges it by its exit code, its two output
// streams and the files it leaves. The fixture gives a test an empty folder, which is both the
// command's working folder and the place for its input files, so plain file names on the command
// line work. BrokenShow supplies a show with one known problem, and LinesAfter strips a command's
// own prefix so that the messages of different commands can be compared. Code 0 stands for
// success, 1 for a file that was read but has problems, 2 for a file that is missing.
class LanternaCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's name and the process number go into the folder's name, so tests run side by
        // side in separate processes do not disturb one another's files.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(testing::TempDir()) /
                  (std::string("lanterna-command-") + test->name() + "-" + std::to_string(::getpid()));
        // A run that was killed leaves its folder behind, and process numbers come round again.
        // Clearing first keeps old files from deciding a test.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs lanterna with arguments (already quoted where needed) in the
    // test's folder.
    Outcome lanterna(const std::string& arguments) const { return testsupport::RunLanterna(folder_, arguments); }

    // The name is taken relative to the test's folder, so the same name can stand on the command
    // line given to lanterna.
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        showwriter::WriteFileAtomically(folder_ / name, bytes, true);
    }

    // Set by SetUp before the test body runs. gtest makes a new fixture object for each test, so
    // no path carries over.
    fs::path folder_;
};

TEST_F(LanternaCommand, DemoWritesAShowThatInfoReads)
{
    Outcome demo = lanterna("demo");
    // ASSERT rather than EXPECT: without the file, the checks below would report nothing but
    // follow-on failures.
    ASSERT_EQ(demo.code, 0) << demo.err;
    EXPECT_TRUE(fs::is_regular_file(folder_ / "DEMO.EXE"));
    EXPECT_NE(demo.out.find("DEMO.EXE"), std::string::npos) << demo.out;

    Outcome info = lanterna("info DEMO.EXE");
    EXPECT_EQ(info.code, 0) << info.err;
    // Problems of a show go to stderr, so an empty stderr means that info found none in the demo.
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("root name:    DEMO (from the player's root name slot)"), std::string::npos) << info.out;

    Outcome json = lanterna("info --json DEMO.EXE");
    ASSERT_EQ(json.code, 0) << json.err;
    // With --json, stdout must hold the document alone: parse throws on any other text around it,
    // which gtest reports as a failure.
    auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["root_name"], "DEMO");
    const auto& slides = document["slides"];
    ASSERT_GE(slides.size(), 4u);
    ASSERT_LE(slides.size(), 5u);
    int kept = 0;
    // Sets drop repeats, so their sizes count different values: effects 1, 2, 2, 3 would count as
    // three.
    std::set<int> effects;
    std::set<std::string> storages;
    for (size_t i = 0; i < slides.size(); ++i) {
        const auto& slide = slides[i];
        EXPECT_GE(slide["duration"].get<double>(), 2.0);
        EXPECT_LE(slide["duration"].get<double>(), 4.0);
        effects.insert(slide["effect_in"]["number"].get<int>());
        storages.insert(slide["storage"].get<std::string>());
        if (slide["keep_palette"].get<bool>()) {
            ++kept;
            EXPECT_GT(i, 0u) << "the first slide has no palette before it to keep";
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_GE(effects.size(), 3u);
    // Equality asks for both kinds of storage and no third, so a demo stored entirely raw would
    // fail here.
    EXPECT_EQ(storages, (std::set<std::string>{"raw", "run-length"}));
}

TEST_F(LanternaCommand, DemoKeepsAnExistingFileUnlessForced)
{
    // Three bytes without an MZ header are no show file. A real show here would be replaced
    // without --force, as the end of this test checks.
    writeFile("DEMO.EXE", {1, 2, 3});
    Outcome refused = lanterna("demo");
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    // The refusal must come before the file is opened for writing; otherwise the old bytes would
    // be gone even though the exit code is right.
    EXPECT_EQ(ReadText(folder_ / "DEMO.EXE"), std::string("\x01\x02\x03"));

    Outcome forced = lanterna("demo --force");
    EXPECT_EQ(forced.code, 0) << forced.err;
    // A player may fill up to 25000 bytes before the catalogue, so a larger file holds more than a
    // player.
    EXPECT_GT(fs::file_size(folder_ / "DEMO.EXE"), 25000u);

    // An earlier demo is a show file: it is replaced without --force, also
    // in a folder that is not there yet.
    EXPECT_EQ(lanterna("demo").code, 0);
    // The first run has to create the folder, the second finds a show already there and replaces
    // it.
    EXPECT_EQ(lanterna("demo -o shows/DEMO.EXE").code, 0);
    EXPECT_EQ(lanterna("demo -o shows/DEMO.EXE").code, 0);
}

TEST_F(LanternaCommand, DemoTakesItsRootNameFromTheOutput)
{
    // The extension is dropped and the rest put in capitals: pinewood.exe gives PINEWOOD.
    Outcome demo = lanterna("demo -o pinewood.exe");
    ASSERT_EQ(demo.code, 0) << demo.err;
    Outcome json = lanterna("info --json pinewood.exe");
    EXPECT_EQ(nlohmann::json::parse(json.out)["root_name"], "PINEWOOD");

    // A blank cannot stand in a root name, so the command must fail and leave no file under the
    // refused name. The quotes keep the shell from splitting it.
    Outcome bad = lanterna("demo -o 'two words.exe'");
    EXPECT_NE(bad.code, 0);
    EXPECT_FALSE(fs::exists(folder_ / "two words.exe"));
}

TEST_F(LanternaCommand, DemoPutsAGivenTemplateInFront)
{
    std::vector<uint8_t> player = showwriter::MinimalPlayerTemplate();
    player.resize(1000, 0x90);  // a longer program with the same slot
    // The length comes from the header and not from the file's size, so the fields must follow the
    // resize. 488 is 1E8h, stored low byte first as E8h, 01h, and two pages give (2 - 1) * 512 +
    // 488 = 1000.
    player[2] = 488 & 0xFF;     // 1000 bytes: 488 in the second page
    player[3] = 488 >> 8;
    player[4] = 2;
    writeFile("PLAYER.EXE", player);
    Outcome demo = lanterna("demo --template PLAYER.EXE");
    ASSERT_EQ(demo.code, 0) << demo.err;
    Outcome json = lanterna("info --json DEMO.EXE");
    EXPECT_EQ(nlohmann::json::parse(json.out)["player_image_size"], 1000);
}

// A show of two slides named BROKEN whose second image is cut short.
std::vector<uint8_t> BrokenShow()
{
    showwriter::Slide slide = fixtures::SolidSlide("BROKEN", 3);
    std::vector<uint8_t> file =
        showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "BROKEN", {slide, slide});
    // The second slide's image ends the file, so the cut leaves the first slide whole and gives
    // exactly one problem.
    file.resize(file.size() - 10);
    return file;
}

// The lines of text that begin with prefix, without it.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match only at the line's start, so a prefix in
        // the middle of a line does not count.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

TEST_F(LanternaCommand, InfoReportsProblemsOnStderr)
{
    writeFile("BROKEN.EXE", BrokenShow());

    Outcome info = lanterna("info BROKEN.EXE");
    // A damaged show is still described on stdout. Code 1 sets this apart from a missing file,
    // which gives 2.
    EXPECT_EQ(info.code, 1);
    EXPECT_NE(info.out.find("BROKEN"), std::string::npos) << info.out;
    EXPECT_NE(info.err.find("BROKEN.EXE: slide 2 (BROKEN): the image"), std::string::npos) << info.err;

    Outcome json = lanterna("info --json BROKEN.EXE");
    EXPECT_EQ(json.code, 1);
    auto document = nlohmann::json::parse(json.out);
    ASSERT_EQ(document["problems"].size(), 1u);
    // Slides are numbered from 1 in the document as in the messages, so the second slide is 2.
    EXPECT_EQ(document["problems"][0]["slide"], 2);
    EXPECT_NE(json.err.find("slide 2"), std::string::npos) << json.err;
}

// Every command that reads a show names its problems in check's lines: the
// file, the slide and its name, what is wrong.
TEST_F(LanternaCommand, EveryCommandNamesAShowsProblemsAsCheckDoes)
{
    writeFile("BROKEN.EXE", BrokenShow());
    Outcome check = lanterna("check BROKEN.EXE");
    ASSERT_EQ(check.code, 1);
    const std::vector<std::string> expected = LinesAfter(check.err, "lanterna check: ");
    // Exactly one line is required before comparing; with none, commands that report nothing would
    // match an empty list.
    ASSERT_EQ(expected.size(), 1u) << check.err;
    EXPECT_EQ(expected[0].rfind("BROKEN.EXE: slide 2 (BROKEN): ", 0), 0u) << check.err;

    const std::pair<const char*, const char*> commands[] = {
        {"info BROKEN.EXE", "lanterna info: "},
        {"export BROKEN.EXE -o pictures", "lanterna export: "},
        {"export BROKEN.EXE --html page.html", "lanterna export: "},
    };
    for (const auto& [command, prefix] : commands) {
        Outcome run = lanterna(command);
        // Both the code and the words must match, so a code 2 for another reason still fails
        // below.
        if (run.code == 2 && run.err.find("web player") != std::string::npos) continue;  // built without it
        EXPECT_EQ(run.code, 1) << command << "\n" << run.err;
        EXPECT_EQ(LinesAfter(run.err, prefix), expected) << command << "\n" << run.err;
    }
}

// A show under another name than its root name is a problem of the DOS
// file alone: the page, like the recordings, runs it under its root name.
TEST_F(LanternaCommand, AShowUnderAnotherNameIsAProblemOnlyForDos)
{
    ASSERT_EQ(lanterna("demo -o DEMO.EXE -q").code, 0);
    // demo takes the root name from its output's name and refuses blanks, so the mismatch has to
    // be made by copying afterwards. The copy's slot still says DEMO.
    fs::copy_file(folder_ / "DEMO.EXE", folder_ / "my show (1).exe");
    const std::string mismatch = "the root name is DEMO, so the player looks for DEMO.EXE and will not find this file";
    for (const char* command : {"check \"my show (1).exe\"", "info \"my show (1).exe\""}) {
        Outcome run = lanterna(command);
        EXPECT_EQ(run.code, 1) << command;
        EXPECT_NE(run.err.find(mismatch), std::string::npos) << command << "\n" << run.err;
    }
    Outcome page = lanterna("export \"my show (1).exe\" --html page.html -q");
    if (page.code == 2 && page.err.find("web player") != std::string::npos) return;  // built without it
    EXPECT_EQ(page.code, 0) << page.err;
    // The mismatch must not even be mentioned here, since the page does not look for the file by
    // name.
    EXPECT_EQ(page.err, "");
    EXPECT_TRUE(fs::exists(folder_ / "page.html"));
}

TEST_F(LanternaCommand, InfoOnGarbageReportsAndExits)
{
    // 100 bytes are enough for a header, so the message has to be about the missing MZ and not
    // about a short file.
    writeFile("NOISE.BIN", std::vector<uint8_t>(100, 0xFF));
    Outcome info = lanterna("info NOISE.BIN");
    EXPECT_EQ(info.code, 1);
    // The whole of stderr is compared, so a second message after the first would fail too.
    EXPECT_EQ(info.err, "lanterna info: NOISE.BIN: not a show file: no MZ header\n");
    EXPECT_EQ(info.out, "");
}

TEST_F(LanternaCommand, InfoOnAMissingFileSaysSo)
{
    Outcome info = lanterna("info MISSING.EXE");
    EXPECT_EQ(info.code, 2);
    EXPECT_NE(info.err.find("MISSING.EXE"), std::string::npos) << info.err;
    EXPECT_EQ(info.out, "");
}

TEST_F(LanternaCommand, EverySubcommandHasHelp)
{
    for (const char* subcommand : {"info", "demo", "play"}) {
        Outcome help = lanterna(std::string(subcommand) + " --help");
        EXPECT_EQ(help.code, 0) << subcommand;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << subcommand;
    }
    // With no subcommand there is nothing to run, and a script must be able to tell from the exit
    // code.
    EXPECT_NE(lanterna("").code, 0);
}

}  // namespace
