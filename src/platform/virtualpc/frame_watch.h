// The one look at the screen per move of the clock: at the first retrace
// start a move passes, the screen (mode, displayed memory, DAC) is compared
// with the one last seen, and a change goes to onFrame and, in mode 13h, to
// the trace as a frame event for that retrace start.  In a key-and-clock
// wait (a held slide, idle_watch.h), which changes nothing on the screen,
// only the first move looks.  The trace, the window
// and the GIF recorder therefore see the same frames (docs/virtual-pc.md,
// "Watching a run").
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_FRAME_WATCH_H
#define LANTERNA_PLATFORM_VIRTUALPC_FRAME_WATCH_H

#include <cstdint>
#include <functional>
#include <vector>

#include "clock.h"
#include "events.h"
#include "idle_watch.h"
#include "trace.h"
#include "vga.h"

namespace vpc {

using FrameSink = std::function<void(const ScreenView& view)>;

class FrameWatch : public ClockWatcher {
public:
    FrameWatch(const Vga& vga, const Clock& clock, const IdleWatch& idle, Trace& trace, const FrameSink& onFrame)
        : vga_(vga), clock_(clock), idle_(idle), trace_(trace), onFrame_(onFrame)
    {}

    // The clock moved from from to to (Clock::advance).
    void clockMoved(Micros from, Micros to) override;
    // After a mode set: the next retrace start counts as a change.
    void forget() { haveFrame_ = false; }

private:
    const Vga& vga_;
    const Clock& clock_;
    const IdleWatch& idle_;
    Trace& trace_;
    const FrameSink& onFrame_;
    // the screen as the last onFrame saw it
    bool haveFrame_ = false;
    uint8_t lastMode_ = 0;
    std::vector<uint8_t> lastMemory_;
    DacTable lastDac_{};
    // the key-and-clock wait of the last look (IdleWatch::keyWaitNumber):
    // while it lasts the screen is as that look saw it
    uint64_t lookedInWait_ = 0;
};

}  // namespace vpc

#endif
