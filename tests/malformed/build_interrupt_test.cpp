// Work is never lost: `lanterna build --force` killed (SIGKILL) at any point
// leaves the show file it was replacing whole, or the whole new one, and
// never a partial file under the output's name.  Ended by SIGINT, SIGTERM
// or SIGHUP it leaves no partial file at all; after a SIGKILL the next
// build of the same output removes the one it left, and never one of a
// build that still runs.
//
// The build runs on one thread and reports each slide on stderr; the test
// kills it after the k-th report, for every k, so the kill lands while each
// slide after the first is being made, and after the last report with
// pauses of up to 0.1 s, so that kills land while the file is encoded and
// written.  Nothing is asserted about time: a kill that comes after the end
// only has to find the whole new show.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/player_run.h"
#include "../support/process.h"
#include "authoring/png_file.h"
#include "showwriter/show_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int Slides = 6;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 400x300 palette picture: the build has to fit and quantize it.
void WritePicture(const fs::path& path, int seed)
{
    std::vector<authoring::Rgb8> palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>((i * seed) & 255), static_cast<uint8_t>(255 - i)});
    }
    std::vector<uint8_t> indices(400 * 300);
    for (size_t i = 0; i < indices.size(); ++i) {
        size_t x = i % 400, y = i / 400;
        indices[i] = static_cast<uint8_t>((x * 3 + y * seed + (x * y) / 97) & 255);
    }
    std::vector<uint8_t> png = authoring::EncodeIndexedPng(400, 300, indices, palette);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

void WritePictures(const fs::path& dir, int variant)
{
    for (int s = 0; s < Slides; ++s) WritePicture(dir / ("P" + std::to_string(s) + ".png"), 3 + s * 2 + variant * 17);
}

void WriteScript(const fs::path& dir)
{
    std::ofstream script(dir / "show.toml");
    script << "name = \"PINEWOOD\"\nduration = 1\n";
    for (int s = 0; s < Slides; ++s) script << "[[slide]]\nimage = \"P" << s << ".png\"\n";
}

struct Outcome {
    int reportsSeen = 0;
    bool killed = false;  // the kill came before the build ended
};

// Runs lanterna build in dir and sends it signal after the k-th slide
// report on stderr and a pause of pauseMicros (or lets it finish when k is 0).
Outcome BuildAndKill(const fs::path& dir, int k, useconds_t pauseMicros = 0, int signal = SIGKILL)
{
    std::string script = (dir / "show.toml").string();
    std::string output = (dir / "PINEWOOD.EXE").string();
    testsupport::LaunchOptions options;
    options.argv = {LANTERNA_COMMAND, "build", script, "-o", output, "--force", "--threads", "1"};
    options.standardOutput = testsupport::Output::Discard();
    options.standardError = testsupport::Output::Collect();
    testsupport::Child build(options);
    Outcome outcome;
    while (std::optional<std::string> line = build.readLine(testsupport::Child::Stream::Error)) {
        if (line->find(": slide ") == std::string::npos) continue;
        if (++outcome.reportsSeen == k) {
            if (pauseMicros > 0) ::usleep(pauseMicros);
            outcome.killed = build.signal(signal);
            break;
        }
    }
    testsupport::ExitStatus end = build.wait();
    // A kill sent just as the build exited did not interrupt it.
    if (outcome.killed && !end.killedBy(signal)) {
        outcome.killed = false;
        EXPECT_TRUE(end.exited && end.code == 0) << "signal " << signal << ": exit " << end.shellCode();
    }
    if (k == 0) {
        EXPECT_TRUE(end.exited && end.code == 0);
    }
    return outcome;
}

// The files in dir that are not the show, its script or its pictures.
std::vector<std::string> Leftovers(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name == "PINEWOOD.EXE" || name == "show.toml" ||
            (name.rfind("P", 0) == 0 && fs::path(name).extension() == ".png"))
            continue;
        names.push_back(name);
    }
    return names;
}

