// The DOS player in DOSBox, watched on its screen: what a slide looks like
// while it is held, the order the slides come in, a long run of quick
// changes ended by a key, a show file DOS will not open for writing, and a
// show built by `lanterna build`.  Each run is compared with the same file
// run on the virtual PC where the two should agree.
//
// DOSBox runs in real time; nothing here measures its timing.  The shows
// hold their slides long enough for several screenshots, and a screenshot
// caught in the middle of a change simply matches no slide.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../window/x_session.h"
#include "authoring/show_export.h"
#include "dosbox_session.h"
#include "hostplayer/show_run.h"
#include "hostplayer/timeline.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace {

namespace fs = std::filesystem;
using dosscreen::DosboxSession;
using dosscreen::Screenshot;
using dosscreen::SessionOptions;
using dosscreen::SessionResult;

const std::vector<std::string> CreditLines = {
    "Lanterna Show Player (C) 2026 Lanterna Works.",
    "                         12 Lamplighter Lane",
    "                         Lanternfield, Oregon  97201",
    "                         (503) 555-0199",
};

// Each test's folder: its show files, and dosbox/ for the DOSBox run.
fs::path TestFolder(const std::string& name)
{
    fs::path folder = fs::path(LANTERNA_SCREEN_WORK_DIR) / name;
    fs::create_directories(folder);
    return folder;
}

fs::path WriteShow(const fs::path& folder, const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    fs::path path = folder / fileName;
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::vector<uint8_t> PlayerTemplate() { return showwriter::ReadWholeFile(LANTERNA_DOS_TEMPLATE_PATH); }

SessionOptions Options(const fs::path& folder)
{
    SessionOptions options;
    options.workDir = folder / "dosbox";
    options.scrdump = LANTERNA_SCRDUMP;
    return options;
}

// A pattern with every colour index and single-pixel detail (a column or
// row out of place shows), different for each n, under a palette of its
// own that uses every DAC level in each component.
showwriter::Slide PatternSlide(int n, double seconds, uint16_t effectIn, uint16_t effectOut)
{
    showwriter::Slide slide;
    slide.name = "P" + std::to_string(n);
    slide.title = "Pattern " + std::to_string(n);
    slide.pixels.resize(FrameSize);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            int value = 0;
            switch (n % 4) {
            case 1: value = x + 2 * y; break;
            case 2: value = x ^ (y * 3); break;
            case 3: value = (x / 5) * 16 + (y / 13) + ((x + y) & 1) * 128; break;
            default: value = x * y + (y & 1) * 77; break;
            }
            slide.pixels[static_cast<size_t>(y) * FrameWidth + x] = static_cast<uint8_t>(value & 255);
        }
    }
    for (int i = 1; i < 256; ++i) {
        slide.palette[i * 3] = static_cast<uint8_t>((i + 21 * n) & 63);
        slide.palette[i * 3 + 1] = static_cast<uint8_t>(((i >> 2) + 13 * n) & 63);
        slide.palette[i * 3 + 2] = static_cast<uint8_t>((i * 5 + 29 * n) & 63);
    }
    slide.durationSeconds = seconds;
    slide.effectIn = effectIn;
    slide.effectOut = effectOut;
    return slide;
}

// The colours each slide of a show file must have on the screen: its
// stored image decoded, under its palette.
std::vector<std::vector<uint32_t>> ExpectedScreens(const fs::path& show)
{
    std::vector<uint8_t> bytes = showwriter::ReadWholeFile(show);
    authoring::ShowFrames frames = authoring::ReadSlideFrames(bytes, show.filename().string());
    if (!frames.problems.empty()) throw std::runtime_error("the show has problems: " + frames.problems.front());
    std::vector<std::vector<uint32_t>> screens;
    for (const auto& slide : frames.slides) screens.push_back(dosscreen::FrameColours(slide.pixels, slide.palette));
    return screens;
}

// The slide (1-based) a screenshot shows exactly, or 0.
int SlideShown(const Screenshot& shot, const std::vector<std::vector<uint32_t>>& screens)
{
    if (shot.width != FrameWidth || shot.height != FrameHeight) return 0;
    for (size_t i = 0; i < screens.size(); ++i) {
        if (shot.pixels == screens[i]) return static_cast<int>(i + 1);
    }
    return 0;
}

struct Observed {
    Screenshot shot;
    int slide = 0;
};

