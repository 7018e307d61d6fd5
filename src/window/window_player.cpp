// The window player: a show's player on the virtual PC, its clock following
// wall time, its screen in an SDL window; see window_player.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/window_player.h"
#include "window/x_connection.h"

#include <SDL.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "hostplayer/host_player.h"
#include "realtime/pacer.h"
#include "screen/screen_image.h"
#include "window/key_map.h"

namespace window {

using screen::Layout;
using screen::LayoutFor;
using screen::ScreenImage;

namespace {

using realtime::WallMicros;

std::string SdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

// Set by SIGCONT: the process was stopped, and the show catches up.
volatile sig_atomic_t Continued = 0;
void NoteContinued(int) { Continued = 1; }

// The window as the pacer's host (realtime/pacer.h): wall time from the
// steady clock, sleeps in the window's event wait, presents through SDL.
class WindowPlayer {
public:
    WindowPlayer(vpc::VirtualPc& machine, const WindowOptions& options)
        : machine_(machine), options_(options), pacer_(*this)
    {}
    ~WindowPlayer() { close(); }

    void open();
    int run(const std::array<char, RootNameLength>& slotText);
    // After the player's end: its last screen (the credit lines) stays
    // until a key, a close or the window's loss.
    void holdScreen();

private:
    // The pacer's host (realtime::PacerHost).
    friend class realtime::Pacer<WindowPlayer>;
    WallMicros wallNow();
    void sleepUntil(WallMicros deadline);
    void present(vpc::Micros at, bool changed);
    void leftOut(vpc::Micros) {}
    void pollInput();
    bool wasAway();

    void handleEvent(const SDL_Event& event);
    void requestEnd();
    void noticeLoss();
    void toggleFullscreen();
    void showFrame(bool changed);
    void present();
    bool ensureTexture(SDL_Texture*& texture, int& haveW, int& haveH, int w, int h, int access, SDL_ScaleMode mode);
    void close();

    vpc::VirtualPc& machine_;
    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Rect windowed_{0, 0, 0, 0};  // the window's place out of full screen
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;
    int sourceW_ = 0, sourceH_ = 0;
    SDL_Texture* prescaled_ = nullptr;
    int prescaledW_ = 0, prescaledH_ = 0;
    int maxTextureW_ = 0, maxTextureH_ = 0;
    bool videoStarted_ = false;

    realtime::Pacer<WindowPlayer> pacer_;  // ending() once the window was closed: no more pacing or frames
    bool lost_ = false;                    // the window or the X connection went away under us
    bool hidden_ = false;                  // the window was hidden or minimised since the pacer last asked
    bool repaint_ = false;                 // after the run: the window needs the picture again
    ScreenImage image_;
};

void WindowPlayer::open()
{
    // Only the display the environment names: SDL would otherwise fall
    // back to drawing off screen, and the show would run unseen.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    bool haveWayland = wayland != nullptr && *wayland != 0;
    if (driver == nullptr || *driver == 0) SDL_SetHint(SDL_HINT_VIDEODRIVER, haveWayland ? "wayland,x11" : "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string where = haveWayland ? std::string("Wayland display ") + wayland
                                        : std::string("X display ") + (x11 != nullptr ? x11 : "");
        throw WindowError(SdlError("SDL could not open the " + where));
    }
    videoStarted_ = true;

    int w = options_.width;
    int h = options_.height;
    SDL_Rect desktop;
    if ((w <= 0 || h <= 0) && options_.scale.integer && SDL_GetDisplayUsableBounds(0, &desktop) == 0) {
        // Whole blocks as near 4:3 as the desktop allows, the window their
        // size (on 1920x1080: 4x5, where nine tenths would leave 3x4).
        IntegerWindowSize(desktop.w, desktop.h, options_.scale, &w, &h);
    } else if (w <= 0 || h <= 0) {
        // The largest whole multiple (up to 5) that fits nine tenths of the
        // desktop; 3 when the display does not say.
        int scale = 3;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            scale = 1;
            for (int s = 2; s <= 5; ++s) {
                int sw = 0, sh = 0;
                WindowSizeFor(s, options_.scale, &sw, &sh);
                if (sw * 10 <= usable.w * 9 && sh * 10 <= usable.h * 9) scale = s;
            }
        }
        WindowSizeFor(scale, options_.scale, &w, &h);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // From here on a window that goes away under us ends the show as a
    // close does (x_connection.h).
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (videoDriver != nullptr && std::string(videoDriver) == "x11") InstallXErrorHandlers();
    // Where the window goes back to from full screen.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0)
        windowed_ = {bounds.x + (bounds.w - w) / 2, bounds.y + (bounds.h - h) / 2, w, h};
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (window_ == nullptr) throw WindowError(SdlError("SDL could not open a window"));
    SDL_SetWindowMinimumSize(window_, 160, 100);
    if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);

