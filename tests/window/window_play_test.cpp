// lanterna play in a real window, on an Xvfb display of the test's own:
// the slide held on the screen in its colours and at its aspect, keys from
// xdotool reaching the player, the window's close button, Alt+Enter kept by
// the window, Ctrl-Break as the BIOS gives it.  The player runs in real
// time here, so the bounds are generous and nothing waits on a fixed delay
// where it can poll for what it expects instead.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xtest::Image;

constexpr uint32_t Red = 0xFF0000;
constexpr uint32_t Green = 0x00FF00;
constexpr uint32_t Blue = 0x0000FF;
constexpr uint32_t Violet = 0x8241C2;  // DAC (32, 16, 48), each widened as (v * 255 + 31) / 63
constexpr uint32_t Black = 0x000000;

// The test slide: a band of 50 rows, red on the left and green on the
// right, over 150 rows of blue and violet.  Where the band ends in the
// window tells the picture's height, and so its aspect.
showwriter::Slide PatternSlide()
{
    showwriter::Slide slide;
    slide.name = "PATTERN";
    slide.title = "Bands";
    slide.pixels.resize(FrameSize);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            uint8_t colour = y < 50 ? (x < 160 ? 1 : 2) : (x < 160 ? 3 : 4);
            slide.pixels[y * FrameWidth + x] = colour;
        }
    }
    auto set = [&slide](int index, uint8_t r, uint8_t g, uint8_t b) {
        slide.palette[index * 3] = r;
        slide.palette[index * 3 + 1] = g;
        slide.palette[index * 3 + 2] = b;
    };
    set(1, 63, 0, 0);
    set(2, 0, 63, 0);
    set(3, 0, 0, 63);
    set(4, 32, 16, 48);
    slide.effectIn = 0;
    slide.durationSeconds = 300;  // held for the whole test
    return slide;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF);
        int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto xvfb = xtest::FindProgram("Xvfb");
        if (!xvfb) GTEST_SKIP() << "Xvfb is not installed: no display to test the window on";
        xvfb_ = *xvfb;
        xdotool_ = xtest::FindProgram("xdotool").value_or("");
        xwd_ = xtest::FindProgram("xwd").value_or("");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is missing (scripts/setup.sh installs it)";
        ASSERT_FALSE(xwd_.empty()) << "xwd is missing (x11-apps; scripts/setup.sh installs it)";
        display_ = std::make_unique<xtest::VirtualDisplay>(*xvfb, 1920, 1280);

        char pattern[] = "/tmp/lanterna-window-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        auto bytes = showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "PATTERN", {PatternSlide()});
        showwriter::WriteFileAtomically(dir_ / "PATTERN.EXE", bytes, true);
    }

    void TearDown() override
    {
        player_.reset();
        display_.reset();
        if (!dir_.empty()) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        }
    }

    xtest::EnvChanges Environment() const
    {
        xtest::EnvChanges env;
        env["DISPLAY"] = display_->name();
        env["WAYLAND_DISPLAY"] = std::nullopt;
        env["SDL_VIDEODRIVER"] = std::nullopt;
        env["SDL_AUDIODRIVER"] = "dummy";
        // Under AddressSanitizer the player is still checked for memory
        // errors, but not for leaks: SDL unloads the X libraries at its
        // end, and what they kept for the life of the process shows as
        // leaks of a module no longer there, which no suppression can name.
        // The headless tests check the player core for leaks.
        std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        env["ASAN_OPTIONS"] = asan + (asan.empty() ? "" : ":") + "detect_leaks=0";
        return env;
    }

    void StartPlayer(std::vector<std::string> options)
    {
        std::vector<std::string> argv = {LANTERNA_COMMAND, "play", "PATTERN.EXE"};
        argv.insert(argv.end(), options.begin(), options.end());
        player_ = std::make_unique<xtest::Process>(argv, Environment(), dir_, dir_ / "stdout.txt", dir_ / "stderr.txt");
    }

    std::string Stdout() const { return ReadFile(dir_ / "stdout.txt"); }
    std::string Stderr() const { return ReadFile(dir_ / "stderr.txt"); }

    xtest::Captured Tool(std::vector<std::string> argv) const { return xtest::Run(argv, Environment()); }

    // The player's window, once it is on the screen.
    std::string FindWindow()
    {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto found = Tool({xdotool_, "search", "--onlyvisible", "--name", "^Lanterna - PATTERN"});
            // The newest: SDL may make its first window again for the
            // renderer.
            std::istringstream ids(found.output);
            std::string id, last;
            while (ids >> id) last = id;
            if (found.exitCode == 0 && !last.empty()) return last;
            if (!player_->running()) break;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no window appeared; stderr: " << Stderr();
        return {};
    }

    // The window, or with "root" the whole screen.
    Image Screenshot(const std::string& window)
    {
        auto shot = window == "root" ? Tool({xwd_, "-silent", "-root"}) : Tool({xwd_, "-silent", "-id", window});
        // xwd -root reads the windows on the screen one by one, and fails
        // when one goes away meanwhile, as SDL's first window does when it
        // is made again for the renderer: the screen is read again.
        for (int retry = 0; retry < 5 && shot.exitCode != 0 && window == "root"; ++retry) {
            std::this_thread::sleep_for(20ms);
            shot = Tool({xwd_, "-silent", "-root"});
        }
        if (shot.exitCode != 0) throw std::runtime_error("xwd failed");
        return xtest::ReadXwd(shot.output);
    }

    // Screenshots until the point shows the colour (the slide is held).  A
    // shot that fails is taken again: xwd reads the windows under the one it
    // is given, and fails on one that goes meanwhile (SDL may make its first
    // window again for the renderer).
    Image WaitForColour(const std::string& window, int x, int y, uint32_t colour, int tolerance)
    {
        Image image;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                image = Screenshot(window);
            } catch (const std::runtime_error&) {
                image = {};
            }
            if (x < image.width && y < image.height && Near(image.at(x, y), colour, tolerance)) return image;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the window never showed " << xtest::Hex(colour) << " at " << x << "," << y;
        return image;
    }

    void Key(const std::string& window, const std::string& key)
    {
        auto sent = Tool({xdotool_, "key", "--window", window, key});
        ASSERT_EQ(sent.exitCode, 0) << "xdotool key " << key;
    }

    // A key that closes the window: the window may be gone before xdotool
    // has sent the key's release, which it then reports as an X error.
    void ClosingKey(const std::string& window, const std::string& key)
    {
        Tool({xdotool_, "key", "--window", window, key});
    }

    int ExitCode()
    {
        auto code = player_->waitFor(60s);
        if (!code) {
            ADD_FAILURE() << "the player did not end";
            return -1;
        }
        return *code;
    }

