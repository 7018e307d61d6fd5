// The window's X connection when it breaks under us, instead of Xlib's
// handlers that end the process; see x_connection.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/x_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <csetjmp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace window {

namespace {

XLoss Lost = XLoss::Nothing;
XErrorHandler FormerErrorHandler = nullptr;
XIOErrorHandler FormerIoErrorHandler = nullptr;
bool Installed = false;

// Armed while a guarded call runs.
sigjmp_buf GuardJump;
volatile bool GuardArmed = false;

int OnXError(Display*, XErrorEvent* error)
{
    // Our window, its pixmaps or its graphics contexts are gone: nothing
    // drawn can reach the screen any more.
    switch (error->error_code) {
    case BadWindow:
    case BadDrawable:
    case BadPixmap:
    case BadGC:
    case BadMatch:
        if (Lost == XLoss::Nothing) Lost = XLoss::WindowGone;
        break;
    default: break;
    }
    return 0;
}

int OnXIoError(Display*)
{
    Lost = XLoss::ConnectionGone;
    if (GuardArmed) {
        GuardArmed = false;
        siglongjmp(GuardJump, 1);
    }
    // Outside a guarded call there is nowhere to go back to: Xlib ends the
    // process when this returns.
    return 0;
}

}  // namespace

void InstallXErrorHandlers()
{
    Lost = XLoss::Nothing;
    if (Installed) return;
    FormerErrorHandler = XSetErrorHandler(OnXError);
    FormerIoErrorHandler = XSetIOErrorHandler(OnXIoError);
    Installed = true;
}

void RemoveXErrorHandlers()
{
    if (!Installed) return;
    XSetErrorHandler(FormerErrorHandler);
    XSetIOErrorHandler(FormerIoErrorHandler);
    Installed = false;
}

XLoss XLost() { return Lost; }

bool MatchXWindowToSdl(SDL_Window* window, const SDL_Rect& windowed)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    ::Window xWindow = info.info.x11.window;

    // A window manager that follows the EWMH names itself on the root
    // window; then it is the one to size the window.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &items, &after, &data);
        if (data != nullptr) XFree(data);
        if (status == Success && items > 0) return false;
    }

    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_Rect bounds;
    if (full && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0) {
        x = bounds.x;
        y = bounds.y;
        w = bounds.w;
        h = bounds.h;
    } else if (windowed.w > 0 && windowed.h > 0) {
        x = windowed.x;
        y = windowed.y;
        w = windowed.w;
        h = windowed.h;
    } else {
        SDL_GetWindowPosition(window, &x, &y);
    }
    XWindowAttributes now;
    if (w <= 0 || h <= 0 || !XGetWindowAttributes(display, xWindow, &now)) return false;
    if (now.width == w && now.height == h && now.x == x && now.y == y) return false;
    XMoveResizeWindow(display, xWindow, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (full) XRaiseWindow(display, xWindow);
    XSync(display, False);
    return true;
}

bool Guarded(void (*call)(void*), void* data)
{
    if (Lost == XLoss::ConnectionGone) return false;
    if (sigsetjmp(GuardJump, 0) != 0) return false;
    GuardArmed = true;
    call(data);
    GuardArmed = false;
    return true;
}

}  // namespace window