    // No vertical sync: the frames come at the PC's 70 Hz, and waiting for
    // the host's refresh in between would hold the virtual clock back.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) throw WindowError(SdlError("SDL could not make a renderer for the window"));
    // Only now: a renderer of another kind than the window was made for
    // makes the window again.
    if (options_.fullscreen) MatchXWindowToSdl(window_, windowed_);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        maxTextureW_ = info.max_texture_width;
        maxTextureH_ = info.max_texture_height;
    }
    // Keys are read as keys, not as text.
    SDL_StopTextInput();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

void WindowPlayer::close()
{
    // A broken connection cannot be talked to, and a window destroyed under
    // us would only bring more errors about it (which SDL_Quit would pass to
    // Xlib's default handler, ending the process): what SDL holds is left to
    // the end of the process.
    if (XLost() != XLoss::Nothing) {
        window_ = nullptr;
        videoStarted_ = false;
        return;
    }
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    prescaled_ = source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoStarted_) SDL_Quit();
    videoStarted_ = false;
    RemoveXErrorHandlers();
}

int WindowPlayer::run(const std::array<char, RootNameLength>& slotText)
{
    machine_.onFrame = [this](const vpc::ScreenView&) { pacer_.screenChanged(); };
    pacer_.start(machine_.now());
    pacer_.requestRepaint();
    machine_.setPacer(&pacer_);
    struct sigaction continued {};
    struct sigaction previous {};
    continued.sa_handler = NoteContinued;
    sigemptyset(&continued.sa_mask);
    sigaction(SIGCONT, &continued, &previous);
    struct Unhook {
        vpc::VirtualPc& machine;
        struct sigaction previous;
        ~Unhook()
        {
            machine.setPacer(nullptr);
            machine.onFrame = nullptr;
            sigaction(SIGCONT, &previous, nullptr);
        }
    } unhook{machine_, previous};
    return hostplayer::RunPlayer(machine_, slotText);
}

WallMicros WindowPlayer::wallNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void WindowPlayer::sleepUntil(WallMicros deadline)
{
    WallMicros remaining = deadline - wallNow();
    if (remaining <= 0) return;
    if (remaining >= 2000) {
        // Sleep in the window's event wait, so a key or a repaint is seen
        // while a slide is held; the last fraction of a millisecond is a
        // plain sleep.
        int waitMs = static_cast<int>(remaining / 1000) - 1;
        Guarded([this, waitMs] {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, waitMs) != 0) handleEvent(event);
        });
        noticeLoss();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(remaining));
    }
}

void WindowPlayer::present(vpc::Micros, bool changed)
{
    Guarded([this, changed] { showFrame(changed); });
    noticeLoss();
}

void WindowPlayer::pollInput()
{
    Guarded([this] {
        SDL_Event event;
        while (!pacer_.ending() && SDL_PollEvent(&event) != 0) handleEvent(event);
    });
    noticeLoss();
}

bool WindowPlayer::wasAway()
{
    bool away = hidden_ || Continued != 0;
    hidden_ = false;
    Continued = 0;
    return away;
}

void WindowPlayer::noticeLoss()
{
    if (XLost() == XLoss::Nothing || lost_) return;
    // As when the window is closed, but without touching it again.
    lost_ = true;
    if (!pacer_.ending()) machine_.scheduleKey(vpc::KeyEvent{machine_.now(), CloseKeyCode});
    pacer_.requestEnd();
}

void WindowPlayer::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: requestEnd(); break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: requestEnd(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: pacer_.requestRepaint(); break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: hidden_ = true; break;
        default: break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: pacer_.requestRepaint(); break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (IsFullscreenToggle(key.sym, key.mod)) {
            if (event.key.repeat == 0) toggleFullscreen();
            break;
        }
        if (auto code = BiosKeyFor(key.sym, key.scancode, key.mod)) {
            machine_.scheduleKey(vpc::KeyEvent{machine_.now(), *code});
        }
        break;
    }
    default: break;
    }
}

void WindowPlayer::requestEnd()
{
    // As if Esc were pressed; the window goes at once and the player ends
    // on the virtual clock, without waiting for wall time.
    machine_.scheduleKey(vpc::KeyEvent{machine_.now(), CloseKeyCode});
    pacer_.requestEnd();
    if (window_ != nullptr && !lost_) SDL_HideWindow(window_);
}