// Screenshots, one after the other with pause between them, until DOSBox
// ends; each noted in shots.txt beside the captures.
std::vector<Observed> WatchToTheEnd(DosboxSession& session, const std::vector<std::vector<uint32_t>>& screens,
                                    std::chrono::milliseconds pause, double maxSeconds, const fs::path& folder)
{
    std::vector<Observed> seen;
    std::ofstream notes(folder / "shots.txt");
    while (session.running() && session.seconds() < maxSeconds) {
        std::optional<Screenshot> shot = session.screenshot();
        if (!shot) continue;
        Observed observed{std::move(*shot), 0};
        observed.slide = SlideShown(observed.shot, screens);
        notes << observed.shot.seconds << " s  " << fs::path(observed.shot.file).filename().string() << "  "
              << (observed.slide ? "slide " + std::to_string(observed.slide) : std::string("no slide")) << "\n";
        seen.push_back(std::move(observed));
        std::this_thread::sleep_for(pause);
    }
    return seen;
}

// The slides seen, each run of one slide counted once.
std::vector<int> DistinctSlides(const std::vector<Observed>& seen)
{
    std::vector<int> slides;
    for (const auto& observed : seen) {
        if (observed.slide != 0 && (slides.empty() || slides.back() != observed.slide))
            slides.push_back(observed.slide);
    }
    return slides;
}

std::string Join(const std::vector<int>& numbers)
{
    std::string text;
    for (int n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
}

std::string Screen(const std::vector<std::string>& rows)
{
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
}

bool ShowsCredits(const std::vector<std::string>& screen)
{
    auto first = std::find(screen.begin(), screen.end(), CreditLines[0]);
    return first != screen.end() && static_cast<size_t>(screen.end() - first) >= CreditLines.size() &&
           std::equal(CreditLines.begin(), CreditLines.end(), first);
}

// The show on the virtual PC: its exit code and the text screen it leaves.
struct VirtualRun {
    int exitCode = -1;
    std::vector<std::string> screen;
};

VirtualRun RunOnVirtualPc(const fs::path& show, std::optional<double> keyAtSeconds = std::nullopt)
{
    // As DOS runs it from its folder: nothing is mapped.
    hostplayer::PreparedShow prepared = hostplayer::PrepareShowRun(show, show.parent_path());
    vpc::MachineConfig config;
    config.currentDirectory = prepared.dosFolder;
    config.hardLimitSeconds = 3600;
    vpc::VirtualPc machine(config);
    if (keyAtSeconds) machine.scheduleKey(vpc::KeyEvent{static_cast<vpc::Micros>(*keyAtSeconds * 1e6), vpc::KeySpace});
    VirtualRun run;
    run.exitCode = hostplayer::RunPlayer(machine, prepared);
    for (int row = 0; row < 25; ++row) run.screen.push_back(machine.screenRow(row));
    return run;
}

// The order the virtual PC shows the slides in, up to the end of the show.
std::vector<int> VirtualOrder(const hostplayer::Timeline& timeline)
{
    std::vector<int> order;
    for (const auto& entry : timeline.entries) order.push_back(entry.slide);
    return order;
}

std::string Failure(const SessionResult& result)
{
    return "DOSBox ran " + std::to_string(result.seconds) + " s; exit code " + result.exitCode + "; screen:\n" +
           Screen(result.screen) + "standard output:\n" + result.standardOutput + "\nDOSBox said:\n" + result.log;
}

class DosScreen : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = dosscreen::MissingPrograms()) GTEST_SKIP() << "not installed: " << *missing;
    }
};

