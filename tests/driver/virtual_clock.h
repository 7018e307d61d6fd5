// The virtual PC's clock as the sequencer's tests reckon with it: trace
// times in whole microseconds, the moment the BIOS count reaches a tick, and
// the length of one pass of the sequencer's wait (docs/virtual-pc.md).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_DRIVER_VIRTUAL_CLOCK_H
#define LANTERNA_TESTS_DRIVER_VIRTUAL_CLOCK_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/virtualpc/virtual_pc.h"

namespace clocktest {

// A trace's "t", printed to the microsecond, as whole microseconds.
inline vpc::Micros Micros(double seconds) { return static_cast<vpc::Micros>(std::llround(seconds * 1e6)); }

// The virtual time at which the BIOS count (ticks since the start's
// midnight, not wrapped) reaches tick, for a machine whose day starts at
// startCentis: the first microsecond with tick * 65536 / PitHz seconds
// behind it.
inline vpc::Micros TickStarts(uint64_t tick, uint32_t startCentis = vpc::MachineConfig().startTimeCentis)
{
    uint64_t sinceMidnight = (tick * 65536ull * 1000000ull + vpc::PitHz - 1) / vpc::PitHz;
    return static_cast<vpc::Micros>(sinceMidnight - static_cast<uint64_t>(startCentis) * 10000ull);
}

// One pass of the wait: a key test and two reads of the count's four
// bytes (28 us at the default costs).
inline vpc::Micros WaitPass(const vpc::ServiceCosts& costs = {}) { return costs.keyTest + 8 * costs.biosDataAccess; }

// What follows the last pass of a wait before the next period's flag
// event when no transition runs: StartClock's read of the count and the
// flag's write (9 us).
inline vpc::Micros PeriodStartCost(const vpc::ServiceCosts& costs = {}) { return 9 * costs.biosDataAccess; }

// The end of the show after the pass that ends its last wait: the 500 ms
// pause with the slide still on the screen, then the mode set to text,
// traced when it is done.
inline vpc::Micros EndOfShow(const vpc::ServiceCosts& costs = {}) { return 500'000 + costs.modeSet; }

// Whether a wait ended at the first pass after the count reached its tick:
// the pass's last read came after that moment and no more than a pass
// later (a pass that sees the count change under it reads it a third time,
// so it may end 35 us after the change at the default costs, plus the
// processor's work in the pass, passWork).  end is the pass's end, without
// the processor's work after it.
inline ::testing::AssertionResult FirstPassAfter(vpc::Micros end, vpc::Micros tickStart, vpc::Micros passWork = 0,
                                                 const vpc::ServiceCosts& costs = {})
{
    if (end >= tickStart && end - tickStart < WaitPass(costs) + passWork + 8 * costs.biosDataAccess) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the wait ended at " << end << " us, " << end - tickStart
                                         << " us after the count reached its tick at " << tickStart << " us";
}

}  // namespace clocktest

#endif