void WindowPlayer::toggleFullscreen()
{
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    // The picture is laid out from the size the renderer draws to: without
    // a window manager the X window is made that size first.
    MatchXWindowToSdl(window_, windowed_);
    pacer_.requestRepaint();
    repaint_ = true;
}

void WindowPlayer::holdScreen()
{
    // Not after a close, a lost window, or when asked not to.
    if (pacer_.ending() || lost_ || !options_.hold || window_ == nullptr || XLost() != XLoss::Nothing) return;
    bool done = false;
    Guarded([this] {
        // Keys that came before the end are not the key that closes.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
        std::string title = options_.title + " (ended: a key closes the window)";
        SDL_SetWindowTitle(window_, title.c_str());
        showFrame(true);
    });
    while (!done && XLost() == XLoss::Nothing) {
        Guarded([this, &done] {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 250) != 0) {
                switch (event.type) {
                case SDL_QUIT: done = true; break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
                    repaint_ = true;
                    break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET: repaint_ = true; break;
                case SDL_KEYDOWN: {
                    const SDL_Keysym& key = event.key.keysym;
                    if (event.key.repeat != 0) break;
                    if (IsFullscreenToggle(key.sym, key.mod)) {
                        toggleFullscreen();
                    } else if (BiosKeyFor(key.sym, key.scancode, key.mod)) {
                        done = true;
                    }
                    break;
                }
                default: break;
                }
            }
            if (!done && repaint_) showFrame(false);
        });
    }
}

bool WindowPlayer::ensureTexture(SDL_Texture*& texture, int& haveW, int& haveH, int w, int h, int access,
                                 SDL_ScaleMode mode)
{
    if (texture != nullptr && haveW == w && haveH == h) return true;
    if (texture != nullptr) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, w, h);
    haveW = texture != nullptr ? w : 0;
    haveH = texture != nullptr ? h : 0;
    if (texture == nullptr) return false;
    SDL_SetTextureScaleMode(texture, mode);
    return true;
}

void WindowPlayer::showFrame(bool changed)
{
    if (changed || source_ == nullptr) {
        // At a retrace start the screen is the one onFrame last told of:
        // nothing changes while the clock moves.
        screen::RenderScreen(machine_.screen(), image_);
        if (!ensureTexture(source_, sourceW_, sourceH_, image_.width, image_.height, SDL_TEXTUREACCESS_STREAMING,
                           SDL_ScaleModeNearest)) {
            throw WindowError(SdlError("SDL could not make the picture's texture"));
        }
        SDL_UpdateTexture(source_, nullptr, image_.pixels.data(), image_.width * 4);
    }
    present();
    repaint_ = false;
}

void WindowPlayer::present()
{
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return;
    Layout layout = LayoutFor(outW, outH, image_.width, image_.height, options_.scale);
    SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};

    bool twoSteps = layout.smooth && (layout.prescaleX > 1 || layout.prescaleY > 1);
    if (twoSteps) {
        int pw = image_.width * layout.prescaleX;
        int ph = image_.height * layout.prescaleY;
        if (maxTextureW_ > 0 && (pw > maxTextureW_ || ph > maxTextureH_)) twoSteps = false;
        if (twoSteps &&
            ensureTexture(prescaled_, prescaledW_, prescaledH_, pw, ph, SDL_TEXTUREACCESS_TARGET,
                          SDL_ScaleModeLinear) &&
            SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
        } else {
            twoSteps = false;
        }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (twoSteps) {
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
    } else {
        // One step: exact blocks with integer scaling, else straight to the
        // window, smoothly.
        SDL_SetTextureScaleMode(source_, layout.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(renderer_, source_, nullptr, &dest);
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace

std::optional<std::string> MissingDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != 0;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
    return std::string("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

int PlayInWindow(vpc::VirtualPc& machine, const std::array<char, RootNameLength>& slotText,
                 const WindowOptions& options, std::string* lost)
{
    int code = 0;
    {
        WindowPlayer player(machine, options);
        player.open();
        code = player.run(slotText);
        player.holdScreen();
    }
    if (lost != nullptr) {
        switch (XLost()) {
        case XLoss::Nothing: lost->clear(); break;
        case XLoss::WindowGone:
            *lost = "the window was destroyed by another program; the show ended as when it is closed";
            break;
        case XLoss::ConnectionGone:
            *lost = "the connection to the X display broke; the show ended as when its window is closed";
            break;
        }
    }
    return code;
}

}  // namespace window