// The player opens its own file for reading and writing (DOS mode 2), so a
// show file that DOS will only open for reading is not found.  DOSBox
// 0.74's ATTRIB takes +R on a mounted host folder without a word and
// changes nothing (the show still plays); what it does honour is the host
// file's mode: it opens a file with fopen "rb+" for modes 1 and 2, which
// fails for a file of mode 0444 (see dosscreen::WritableDespiteMode for a
// run as root).
TEST_F(DosScreen, ReadOnlyShowFileIsNotFound)
{
    fs::path folder = TestFolder("read_only");
    showwriter::Slide slide = PatternSlide(1, 0.5, 0, 0);
    slide.options = "X";  // should the file be opened after all, the show ends by itself
    fs::path show = WriteShow(folder, "RDONLY.EXE", showwriter::BuildShowFile(PlayerTemplate(), "RDONLY", {slide}));
    fs::permissions(show, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (auto why = dosscreen::WritableDespiteMode(show)) FAIL() << *why;

    std::vector<std::string> expected(25);
    expected[0] = "Lanterna aborted.  Could not find root file \"RDONLY.exe\".";
    VirtualRun virtualRun = RunOnVirtualPc(show);
    EXPECT_EQ(virtualRun.exitCode, 0);
    EXPECT_EQ(Screen(virtualRun.screen), Screen(expected)) << "on the virtual PC";

    SessionOptions options = Options(folder);
    options.files.push_back({"RDONLY.EXE", show, true});
    // Text the player must clear away.
    options.commands = {"ECHO This text was on the screen", "ECHO before the player started.", "RDONLY.EXE > OUT.TXT"};
    DosboxSession session(options);
    SessionResult result = session.finish(std::chrono::seconds(120));
    ASSERT_TRUE(result.finished) << Failure(result);
    EXPECT_EQ(result.exitCode, "0") << Failure(result);
    EXPECT_EQ(Screen(result.screen), Screen(expected)) << Failure(result);
    EXPECT_EQ(result.standardOutput, "") << Failure(result);
}

// Each slide, held, is on the screen pixel for pixel as its stored image
// decodes, in its palette's colours as DOSBox widens the 6-bit DAC values,
// after each kind of effect has brought it in: a fade must end on the
// palette itself, a dissolve or a random order must leave no pixel out.
TEST_F(DosScreen, HeldSlidesEqualTheirFrames)
{
    fs::path folder = TestFolder("held_slides");
    std::vector<showwriter::Slide> slides = {
        PatternSlide(1, 4, 1, 10),  // fade in, dissolve-13 out
        PatternSlide(2, 4, 11, 2),  // dissolve-23 in, wipe-left out
        PatternSlide(3, 4, 9, 6),   // random rows and columns in, box-in out
    };
    slides.back().options = "X";
    fs::path show = WriteShow(folder, "HELD.EXE", showwriter::BuildShowFile(PlayerTemplate(), "HELD", slides));
    std::vector<std::vector<uint32_t>> screens = ExpectedScreens(show);
    ASSERT_EQ(screens.size(), slides.size());

    SessionOptions options = Options(folder);
    options.files.push_back({"HELD.EXE", show});
    options.commands = {"HELD.EXE > OUT.TXT"};
    DosboxSession session(options);
    std::vector<Observed> seen = WatchToTheEnd(session, screens, std::chrono::milliseconds(150), 150, folder);
    SessionResult result = session.finish(std::chrono::seconds(60));
    ASSERT_TRUE(result.finished) << Failure(result);
    EXPECT_EQ(result.exitCode, "0") << Failure(result);
    EXPECT_TRUE(ShowsCredits(result.screen)) << Failure(result);

    for (int slide = 1; slide <= static_cast<int>(screens.size()); ++slide) {
        auto shows = [slide](const Observed& o) { return o.slide == slide; };
        auto first = std::find_if(seen.begin(), seen.end(), shows);
        if (first == seen.end()) {
            // Never on the screen as it should be: what came closest.
            std::string closest = "no 320x200 screenshot";
            size_t fewest = SIZE_MAX;
            for (const auto& observed : seen) {
                size_t count = dosscreen::DifferingPixels(observed.shot, screens[slide - 1]);
                if (count < fewest) {
                    fewest = count;
                    closest = dosscreen::Differences(observed.shot, screens[slide - 1]);
                }
            }
            ADD_FAILURE() << "slide " << slide << " was never on the screen as its frame; the closest of "
                          << seen.size() << " screenshots: " << closest;
            continue;
        }
        auto last = std::find_if(seen.rbegin(), seen.rend(), shows).base() - 1;
        EXPECT_GE(std::count_if(first, last + 1, shows), 2)
            << "slide " << slide << " was seen in one screenshot only; see " << (folder / "shots.txt");
        // While it is held, nothing else is on the screen.
        for (auto it = first; it != last; ++it) {
            if (it->slide != slide) {
                ADD_FAILURE() << "while slide " << slide
                              << " was held: " << dosscreen::Differences(it->shot, screens[slide - 1]);
            }
        }
    }
}

// A show of four slides that end by themselves: DOSBox shows them in the
// order the virtual PC does and ends with the same exit code and screen.
TEST_F(DosScreen, SlideOrderAndExitCodeAsOnTheVirtualPc)
{
    fs::path folder = TestFolder("slide_order");
    std::vector<showwriter::Slide> slides = {PatternSlide(1, 1.5, 0, 0), PatternSlide(2, 2, 0, 0),
                                             PatternSlide(3, 1.5, 0, 0), PatternSlide(4, 2, 0, 0)};
    slides.back().options = "X";
    fs::path show = WriteShow(folder, "ORDER.EXE", showwriter::BuildShowFile(PlayerTemplate(), "ORDER", slides));
    std::vector<std::vector<uint32_t>> screens = ExpectedScreens(show);

    hostplayer::Timeline timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), {}, 1);
    ASSERT_EQ(timeline.endReason, "exit-option");
    std::vector<int> expectedOrder = VirtualOrder(timeline);
    VirtualRun virtualRun = RunOnVirtualPc(show);

    SessionOptions options = Options(folder);
    options.files.push_back({"ORDER.EXE", show});
    options.commands = {"ORDER.EXE > OUT.TXT"};
    DosboxSession session(options);
    std::vector<Observed> seen = WatchToTheEnd(session, screens, std::chrono::milliseconds(50), 120, folder);
    SessionResult result = session.finish(std::chrono::seconds(60));
    ASSERT_TRUE(result.finished) << Failure(result);

    EXPECT_EQ(Join(DistinctSlides(seen)), Join(expectedOrder))
        << "the slides seen in " << seen.size() << " screenshots (" << (folder / "shots.txt")
        << "), against the virtual PC's order";
    EXPECT_EQ(result.exitCode, std::to_string(timeline.exitCode)) << Failure(result);
    EXPECT_EQ(Screen(result.screen), Screen(virtualRun.screen)) << Failure(result);
    EXPECT_TRUE(ShowsCredits(result.screen)) << Failure(result);
    EXPECT_EQ(result.standardOutput, "") << Failure(result);
}

