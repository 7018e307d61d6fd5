// Broken show files (docs/malformed-shows.md): what the player does with each
// on the virtual PC, and what the inspector and `lanterna info` say of it.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "../support/command_run.h"
#include "../support/player_run.h"
#include "driver/settings.h"
#include "malformed_shows.h"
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
    std::vector<uint8_t> lastPicture;   // video memory at the last key test in mode 13h
};

Played Play(const ScratchDirectory& dir)
{
    Played played;
    vpc::MachineConfig config;
    config.maxSeconds = 30;   // a show that never ends by itself gets a space then
    played.run = testsupport::RunPlayerIn(dir.path(), testsupport::Slot("BROKEN"), config, [&](vpc::VirtualPc& machine) {
        machine.onKeyTest = [&played, &machine] {
            if (machine.videoMode() == 0x13) {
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
        EXPECT_EQ(opens, 2u);   // the existence check and the catalogue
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
