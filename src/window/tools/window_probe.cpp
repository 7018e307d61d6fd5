// Watches one row of a window on the X display, or the whole window, and
// reports each stretch of changes: when it began, how long it lasted, how
// many different pictures it went through, and the colour at the middle
// before and after.  scripts/bench-window.sh times fades and wipes with it,
// and scripts/bench-timing.sh every effect (with --whole), in our window and
// in DOSBox's alike.
//
//   lanterna_window_probe WINDOW SECONDS [--interval-ms N] [--settle-ms N] [--row FRACTION] [--whole 1]
//
// WINDOW is an X window id (decimal or 0x hex).  The row (or with --whole 1
// the whole window: an effect that changes pixels anywhere in the picture is
// seen from its first to its last change) is sampled every interval
// (default 2 ms); a stretch ends when it has stayed the same for settle
// (default 300 ms), and its length runs to the last change.
// Lines on stdout:
//   change start=S length=S pictures=N from=RRGGBB to=RRGGBB
//   samples=N mean-interval-ms=X
// SPDX-License-Identifier: GPL-3.0-or-later
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool XFailed = false;

int OnXError(Display*, XErrorEvent*)
{
    XFailed = true;
    return 0;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: lanterna_window_probe WINDOW SECONDS [--interval-ms N] [--settle-ms N] [--row F] [--whole 1]\n");
        return 2;
    }
    Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    double seconds = std::atof(argv[2]);
    double intervalMs = 2;
    double settleMs = 300;
    double rowFraction = 0.5;
    bool whole = false;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        double value = std::atof(argv[i + 1]);
        if (name == "--interval-ms") intervalMs = value;
        else if (name == "--settle-ms") settleMs = value;
        else if (name == "--row") rowFraction = value;
        else if (name == "--whole") whole = value != 0;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "lanterna_window_probe: cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(OnXError);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || XFailed) {
        std::fprintf(stderr, "lanterna_window_probe: no window %s\n", argv[1]);
        return 2;
    }
    int width = 0;
    int row = 0;
    int rows = 1;
    size_t middle = 0;
    // The part watched, from the window's size now: a program may resize its
    // window when it changes the video mode (DOSBox does).
    auto measure = [&] {
        width = attributes.width;
        row = static_cast<int>(attributes.height * rowFraction);
        if (row >= attributes.height) row = attributes.height - 1;
        rows = 1;
        if (whole) {
            row = 0;
            rows = attributes.height;
        }
        // The colour reported before and after a change: the middle of the
        // row, or of the window.
        middle = static_cast<size_t>(rows / 2) * static_cast<size_t>(width) + static_cast<size_t>(width / 2);
    };
    measure();

    // False when the window is gone; a sample taken while the window was
    // being resized is empty.
    auto sample = [&](std::vector<uint32_t>& out) {
        XFailed = false;
        XImage* image = XGetImage(display, window, 0, row, static_cast<unsigned>(width), static_cast<unsigned>(rows),
                                  AllPlanes, ZPixmap);
        if (image == nullptr || XFailed) {
            if (image != nullptr) XDestroyImage(image);
            out.clear();
            XFailed = false;
            if (XGetWindowAttributes(display, window, &attributes) == 0 || XFailed) return false;
            measure();
            return true;
        }
        out.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) {
                out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
            }
        }
        XDestroyImage(image);
        return true;
    };

    Clock::time_point begin = Clock::now();
    auto interval = std::chrono::microseconds(static_cast<long>(intervalMs * 1000));
    auto settle = std::chrono::microseconds(static_cast<long>(settleMs * 1000));
    std::vector<uint32_t> previous, current;
    bool inChange = false;
    Clock::time_point changeStart, lastChange;
    uint32_t fromColour = 0;
    long pictures = 0;
    long samples = 0;
    Clock::time_point next = begin;

    auto report = [&](const char* suffix) {
        std::printf("change start=%.4f length=%.4f pictures=%ld from=%06x to=%06x%s\n", Seconds(changeStart - begin),
                    Seconds(lastChange - changeStart), pictures, fromColour, previous[middle], suffix);
        std::fflush(stdout);
    };

    while (Seconds(Clock::now() - begin) < seconds) {
        if (!sample(current)) break;
        Clock::time_point now = Clock::now();
        ++samples;
        if (current.empty()) {
            // resized: nothing to compare this time
        } else if (previous.empty() || previous.size() != current.size()) {
            previous = current;
        } else if (current != previous) {
            if (!inChange) {
                inChange = true;
                changeStart = now;
                fromColour = previous[middle];
                pictures = 0;
            }
            ++pictures;
            lastChange = now;
            previous.swap(current);
        } else if (inChange && now - lastChange >= settle) {
            report("");
            inChange = false;
        }
        next += interval;
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    if (inChange && !previous.empty()) report(" unfinished");
    double span = Seconds(Clock::now() - begin);
    std::printf("samples=%ld mean-interval-ms=%.3f\n", samples, samples > 0 ? span * 1000 / samples : 0.0);
    XCloseDisplay(display);
    return 0;
}
