// The changed-frame check at each retrace start; see frame_watch.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_watch.h"

#include <algorithm>

#include "retrace.h"

namespace vpc {

void FrameWatch::clockMoved(Micros from, Micros to)
{
    if (!trace_.active() && !onFrame_) return;
    // The first retrace start in (from, to]: memory cannot change during one
    // advance of the clock, so one look covers every start it passes.
    // A held slide: one look in its wait covers all of it.
    const uint64_t wait = idle_.keyWaitNumber();
    if (haveFrame_ && wait != 0 && wait == lookedInWait_) return;
    Micros start = RetraceStart(RetraceFrameAt(from) + 1);
    if (start > to) return;
    lookedInWait_ = wait;
    ScreenView view = vga_.view(start);
    if (haveFrame_ && lastMode_ == view.mode && lastDac_ == vga_.dac() &&
        std::equal(view.memory.begin(), view.memory.end(), lastMemory_.begin(), lastMemory_.end())) {
        return;
    }
    haveFrame_ = true;
    lastMode_ = view.mode;
    lastMemory_.assign(view.memory.begin(), view.memory.end());
    lastDac_ = vga_.dac();
    if (view.mode == PictureMode && trace_.active()) {
        // The event belongs to the retrace start, not to the end of the advance.
        Event event{EventKind::Frame};
        event.at = start;
        event.tick = clock_.tickCountAt(start);
        if (trace_.checksums()) {
            event.vramCrc = Crc32(view.memory.data(), view.memory.size());
            event.dacCrc = Crc32(vga_.dac().data(), vga_.dac().size());
        }
        trace_.dispatch(event);
    }
    if (onFrame_) onFrame_(view);
}

}  // namespace vpc