public:
    // The first row, going down the column x, whose colour is nearer to
    // below than to above.
    static int EdgeDown(const Image& image, int x, int from, uint32_t above, uint32_t below)
    {
        auto distance = [](uint32_t a, uint32_t b) {
            int sum = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
            }
            return sum;
        };
        for (int y = from; y < image.height; ++y) {
            if (distance(image.at(x, y), below) < distance(image.at(x, y), above)) return y;
        }
        return -1;
    }

protected:
    // Waits until stdout holds text (the player wrote it).
    bool WaitForStdout(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Stdout().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string xvfb_;
    std::string xdotool_;
    std::string xwd_;
    std::unique_ptr<xtest::VirtualDisplay> display_;
    fs::path dir_;
    std::unique_ptr<xtest::Process> player_;
};

const char* const CreditLine = "Lanterna Show Player (C) 2026 Lanterna Works.";

TEST_F(WindowPlay, HeldSlideFillsTheWindowAtFourToThreeAndAKeyEndsTheShow)
{
    StartPlayer({"--window-size", "960x720"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    Image image = WaitForColour(window, 240, 90, Red, 2);
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 720);

    // Smooth scaling keeps flat areas flat: each region in its colour.
    EXPECT_PRED3(Near, image.at(240, 90), Red, 2);
    EXPECT_PRED3(Near, image.at(720, 90), Green, 2);
    EXPECT_PRED3(Near, image.at(240, 450), Blue, 2);
    EXPECT_PRED3(Near, image.at(720, 450), Violet, 2);
    // 4:3 fills a 4:3 window to its edges, and the band of 50 of 200 rows
    // ends a quarter of the way down: 180 of 720 (at square pixels the
    // picture would be 600 high, between bars).
    EXPECT_PRED3(Near, image.at(2, 2), Red, 2);
    EXPECT_PRED3(Near, image.at(957, 717), Violet, 2);
    int edge = EdgeDown(image, 240, 0, Red, Blue);
    EXPECT_GE(edge, 177);
    EXPECT_LE(edge, 183);

    Key(window, "space");
    // The player ends; its credit lines stay in the window until a key.
    ASSERT_TRUE(WaitForStdout(CreditLine)) << Stdout();
    Image credits = WaitForColour(window, 240, 450, Black, 0);
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(player_->running());
    credits = Screenshot(window);
    ASSERT_EQ(credits.width, 960);
    // Text: light pixels on black in the upper part of the screen, where
    // the credit lines are, and nothing of the slide.
    int light = 0;
    for (int y = 0; y < credits.height; ++y) {
        for (int x = 0; x < credits.width; ++x) {
            uint32_t c = credits.at(x, y);
            if (Near(c, Red, 40) || Near(c, Blue, 40) || Near(c, Green, 40))
                ADD_FAILURE() << "slide left at " << x << "," << y;
            if (((c >> 16) & 0xFF) > 128 && ((c >> 8) & 0xFF) > 128 && (c & 0xFF) > 128) ++light;
        }
    }
    EXPECT_GT(light, 500);
    ClosingKey(window, "space");
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(WindowPlay, IntegerScalingMakesFiveBySixBlocks)
{
    StartPlayer({"--integer", "--window-size", "1600x1200", "--no-hold"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    Image image = WaitForColour(window, 400, 150, Red, 0);
    ASSERT_EQ(image.width, 1600);
    ASSERT_EQ(image.height, 1200);
    // Pixel 159 of a row ends at window column 799, row 49 at window row
    // 299: exact, nothing blended.
    EXPECT_EQ(xtest::Hex(image.at(0, 0)), xtest::Hex(Red));
    EXPECT_EQ(xtest::Hex(image.at(799, 299)), xtest::Hex(Red));
    EXPECT_EQ(xtest::Hex(image.at(800, 299)), xtest::Hex(Green));
    EXPECT_EQ(xtest::Hex(image.at(799, 300)), xtest::Hex(Blue));
    EXPECT_EQ(xtest::Hex(image.at(800, 300)), xtest::Hex(Violet));
    EXPECT_EQ(xtest::Hex(image.at(1599, 1199)), xtest::Hex(Violet));

    Key(window, "Escape");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_NE(Stdout().find(CreditLine), std::string::npos) << Stdout();
}

TEST_F(WindowPlay, SquarePixelsLeaveBarsAboveAndBelow)
{
    StartPlayer({"--square-pixels", "--window-size", "960x720", "--no-hold"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    Image image = WaitForColour(window, 240, 100, Red, 2);
    // 960x600 in the middle of 960x720.
    EXPECT_EQ(xtest::Hex(image.at(240, 30)), xtest::Hex(Black));
    EXPECT_EQ(xtest::Hex(image.at(720, 700)), xtest::Hex(Black));
    EXPECT_PRED3(Near, image.at(720, 400), Violet, 2);
    int top = EdgeDown(image, 240, 0, Black, Red);
    int band = EdgeDown(image, 240, 100, Red, Blue);
    EXPECT_NEAR(top, 60, 2);
    EXPECT_NEAR(band, 210, 3);

    Key(window, "q");
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(WindowPlay, ClosingTheWindowEndsTheShowLikeAKey)
{
    StartPlayer({"--window-size", "640x480"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    WaitForColour(window, 160, 60, Red, 2);

    // What a window manager's close button sends: WM_DELETE_WINDOW.
    ASSERT_TRUE(xtest::AskToClose(display_->name(), window));

    EXPECT_EQ(ExitCode(), 0);
    EXPECT_NE(Stdout().find(CreditLine), std::string::npos) << Stdout();
}

// The window destroyed by another program, or the X server gone: the show
// ends as when its window is closed (the credit lines, the player's exit
// code) and one line says what happened, instead of Xlib ending the process.
struct Loss {
    const char* what;
    const char* message;
};

class WindowLoss : public WindowPlay, public ::testing::WithParamInterface<Loss> {
protected:
    void lose(const std::string& window)
    {
        if (std::string(GetParam().what) == "window destroyed") {
            ASSERT_EQ(Tool({xdotool_, "windowclose", window}).exitCode, 0);
        } else {
            display_.reset();
        }
    }
};

TEST_P(WindowLoss, EndsTheShowLikeAClose)
{
    StartPlayer({"--window-size", "640x480"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    WaitForColour(window, 160, 60, Red, 2);
    lose(window);

    EXPECT_EQ(ExitCode(), 0) << Stderr();
    EXPECT_NE(Stdout().find(CreditLine), std::string::npos) << Stdout();
    EXPECT_EQ(Stderr(), std::string("lanterna play: ") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowLoss,
    ::testing::Values(
        Loss{"window destroyed", "the window was destroyed by another program; the show ended as when it is closed"},
        Loss{"X server gone", "the connection to the X display broke; the show ended as when its window is closed"}),
    [](const auto& info) { return std::string(info.index == 0 ? "WindowDestroyed" : "XServerGone"); });

// Full screen on a display of 1920x1280 without a window manager: the
// picture 1707x1280 in the middle, black bars at the sides, nothing cut.
void ExpectLetterboxedFullScreen(const Image& screen)
{
    ASSERT_EQ(screen.width, 1920);
    ASSERT_EQ(screen.height, 1280);
    for (int y : {5, 640, 1275}) {
        EXPECT_EQ(xtest::Hex(screen.at(50, y)), xtest::Hex(Black)) << y;
        EXPECT_EQ(xtest::Hex(screen.at(1870, y)), xtest::Hex(Black)) << y;
    }
    // The corners of the picture are all there: the band's red and green
    // at the top, blue and violet at the bottom.
    EXPECT_PRED3(Near, screen.at(116, 4), Red, 2);
    EXPECT_PRED3(Near, screen.at(1804, 4), Green, 2);
    EXPECT_PRED3(Near, screen.at(116, 1276), Blue, 2);
    EXPECT_PRED3(Near, screen.at(1804, 1276), Violet, 2);
    // The band: 50 of 200 rows, 320 of 1280.
    int band = WindowPlay::EdgeDown(screen, 400, 0, Red, Blue);
    EXPECT_NEAR(band, 320, 3);
}

TEST_F(WindowPlay, AltEnterStaysWithTheWindowAndLetterboxesFullScreen)
{
    StartPlayer({"--window-size", "640x480", "--no-hold"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    WaitForColour(window, 160, 60, Red, 2);
    Key(window, "alt+Return");
    // Full screen, as the whole screen shows it.
    ExpectLetterboxedFullScreen(WaitForColour("root", 116, 4, Red, 2));
    // The player never sees it: after a good while the slide is still held.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(player_->running());
    EXPECT_EQ(Stdout().find(CreditLine), std::string::npos);

    // And back: the window of before, the picture whole in it.
    Key(window, "alt+Return");
    Image image;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        image = Screenshot(window);
        if (image.width == 640 && Near(image.at(637, 477), Violet, 2)) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_PRED3(Near, image.at(2, 2), Red, 2);
    EXPECT_PRED3(Near, image.at(637, 477), Violet, 2);

    Key(window, "Return");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_NE(Stdout().find(CreditLine), std::string::npos) << Stdout();
}

TEST_F(WindowPlay, FullScreenFromTheStartIsLetterboxedWithoutAWindowManager)
{
    StartPlayer({"--fullscreen", "--no-hold"});
    ExpectLetterboxedFullScreen(WaitForColour("root", 116, 4, Red, 2));
    // Found once it shows the picture: the window SDL made first may have
    // been made again for the renderer.
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    Image own = Screenshot(window);
    EXPECT_EQ(own.width, 1920);
    EXPECT_EQ(own.height, 1280);
    Key(window, "Escape");
    EXPECT_EQ(ExitCode(), 0);
}

// --integer on a desktop of 1920x1080: blocks of 4x5 (4 % taller than
// 4:3) in a window of 1280x1000, where nine tenths of the desktop would
// allow only 3x4 (11 % too tall).
TEST_F(WindowPlay, IntegerPicksTheBlocksNearestFourToThreeThatFitTheDesktop)
{
    display_ = std::make_unique<xtest::VirtualDisplay>(xvfb_, 1920, 1080);
    StartPlayer({"--integer", "--no-hold"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    Image image = WaitForColour(window, 300, 100, Red, 0);
    ASSERT_EQ(image.width, 1280);
    ASSERT_EQ(image.height, 1000);
    EXPECT_EQ(xtest::Hex(image.at(639, 249)), xtest::Hex(Red));
    EXPECT_EQ(xtest::Hex(image.at(640, 249)), xtest::Hex(Green));
    EXPECT_EQ(xtest::Hex(image.at(639, 250)), xtest::Hex(Blue));
    EXPECT_EQ(xtest::Hex(image.at(1279, 999)), xtest::Hex(Violet));
    Key(window, "Escape");
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(WindowPlay, TheHeldCreditsEndWithAClose)
{
    StartPlayer({"--window-size", "640x480"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    WaitForColour(window, 160, 60, Red, 2);
    Key(window, "Escape");
    ASSERT_TRUE(WaitForStdout(CreditLine)) << Stdout();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(player_->running());
    ASSERT_TRUE(xtest::AskToClose(display_->name(), window));
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(WindowPlay, CtrlBreakEndsThePlayerAsTheBiosGivesIt)
{
    StartPlayer({"--window-size", "640x480", "--no-hold"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    WaitForColour(window, 160, 60, Red, 2);
    Key(window, "ctrl+Pause");
    EXPECT_EQ(ExitCode(), 255);
    EXPECT_NE(Stdout().find("^C"), std::string::npos) << Stdout();
    EXPECT_EQ(Stdout().find(CreditLine), std::string::npos) << Stdout();
}

// No Xvfb needed: without a display the command says so and points to
// --headless.
TEST(WindowPlayWithoutDisplay, SaysSoInOneLineAndSuggestsHeadless)
{
    char pattern[] = "/tmp/lanterna-window-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    auto bytes = showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "PATTERN", {PatternSlide()});
    showwriter::WriteFileAtomically(dir / "PATTERN.EXE", bytes, true);
    int code = -1;
    {
        xtest::Process player({LANTERNA_COMMAND, "play", "PATTERN.EXE"},
                              {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, dir, dir / "stdout.txt",
                              dir / "stderr.txt");
        code = player.waitFor(30s).value_or(-1);
    }
    std::string err = ReadFile(dir / "stderr.txt");
    std::string out = ReadFile(dir / "stdout.txt");
    fs::remove_all(dir);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(out.empty()) << out;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find("display"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

}  // namespace