TEST(BuildInterrupted, KilledBuildLeavesTheOldShowOrTheWholeNewOne)
{
    testsupport::ScratchDirectory scratch;
    const fs::path& dir = scratch.path();
    WriteScript(dir);
    WritePictures(dir, 0);
    BuildAndKill(dir, 0);
    const std::vector<uint8_t> old = ReadBytes(dir / "PINEWOOD.EXE");
    ASSERT_TRUE(showwriter::InspectShow(old, "PINEWOOD.EXE").ok());

    // New pictures: a finished build would write other bytes.
    WritePictures(dir, 1);
    // SIGKILL after each report; then after the last one with pauses, so
    // that some kills fall into the encoding and the writing of the file.
    // The other signals after the last report, with the same pauses.
    struct Kill {
        int signal;
        int k;
        useconds_t pause;
    };
    std::vector<Kill> kills;
    for (int k = 1; k <= Slides; ++k) kills.push_back({SIGKILL, k, 0});
    for (int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
        for (useconds_t pause : {500u, 2000u, 5000u, 10000u, 20000u, 50000u, 100000u}) {
            kills.push_back({signal, Slides, pause});
        }
    }
    int killedWhileRunning = 0;
    for (auto [signal, k, pause] : kills) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " " + std::to_string(pause) + " us after slide report " +
                     std::to_string(k));
        Outcome outcome = BuildAndKill(dir, k, pause, signal);
        EXPECT_EQ(outcome.reportsSeen, k);
        killedWhileRunning += outcome.killed ? 1 : 0;
        std::vector<uint8_t> now = ReadBytes(dir / "PINEWOOD.EXE");
        if (now != old) {
            // Only a build that got to the end may have replaced it, and then
            // with a whole show.
            showwriter::ShowInfo info = showwriter::InspectShow(now, "PINEWOOD.EXE");
            EXPECT_TRUE(info.ok()) << "a damaged show under the output's name";
            EXPECT_EQ(info.slides.size(), static_cast<size_t>(Slides));
            // Put the old one back for the next round.
            std::ofstream(dir / "PINEWOOD.EXE", std::ios::binary)
                .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
        }
        // Nothing else carries the output's name.  A SIGKILL may leave the
        // writer's partial file, hidden and named for what it is; the other
        // signals leave nothing, and the build after a SIGKILL removes what
        // it left.
        for (const std::string& name : Leftovers(dir)) {
            EXPECT_EQ(signal, SIGKILL) << name;
            EXPECT_EQ(name.rfind(".PINEWOOD.EXE.lanterna-partial-", 0), 0u) << name;
        }
        EXPECT_LE(Leftovers(dir).size(), 1u);
    }
    // Most kills land before the build ends (the slides after the k-th one
    // are still to be made).
    EXPECT_GE(killedWhileRunning, Slides / 2);
    std::printf("build ended by a signal while running %d of %zu times\n", killedWhileRunning, kills.size());
}

// The partial file of a killed build goes with the next build of the same
// output; that of a build that still runs (here a process that sleeps)
// stays, and so does one of another output.
TEST(BuildInterrupted, TheNextBuildRemovesOnlyPartialFilesOfBuildsThatAreGone)
{
    testsupport::ScratchDirectory scratch;
    const fs::path& dir = scratch.path();
    WriteScript(dir);
    WritePictures(dir, 0);

    testsupport::LaunchOptions sleeper;
    sleeper.argv = {"sleep", "60"};
    testsupport::Child running(sleeper);
    testsupport::LaunchOptions quick;
    quick.argv = {"true"};
    testsupport::Child ended(quick);
    ended.wait();
    const std::string hex = "0123456789abcdef";
    const std::string killed = ".PINEWOOD.EXE.lanterna-partial-" + std::to_string(ended.pid()) + "-" + hex;
    const std::string live = ".PINEWOOD.EXE.lanterna-partial-" + std::to_string(running.pid()) + "-" + hex;
    const std::string other = ".OTHER.EXE.lanterna-partial-" + std::to_string(ended.pid()) + "-" + hex;
    for (const std::string& name : {killed, live, other}) std::ofstream(dir / name) << "partial";

    BuildAndKill(dir, 0);
    EXPECT_FALSE(fs::exists(dir / killed));
    EXPECT_TRUE(fs::exists(dir / live));
    EXPECT_TRUE(fs::exists(dir / other));
    running.signal(SIGKILL);
}

}  // namespace
