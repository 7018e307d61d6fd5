// Ends a looping show after whole cycles.  The player runs a show until a
// key ends it, so a show played with nobody at the keyboard would go on for
// ever; a CycleStop presses a space for the wait of the last slide of the
// last cycle, so that this wait ends by the key, the show ends there and the
// first slide does not come in again.
//
// When the space comes: the sequencer's wait tests the keyboard, then the
// clock, in every pass, and is over at the first pass whose clock test finds
// the slide's Duration reached.  A key that came with the tick that ends the
// wait could come between the two tests of that pass and be missed: the
// change to slide 1 would follow.  So the space comes KeyLead before that
// tick, which is worked out with the sequencer's own end test
// (DurationReached): a millisecond is far longer than a pass of the wait (a
// key test and two readings of the tick count, some 30 microseconds on the
// virtual PC) and far shorter than a tick.  When less than that is left of
// the wait, or nothing (a slide whose load outlasts its Duration), the
// space comes at once and the wait's first pass sees it.
//
// The run's events note it as cycles-done (with the cycles) when the space
// enters the keyboard buffer, which is when the wait finds it.  A show with
// an "X" slide ends itself within its first cycle and is left alone, as is
// a last slide whose wait would not end within a day.
//
// The player core's state tells the slide count, the durations and the
// show clock's start; so the stop works only on the machine that runs the
// player, while it runs (one player per process: virtual_pc.h).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_CYCLE_STOP_H
#define LANTERNA_HOSTPLAYER_CYCLE_STOP_H

#include <optional>

#include "hostplayer/period_watch.h"
#include "platform/virtualpc/virtual_pc.h"

namespace hostplayer {

class CycleStop {
public:
    // How long before the end of the last wait the space comes.
    static constexpr vpc::Micros KeyLead = 1000;

    // Stops the show on machine after cycles whole cycles (1 or more).
    CycleStop(vpc::VirtualPc& machine, int cycles);

    // Takes every event of the run, in order: call it from the machine's
    // onEvent.
    void see(const vpc::Event& event);

    // The space is scheduled, and when it comes.
    std::optional<vpc::Micros> keyAt() const { return keyAt_; }
    // The space has entered the keyboard buffer.
    bool done() const { return done_; }

private:
    std::optional<vpc::Micros> lastWaitEnd(int16_t slide) const;

    vpc::VirtualPc& machine_;
    int cycles_;
    PeriodWatch periods_;
    bool endsItself_ = false;
    std::optional<vpc::Micros> keyAt_;
    bool done_ = false;
};

}  // namespace hostplayer

#endif
