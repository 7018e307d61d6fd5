// Ending a looping show after whole cycles with a space pressed at the right
// time; see cycle_stop.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/cycle_stop.h"

#include <stdexcept>

#include "driver/sequencer.h"
#include "showfile/catalogue.h"

namespace hostplayer {

CycleStop::CycleStop(vpc::VirtualPc& machine, int cycles) : machine_(machine), cycles_(cycles)
{
    if (cycles < 1) throw std::invalid_argument("a cycle stop needs 1 or more cycles");
}

void CycleStop::see(const vpc::Event& event)
{
    int period = periods_.see(event);
    if (period == 0 || SlideCount < 1) return;
    if (period == 1) {
        // The catalogue is read by now.
        for (int16_t s = 1; s <= SlideCount; ++s) endsItself_ = endsItself_ || SlideHasOption(s, 'X');
    }
    if (endsItself_ || keyAt_ || period != cycles_ * SlideCount) return;
    std::optional<vpc::Micros> end = lastWaitEnd(SlideCount);
    if (!end) return;
    vpc::Micros now = machine_.now();
    keyAt_ = *end > now + KeyLead ? *end - KeyLead : now;
    machine_.scheduleKey(vpc::KeyEvent{*keyAt_, vpc::KeySpace}, [this] {
        done_ = true;
        vpc::Event done(vpc::EventKind::CyclesDone);
        done.cycles = cycles_;
        machine_.emit(std::move(done));
    });
}

// The time at which slide's wait, begun at ClockStart, is over: the start of
// the first tick whose count the sequencer's end test finds enough.  The
// count wraps at midnight, and with it the elapsed ticks (TicksBetween).
std::optional<vpc::Micros> CycleStop::lastWaitEnd(int16_t slide) const
{
    uint32_t start = ClockStart;
    uint32_t now = machine_.tickCount();
    for (uint32_t ahead = 0; ahead <= vpc::TicksPerDay; ++ahead) {
        uint32_t ticks = (now + ahead) % vpc::TicksPerDay;
        if (DurationReached(slide, TicksBetween(start, ticks))) return machine_.tickTime(ahead);
    }
    return std::nullopt;
}

}  // namespace hostplayer
