// The display periods of a player's run, told by its events; see period_watch.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/period_watch.h"

namespace hostplayer {

int PeriodWatch::see(const vpc::Event& event)
{
    if (event.kind != vpc::EventKind::Flag) return 0;
    if (!startupWritten_) {
        startupWritten_ = true;
        return 0;
    }
    return ++periods_;
}

int SlideOfPeriod(int period, int slideCount) { return (period - 1) % slideCount + 1; }

int CycleOfPeriod(int period, int slideCount) { return (period - 1) / slideCount + 1; }

}  // namespace hostplayer