// 70 one-colour slides of 0 s each, cut in and out: the show goes round
// more than once (the slides seen pass 70 and start again) without a hang,
// and a key ends it with the credits.  The key comes once the screenshots
// have seen it come round and at least 10 s have passed.
TEST_F(DosScreen, SeventySlidesGoRoundUntilAKey)
{
    fs::path folder = TestFolder("seventy_slides");
    std::vector<showwriter::Slide> slides;
    showwriter::Palette palette{};
    for (int k = 1; k <= MaxSlides; ++k) {
        palette[k * 3] = static_cast<uint8_t>(k & 63);
        palette[k * 3 + 1] = static_cast<uint8_t>(k < 64 ? 16 : 48);
        palette[k * 3 + 2] = 40;
    }
    for (int k = 1; k <= MaxSlides; ++k) {
        showwriter::Slide slide;
        slide.name = "C" + std::to_string(k);
        slide.title = "Colour " + std::to_string(k);
        slide.pixels.assign(FrameSize, static_cast<uint8_t>(k));
        slide.palette = palette;
        slide.durationSeconds = 0;
        slides.push_back(std::move(slide));
    }
    fs::path show = WriteShow(folder, "SEVENTY.EXE", showwriter::BuildShowFile(PlayerTemplate(), "SEVENTY", slides));
    std::vector<std::vector<uint32_t>> screens = ExpectedScreens(show);
    VirtualRun virtualRun = RunOnVirtualPc(show, 12.0);
    ASSERT_TRUE(ShowsCredits(virtualRun.screen)) << Screen(virtualRun.screen);

    SessionOptions options = Options(folder);
    options.files.push_back({"SEVENTY.EXE", show});
    options.commands = {"SEVENTY.EXE > OUT.TXT"};
    DosboxSession session(options);

    struct Seen {
        int slide;
        double at;
    };
    std::vector<Seen> order;  // one entry a screenshot that shows a slide
    int roundsSeen = 0;
    double firstSeenAt = -1;
    bool keyPressed = false;
    std::ofstream notes(folder / "shots.txt");
    while (session.running() && session.seconds() < 120) {
        std::optional<Screenshot> shot = session.screenshot();
        if (!shot) continue;
        int slide = SlideShown(*shot, screens);
        notes << shot->seconds << " s  " << fs::path(shot->file).filename().string() << "  " << slide << "\n";
        if (slide != 0) {
            if (!order.empty() && slide < order.back().slide) ++roundsSeen;
            if (firstSeenAt < 0) firstSeenAt = shot->seconds;
            order.push_back({slide, shot->seconds});
        }
        if (firstSeenAt >= 0 && shot->seconds - firstSeenAt >= 10 && roundsSeen >= 1) {
            session.pressKey("space");
            keyPressed = true;
            break;
        }
        if (firstSeenAt >= 0 && shot->seconds - firstSeenAt >= 90) break;  // no round seen: failed below
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (!keyPressed) session.pressKey("space");
    SessionResult result = session.finish(std::chrono::seconds(60));
    ASSERT_TRUE(result.finished) << Failure(result);

    std::vector<int> slidesSeen;
    for (const auto& seen : order) slidesSeen.push_back(seen.slide);
    EXPECT_TRUE(keyPressed) << "the show was not seen to come round; the slides seen: " << Join(slidesSeen);
    EXPECT_GE(roundsSeen, 1) << Join(slidesSeen);
    // Always forwards: between screenshots less than a second apart (at
    // most about 15 changes in DOSBox), less than half the way round; a
    // step back would be a wrong order, not a new round.
    for (size_t i = 1; i < order.size(); ++i) {
        if (order[i].at - order[i - 1].at >= 1) continue;
        int step = (order[i].slide - order[i - 1].slide + MaxSlides) % MaxSlides;
        EXPECT_LT(step, MaxSlides / 2) << "slide " << order[i].slide << " after slide " << order[i - 1].slide << " in "
                                       << Join(slidesSeen);
    }
    EXPECT_EQ(result.exitCode, "0") << Failure(result);
    EXPECT_TRUE(ShowsCredits(result.screen)) << Failure(result);
    EXPECT_EQ(Screen(result.screen), Screen(virtualRun.screen)) << Failure(result);
    EXPECT_EQ(result.standardOutput, "") << Failure(result);
}

// The demo show, built from its pictures by `lanterna build`, in DOSBox:
// its slides come in the virtual PC's order, each exactly as built, and it
// ends by itself (its last slide has ends_show) with the credits.
TEST_F(DosScreen, DemoBuiltByLanternaBuildEndsByItself)
{
    fs::path folder = TestFolder("demo_show");
    fs::path show = folder / "LANTERNA.EXE";
    xtest::Captured build = xtest::Run({LANTERNA_COMMAND, "build", (fs::path(LANTERNA_DEMO_DIR) / "show.toml").string(),
                                        "-o", show.string(), "--force"},
                                       {}, std::chrono::seconds(120));
    ASSERT_EQ(build.exitCode, 0) << build.output;
    ASSERT_NE(build.output.find("DOS player"), std::string::npos) << "not built on the DOS player:\n" << build.output;
    std::vector<std::vector<uint32_t>> screens = ExpectedScreens(show);

    hostplayer::Timeline timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), {}, 1);
    ASSERT_EQ(timeline.endReason, "exit-option");
    VirtualRun virtualRun = RunOnVirtualPc(show);

    SessionOptions options = Options(folder);
    options.files.push_back({"LANTERNA.EXE", show});
    options.commands = {"LANTERNA.EXE > OUT.TXT"};
    DosboxSession session(options);
    std::vector<Observed> seen = WatchToTheEnd(session, screens, std::chrono::milliseconds(250), 150, folder);
    SessionResult result = session.finish(std::chrono::seconds(60));
    ASSERT_TRUE(result.finished) << Failure(result);

    EXPECT_EQ(result.exitCode, "0") << Failure(result);
    EXPECT_EQ(result.exitCode, std::to_string(timeline.exitCode));
    EXPECT_TRUE(ShowsCredits(result.screen)) << Failure(result);
    EXPECT_EQ(Screen(result.screen), Screen(virtualRun.screen)) << Failure(result);
    EXPECT_EQ(result.standardOutput, "") << Failure(result);
    EXPECT_EQ(Join(DistinctSlides(seen)), Join(VirtualOrder(timeline)))
        << "the slides seen in " << seen.size() << " screenshots (" << (folder / "shots.txt")
        << "), against the virtual PC's order";
}

}  // namespace
