// The window player: a show's player on the virtual PC with the machine's
// clock following wall time, its screen in a window.
//
// The virtual clock is paced, not replaced: the player runs exactly as it
// does headless, and after every move of the clock we sleep while virtual
// time is ahead of wall time (realtime::Pacer, whose host the window is), so the
// BIOS tick comes 18.2 times a second, the retrace 70 times, and the
// player's own work takes as long as on its processor (--cpu-mhz,
// --dosbox-cycles).  Waits the virtual PC skips through (a
// held slide, a retrace wait) become sleeps, so a held slide costs next to
// nothing.  At each retrace start the picture is shown if it changed since
// the one before (the machine's onFrame tells), whole: at most one frame a
// retrace, never a half-drawn one.  Keys pressed in the window are keys of
// the PC's keyboard from the moment they arrive; closing the window is a key
// too (Esc), after which the player finishes on the virtual clock alone,
// without the window.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_WINDOW_WINDOW_PLAYER_H
#define LANTERNA_WINDOW_WINDOW_PLAYER_H

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/virtualpc/virtual_pc.h"
#include "screen/layout.h"
#include "showfile/show_layout.h"

namespace window {

using screen::ScaleOptions;

struct WindowOptions {
    ScaleOptions scale;
    bool fullscreen = false;
    // At the player's end its last screen (the credit lines on the text
    // screen) stays in the window until a key or a close.
    bool hold = true;
    int width = 0;  // the window's first size; 0: from the display's size
    int height = 0;
    std::string title = "Lanterna";
};

// SDL could not give us a window (its own message included).
struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What is wrong when no display is named in the environment (neither
// DISPLAY nor WAYLAND_DISPLAY), or nothing.
std::optional<std::string> MissingDisplay();

// The code closing the window presses: Esc.
constexpr uint16_t CloseKeyCode = vpc::KeyEsc;

// Opens the window, runs the player with slotText as its root name slot on
// machine until it exits (and, with options.hold, keeps its last screen
// until a key or a close), and returns its exit code.  When the window or the
// X connection went away under it (the show then ends as when the window is
// closed), *lost says so in a sentence; else it is cleared.  Throws
// WindowError when the window cannot be made; vpc::MachineHalt passes
// through.
int PlayInWindow(vpc::VirtualPc& machine, const std::array<char, RootNameLength>& slotText,
                 const WindowOptions& options, std::string* lost = nullptr);

}  // namespace window

#endif
