// The one real-time pacer of the virtual PC's front ends (the SDL window, the
// web page): it keeps the machine's clock in step with wall time, decides at
// which retrace starts the screen is presented, and when the host looks at
// its input.  Pure C++: each front end is its host (PacerHost below: wall
// time, a sleep until a wall time, a present, an input poll) and sets its
// Pacer as the machine's pacer (VirtualPc::setPacer), which is told of every
// move of the clock.  A template over the host, so that the pacer calls it
// directly: the browser build instruments every call through a pointer for
// Asyncify, and a virtual host cost it in size.
//
// The rules, in microseconds of wall time (both front ends follow them, and
// tests/realtime checks them on a fake host):
//
//   - When the virtual clock is more than AheadSlack ahead of wall time, the
//     host sleeps until wall time has caught up (woken early, it sleeps
//     again while more than AheadSlack is left).  After each sleep, and at
//     least every InputInterval while the player computes without waiting
//     (then with a sleep of no length first: the page's turn), the host
//     looks at its input (keys, window events, a stop of the page).
//   - A change of the screen (screenChanged, from the machine's onFrame) is
//     presented at the first retrace start of a move at which it is not
//     late: a retrace start more than LateFrame behind wall time is left out
//     (leftOut), unless the picture shown is older than MaxFrameAge.  A
//     repaint (requestRepaint: the window exposed, resized) is presented at
//     the next retrace start the clock passes, also without a change.
//   - Falling behind by more than BehindLimit is handled by one policy, by
//     what the host says of the spell: while shown (a host too slow, or
//     stalled while visible) the show carries on from where it is (skip);
//     after the host was away (the page hidden, the process stopped:
//     wasAway) the show catches up to where wall time says it should be,
//     over as many moves of the clock as that takes, until it is within
//     BehindLimit again, leaving late frames out meanwhile.  The window and
//     the page follow this one policy; only what counts as away is the
//     host's to say (the page: hidden; the window: its process stopped and
//     continued, or the window hidden or minimised).
//   - After requestEnd (the window closed or lost) the pacer neither sleeps
//     nor presents: the player finishes on the virtual clock alone.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_REALTIME_PACER_H
#define LANTERNA_REALTIME_PACER_H

#include <concepts>
#include <cstdint>

#include "platform/virtualpc/clock.h"
#include "platform/virtualpc/retrace.h"

namespace realtime {

// Wall time of the host, in microseconds since any origin.
using WallMicros = int64_t;

// The virtual clock may run this far ahead of wall time before the host
// sleeps: the services move it by a microsecond or a few at a time, and
// sleeping for each of those would cost more than it waits.
constexpr WallMicros AheadSlack = 1000;
// Behind by more than this, the show skips (while shown) or catches up
// (after the host was away).
constexpr WallMicros BehindLimit = 100000;
// A retrace start this far behind wall time (one 70 Hz frame) is left out,
// so that a host too slow to show every frame keeps the effects' timing...
constexpr WallMicros LateFrame = 1000000 / 70;
// ...but the picture shown is never older than this.
constexpr WallMicros MaxFrameAge = 100000;
// While the player computes without waiting, the host looks at its input
// (and the page gets its turn) this often.
constexpr WallMicros InputInterval = 15000;

// What the pacer asks of its host.
template <typename H>
concept PacerHost = requires(H& host, WallMicros deadline, vpc::Micros at, bool changed)
{
    // Wall time now.
    {
        host.wallNow()
        } -> std::same_as<WallMicros>;
    // Sleeps until wall time reaches deadline; may come back early (input
    // arrived).  A deadline already passed asks only for the host's turn
    // (the page's event loop); a host that needs none returns at once.
    host.sleepUntil(deadline);
    // Shows the screen as it is now, as the frame of the retrace start at;
    // changed is false for a repaint of the picture shown last.
    host.present(at, changed);
    // A change of the screen was left out as late at the retrace start at.
    host.leftOut(at);
    // Looks at the input that came (keys go to the machine at now()); may
    // call requestRepaint or requestEnd.
    host.pollInput();
    // Whether the host was away (hidden, stopped) since the last call.
    {
        host.wasAway()
        } -> std::same_as<bool>;
};

template <typename Host>
class Pacer : public vpc::ClockWatcher {
public:
    explicit Pacer(Host& host) : host_(host) {}

    // Wall time now is virtual time virtualNow (the start of a run).
    void start(vpc::Micros virtualNow)
    {
        static_assert(PacerHost<Host>);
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
    // The screen changed at the first retrace start of the current move
    // (the machine's onFrame).
    void screenChanged()
    {
        frameDue_ = true;
        toldLate_ = false;
    }
    void requestRepaint() { repaint_ = true; }
    void requestEnd() { ending_ = true; }
    bool ending() const { return ending_; }
    bool catchingUp() const { return catchingUp_; }

    // The machine's clock moved from from to to.
    void clockMoved(vpc::Micros from, vpc::Micros to) override
    {
        if (ending_) return;
        // A move of the clock cannot change the screen while it lasts: the
        // machine told screenChanged of the first retrace start it passes,
        // and the picture is the same at every start of the move.  So a
        // change is presented at the first of them that is not late, and a
        // repaint asked for meanwhile at the next one.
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

private:
    // Sleeps until wall time reaches virtual time at, less slack; skips or
    // catches up when behind.
    void waitUntil(vpc::Micros at, WallMicros slack)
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
        // A host that comes back early (input, a timer of whole
        // milliseconds) sleeps again only while more than the slack is left.
        do {
            host_.sleepUntil(deadline);
            pollInput();
            now = host_.wallNow();
        } while (!ending_ && deadline - now > AheadSlack);
    }

    void pollInput()
    {
        host_.pollInput();
        if (host_.wasAway()) away_ = true;
        lastInput_ = host_.wallNow();
    }

    Host& host_;
    WallMicros origin_ = 0;       // wall time at virtual time 0
    WallMicros lastPresent_ = 0;  // wall time of the last present
    WallMicros lastInput_ = 0;    // wall time of the last input poll
    bool frameDue_ = false;       // a change not presented yet
    bool toldLate_ = false;       // that change was told to leftOut already
    bool repaint_ = false;        // the host asked for the picture again
    bool away_ = false;           // the host was away since it was last in step
    bool catchingUp_ = false;
    bool ending_ = false;
};

}  // namespace realtime

#endif
