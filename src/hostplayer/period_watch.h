// The display periods of a player's run, told by its events.  The display
// start-up (InitDisplay) writes the inter-application flag once; from then
// on every display period writes it once, at its start: after StartClock,
// before the next slide is loaded, with the slide fully on the screen.  This
// is the one place on the host that reads the flag writes so.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_PERIOD_WATCH_H
#define LANTERNA_HOSTPLAYER_PERIOD_WATCH_H

#include "platform/virtualpc/events.h"

namespace hostplayer {

class PeriodWatch {
public:
    // Takes the run's next event; returns the number of the display period
    // it starts (1 for the first slide's first period), or 0.
    int see(const vpc::Event& event);
    // The periods started so far.
    int periods() const { return periods_; }

private:
    bool startupWritten_ = false;
    int periods_ = 0;
};

// The slide (1-based) and the cycle (1-based) of display period period in a
// show of slideCount slides: the slides follow one another 1, 2, ...,
// slideCount, 1, 2, ...
int SlideOfPeriod(int period, int slideCount);
int CycleOfPeriod(int period, int slideCount);

}  // namespace hostplayer

#endif
