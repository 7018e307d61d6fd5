// The real-time pacer's rules; see pacer.h.
#include "realtime/pacer.h"

#include "platform/virtualpc/retrace.h"

namespace realtime {

void Pacer::start(vpc::Micros virtualNow)
{
    WallMicros now = host_.wallNow();
    origin_ = now - static_cast<WallMicros>(virtualNow);
    lastPresent_ = now;
    lastInput_ = now;
    frameDue_ = false;
    toldLate_ = false;
    away_ = false;
    catchingUp_ = false;
    ending_ = false;
}

void Pacer::clockMoved(vpc::Micros from, vpc::Micros to)
{
    if (ending_) return;
    // A move of the clock cannot change the screen while it lasts: the
    // machine told screenChanged of the first retrace start it passes, and
    // the picture is the same at every start of the move.  So a change is
    // presented at the first of them that is not late, and a repaint asked
    // for meanwhile at the next one.
    uint64_t frame = vpc::RetraceFrameAt(from) + 1;
    for (vpc::Micros start = vpc::RetraceStart(frame); start <= to && (frameDue_ || repaint_);
         start = vpc::RetraceStart(++frame)) {
        waitUntil(start, 0);
        if (ending_) return;
        WallMicros now = host_.wallNow();
        bool late = now - (origin_ + static_cast<WallMicros>(start)) > LateFrame;
        if (late && now - lastPresent_ <= MaxFrameAge) {
            if (frameDue_ && !toldLate_) host_.leftOut(start);
            toldLate_ = frameDue_;
            continue;
        }
        bool changed = frameDue_;
        frameDue_ = false;
        toldLate_ = false;
        repaint_ = false;
        host_.present(start, changed);
        lastPresent_ = host_.wallNow();
        if (ending_) return;
    }
    waitUntil(to, AheadSlack);
}

void Pacer::waitUntil(vpc::Micros at, WallMicros slack)
{
    WallMicros now = host_.wallNow();
    if (now - lastInput_ >= InputInterval) {
        // Computing without waiting: the host's turn, and its input.
        host_.sleepUntil(now);
        pollInput();
        if (ending_) return;
        now = host_.wallNow();
    }
    WallMicros deadline = origin_ + static_cast<WallMicros>(at);
    WallMicros behind = now - deadline;
    if (behind > BehindLimit) {
        if (away_) catchingUp_ = true;
        if (!catchingUp_) {
            // Skipped: the show carries on from where it is.
            origin_ += behind;
            deadline = now;
        }
    } else {
        catchingUp_ = false;
        away_ = false;
    }
    if (deadline - now <= slack) return;
    while (!ending_ && now < deadline) {
        host_.sleepUntil(deadline);
        pollInput();
        now = host_.wallNow();
    }
}

void Pacer::pollInput()
{
    host_.pollInput();
    if (host_.wasAway()) away_ = true;
    lastInput_ = host_.wallNow();
}

}  // namespace realtime
