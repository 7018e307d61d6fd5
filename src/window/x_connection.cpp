#include "window/x_connection.h"

#include <csetjmp>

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
