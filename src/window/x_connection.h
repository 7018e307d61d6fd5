// The window's X connection when it breaks under us.  Xlib's default
// handlers end the process on the spot: a BadWindow error when something
// else destroys our window (xdotool windowclose, a crashing window manager),
// exit(1) when the X server goes away.  The player should instead end as
// when its window is closed: the player finishes on the virtual clock, its
// credit lines still go to stdout, and one line says what happened.
//
// InstallXErrorHandlers replaces both handlers for the life of the window.
// An error about one of our resources marks the window lost and lets the
// call go on.  A broken connection cannot be returned from, so every SDL
// call that may talk to the X server runs through Guarded: when the
// connection breaks inside it, control comes back out of Xlib to Guarded
// (a jump over C frames only), which reports it, and the window is never
// touched again.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_WINDOW_X_CONNECTION_H
#define LANTERNA_WINDOW_X_CONNECTION_H

struct SDL_Window;
struct SDL_Rect;

namespace window {

enum class XLoss {
    Nothing,
    WindowGone,      // an X error about the window: it was destroyed
    ConnectionGone,  // the connection to the X server broke
};

// Installs the handlers (when the video driver is X11; harmless otherwise)
// and forgets any earlier loss.
void InstallXErrorHandlers();
// Puts Xlib's former handlers back.
void RemoveXErrorHandlers();

// What has been lost so far.
XLoss XLost();

// Without a window manager nobody carries out SDL's requests to go full
// screen and back: SDL takes the window to have the new size while the X
// window keeps its old one, and a picture laid out for SDL's size is cut
// off.  When no window manager runs (none announces itself on the root
// window), this moves and resizes the X window as a window manager would:
// to the desktop in full screen, else to windowed (the window's place
// before it went full screen; SDL's idea when windowed.w is 0).  True when
// it did.  Nothing on other video drivers.
bool MatchXWindowToSdl(SDL_Window* window, const SDL_Rect& windowed);

// Runs call(data).  Returns false when the X connection broke during it.
bool Guarded(void (*call)(void*), void* data);

// Runs a callable through Guarded.
template <typename F>
bool Guarded(F&& f)
{
    return Guarded([](void* data) { (*static_cast<F*>(data))(); }, &f);
}

}  // namespace window

#endif
