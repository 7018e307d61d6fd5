// Every file the lanterna command writes follows one rule: never one of the
// command's own inputs (not even with --force, not under another name),
// never through a symbolic link, into a device or over a folder, a file it
// replaces keeps its permission bits, and no partial file is left.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/command_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;
using testsupport::ReadText;

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

unsigned Mode(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Whether a command's output was refused: the page needs the web player,
// which a build may lack.
bool WithoutWebPlayer(const Outcome& run) { return run.err.find("web player") != std::string::npos; }

// The temporary files a writer leaves when it fails to clean up.
std::vector<std::string> PartialFiles(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.find(".lanterna-partial-") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

// Each test in a folder of its own, with the demo show in shows/ and its
// slides as PNG pictures in pics/.
class OutputGuard : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(testing::TempDir()) /
                  ("lanterna-out-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "shows");
        ASSERT_EQ(lanterna("demo -o shows/DEMO.EXE").code, 0);
        ASSERT_EQ(lanterna("export shows/DEMO.EXE -o pics -q").code, 0);
    }
    void TearDown() override { fs::remove_all(folder_); }

    Outcome lanterna(const std::string& arguments) const { return testsupport::RunLanterna(folder_, arguments); }
    fs::path path(const std::string& name) const { return folder_ / name; }

    fs::path folder_;
};

// A command pointed at one of its own inputs refuses, with --force too, and
// the input stays as it was.
TEST_F(OutputGuard, NoOutputReplacesTheCommandsOwnInput)
{
    fs::create_hard_link(path("shows/DEMO.EXE"), path("shows/LINKED.EXE"));
    WriteText(path("script/show.toml"), "name = \"GUARD\"\n[[slide]]\nimage = \"../pics/01-SUNSET.png\"\n");
    struct Case {
        const char* arguments;
        const char* input;  // the file that must stay
    };
    const Case cases[] = {
        {"play --headless --trace shows/DEMO.EXE shows/DEMO.EXE", "shows/DEMO.EXE"},
        {"play --headless --trace shows/DEMO.EXE --force shows/DEMO.EXE", "shows/DEMO.EXE"},
        {"play --headless --trace shows/LINKED.EXE --force shows/DEMO.EXE", "shows/DEMO.EXE"},
        {"export shows/DEMO.EXE --gif shows/DEMO.EXE --force", "shows/DEMO.EXE"},
        {"export shows/DEMO.EXE --gif ./shows/LINKED.EXE --force", "shows/DEMO.EXE"},
        {"export shows/DEMO.EXE --html shows/DEMO.EXE --force", "shows/DEMO.EXE"},
        {"init pics -o pics/01-SUNSET.png --force", "pics/01-SUNSET.png"},
        {"build script/show.toml -o pics/01-SUNSET.png --force", "pics/01-SUNSET.png"},
    };
    for (const Case& c : cases) {
        const std::string before = ReadText(path(c.input));
        Outcome run = lanterna(c.arguments);
        if (run.code == 2 && WithoutWebPlayer(run)) continue;
        EXPECT_EQ(run.code, 2) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find("own input file"), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(ReadText(path(c.input)), before) << c.arguments;
    }
    EXPECT_EQ(PartialFiles(folder_), std::vector<std::string>{});
}

// No output goes through a symbolic link (even to a file it could replace),
// into a device or over a folder: refused, with --force too, and what the
// link points at is left alone.
TEST_F(OutputGuard, NoOutputGoesThroughALinkIntoADeviceOrOverAFolder)
{
    WriteText(path("victim.txt"), "precious\n");
    fs::create_symlink("victim.txt", path("link.out"));
    ASSERT_EQ(lanterna("play --headless --trace old.jsonl shows/DEMO.EXE").code, 0);
    fs::create_symlink("old.jsonl", path("trace-link.jsonl"));
    fs::create_directories(path("folder.out"));
    struct Case {
        const char* arguments;
        const char* says;
    };
    const Case cases[] = {
        {"play --headless --trace link.out --force shows/DEMO.EXE", "it is a symbolic link"},
        {"play --headless --trace trace-link.jsonl shows/DEMO.EXE", "it is a symbolic link"},
        {"play --headless --trace folder.out --force shows/DEMO.EXE", "it is a folder"},
        {"play --headless --trace /dev/null --force shows/DEMO.EXE", "device"},
        {"export shows/DEMO.EXE --gif link.out --force", "it is a symbolic link"},
        {"export shows/DEMO.EXE --gif folder.out --force", "it is a folder"},
        {"export shows/DEMO.EXE --html link.out --force", "it is a symbolic link"},
        {"init pics -o link.out --force", "it is a symbolic link"},
        {"demo -o link.out --force", "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        Outcome run = lanterna(c.arguments);
        if (run.code == 2 && WithoutWebPlayer(run)) continue;
        EXPECT_EQ(run.code, 2) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << "\n" << run.err;
    }
    EXPECT_EQ(ReadText(path("victim.txt")), "precious\n");
    EXPECT_TRUE(fs::is_symlink(path("link.out")));
    EXPECT_TRUE(fs::is_directory(path("folder.out")));
    EXPECT_EQ(PartialFiles(folder_), std::vector<std::string>{});
}

// The trace follows the rule of the other outputs: a trace there is
// replaced, another file only with --force; and a replaced file keeps its
// permission bits in every command.
TEST_F(OutputGuard, TheTraceIsReplacedAsOtherOutputsAndModesStay)
{
    WriteText(path("notes.txt"), "notes\n");
    Outcome kept = lanterna("play --headless --trace notes.txt shows/DEMO.EXE");
    EXPECT_EQ(kept.code, 2) << kept.err;
    EXPECT_NE(kept.err.find("exists and is not a trace; use --force"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadText(path("notes.txt")), "notes\n");
    ASSERT_EQ(lanterna("play --headless --trace notes.txt --force shows/DEMO.EXE").code, 0);
    EXPECT_EQ(ReadText(path("notes.txt")).rfind("{\"", 0), 0u);
    // Its folder is made, and stdout keeps only the player's lines.
    Outcome deep = lanterna("play --headless --trace out/trace/t.jsonl shows/DEMO.EXE");
    EXPECT_EQ(deep.code, 0) << deep.err;
    EXPECT_EQ(ReadText(path("out/trace/t.jsonl")).rfind("{\"", 0), 0u);
    EXPECT_EQ(deep.out.find("made the folder"), std::string::npos) << deep.out;

    struct Case {
        const char* arguments;
        const char* output;
    };
    const Case cases[] = {
        {"play --headless --trace notes.txt shows/DEMO.EXE", "notes.txt"},
        {"export shows/DEMO.EXE --gif demo.gif --square-pixels", "demo.gif"},
        {"export shows/DEMO.EXE -o pics -q", "pics/01-SUNSET.png"},
        {"export shows/DEMO.EXE --html demo.html", "demo.html"},
        {"demo -o shows/DEMO.EXE", "shows/DEMO.EXE"},
        {"init pics -o pics/show.toml --force", "pics/show.toml"},
    };
    for (const Case& c : cases) {
        Outcome first = lanterna(c.arguments);
        if (first.code == 2 && WithoutWebPlayer(first)) continue;
        ASSERT_EQ(first.code, 0) << c.arguments << "\n" << first.err;
        for (unsigned mode : {0700u, 0640u}) {
            fs::permissions(path(c.output), static_cast<fs::perms>(mode));
            Outcome again = lanterna(c.arguments);
            EXPECT_EQ(again.code, 0) << c.arguments << "\n" << again.err;
            EXPECT_EQ(Mode(path(c.output)), mode) << c.arguments;
        }
    }
    EXPECT_EQ(PartialFiles(folder_), std::vector<std::string>{});
}

}  // namespace
