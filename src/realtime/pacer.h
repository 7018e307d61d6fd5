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
//   - A move of the clock that presents nothing and ends within the slack of
//     the wall time last read needs no sleep, since wall time only grows; it
//     is taken without asking the host, up to UnreadVirtual of virtual time
//     or UnreadMoves moves after the last reading (a fade's palette writes
//     move the clock a microsecond at a time, and in the page each reading
//     is a call out of the program).  So a look at the input, or a skip when
//     behind, may come that much later than the rules above say.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_REALTIME_PACER_H
#define LANTERNA_REALTIME_PACER_H

#include <algorithm>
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
// Moves that present nothing are taken without reading the wall time while
// they end within the slack of the last reading, at most this much virtual
// time and this many moves after it.
constexpr vpc::Micros UnreadVirtual = 1000;
constexpr uint32_t UnreadMoves = 4096;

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
        WallMicros now = readWall();
        origin_ = now - static_cast<WallMicros>(virtualNow);
        lastPresent_ = now;
        lastInput_ = now;
        unreadUntil_ = virtualNow;
        unreadMoves_ = 0;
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
        uint64_t frame = vpc::RetraceFrameAt(from) + 1;
        bool presents = (frameDue_ || repaint_) && vpc::RetraceStart(frame) <= to;
        if (!presents && to <= unreadUntil_ && ++unreadMoves_ < UnreadMoves) return;
        // A move of the clock cannot change the screen while it lasts: the
        // machine told screenChanged of the first retrace start it passes,
        // and the picture is the same at every start of the move.  So a
        // change is presented at the first of them that is not late, and a
        // repaint asked for meanwhile at the next one.
        for (vpc::Micros start = vpc::RetraceStart(frame); start <= to && (frameDue_ || repaint_);
             start = vpc::RetraceStart(++frame)) {
            waitUntil(start, 0);
            if (ending_) return;
            WallMicros now = readWall();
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
            lastPresent_ = readWall();
            if (ending_) return;
        }
        waitUntil(to, AheadSlack);
        // Virtual times up to the wall time read last, plus the slack, are
        // not ahead by more than the slack now or later.
        vpc::Micros inStep = static_cast<vpc::Micros>(std::max<WallMicros>(lastWall_ - origin_ + AheadSlack, 0));
        unreadUntil_ = std::min(inStep, to + UnreadVirtual);
        unreadMoves_ = 0;
    }

private:
    // Sleeps until wall time reaches virtual time at, less slack; skips or
    // catches up when behind.
    void waitUntil(vpc::Micros at, WallMicros slack)
    {
        WallMicros now = readWall();
        if (now - lastInput_ >= InputInterval) {
            // Computing without waiting: the host's turn, and its input.
            host_.sleepUntil(now);
            pollInput();
            if (ending_) return;
            now = readWall();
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
            now = readWall();
        } while (!ending_ && deadline - now > AheadSlack);
    }

    void pollInput()
    {
        host_.pollInput();
        if (host_.wasAway()) away_ = true;
        lastInput_ = readWall();
    }

    WallMicros readWall()
    {
        lastWall_ = host_.wallNow();
        return lastWall_;
    }

    Host& host_;
    WallMicros origin_ = 0;        // wall time at virtual time 0
    WallMicros lastPresent_ = 0;   // wall time of the last present
    WallMicros lastInput_ = 0;     // wall time of the last input poll
    WallMicros lastWall_ = 0;      // the wall time read last
    vpc::Micros unreadUntil_ = 0;  // a move ending here or before needs no reading
    uint32_t unreadMoves_ = 0;     // moves taken without reading since the last one
    bool frameDue_ = false;        // a change not presented yet
    bool toldLate_ = false;        // that change was told to leftOut already
    bool repaint_ = false;         // the host asked for the picture again
    bool away_ = false;            // the host was away since it was last in step
    bool catchingUp_ = false;
    bool ending_ = false;
};

}  // namespace realtime

#endif
