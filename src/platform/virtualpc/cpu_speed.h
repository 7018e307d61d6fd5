// The processor's own work: what the player's compiled loops cost between
// two services, and the pace of the processor that runs them.
//
// Each piece of work the virtual PC sees (a byte read or written through a
// FarBuffer, a call and a pass of SpinDelay, a block copy or fill) has two
// counts taken from the DOS player's compiled code (docs/virtual-pc.md
// gives the instructions they come from): the instructions it executes,
// which is what DOSBox's normal core counts as cycles (one an instruction,
// one an iteration of a REP string instruction), and its clocks on a 386
// from Intel's timing tables.  A speed says which count applies and how
// many of them go into a millisecond; a WorkMeter adds work up and hands it
// to the clock in whole microseconds, carrying the rest exactly.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_CPU_SPEED_H
#define LANTERNA_PLATFORM_VIRTUALPC_CPU_SPEED_H

#include <cstdint>
#include <string>

#include "events.h"

namespace vpc {

struct WorkCost {
    uint32_t instructions;  // DOSBox cycles
    uint32_t clocks;        // 386 clocks
};

namespace work {
// One byte read or written through a FarBuffer (PeekByte, PokeByte,
// PeekWord): half of a pixel copy, CopyPixel and the loop that calls it.
constexpr WorkCost ByteAccess{12, 42};
// A call of SpinDelay (the caller's two instructions, its own three) and
// one pass of its loop.
constexpr WorkCost SpinCall{5, 33};
constexpr WorkCost SpinPass{1, 13};
// CopyBlock (rep movsb) and FillBlock (rep stosb): the call, then a byte.
constexpr WorkCost CopyCall{58, 180};
constexpr WorkCost CopyByte{1, 4};
constexpr WorkCost FillCall{18, 70};
constexpr WorkCost FillByte{1, 5};
}  // namespace work

// How fast the processor does its work.
struct CpuSpeed {
    enum class Measure : uint8_t {
        Clocks386,     // a 386: perMilli is its clock in kHz
        DosBoxCycles,  // DOSBox cycles=fixed perMilli: instructions a millisecond
    };
    Measure measure = Measure::Clocks386;
    uint32_t perMilli = 33000;  // a 33 MHz 386

    // At least 1 kHz and one cycle a millisecond.
    static CpuSpeed I386(double megahertz);
    static CpuSpeed DosBox(uint32_t cycles);
    // The count of cost this speed goes by.
    uint32_t units(WorkCost cost) const { return measure == Measure::DosBoxCycles ? cost.instructions : cost.clocks; }
    // "a 33 MHz 386", "DOSBox cycles=fixed 6250".
    std::string describe() const;
};

// Work done since the clock last moved, as an exact fraction of a
// microsecond: the clock takes the whole microseconds and the rest waits
// for the next move.
class WorkMeter {
public:
    // spinNanos replaces the speed's pass of SpinDelay when not 0.
    explicit WorkMeter(CpuSpeed speed = {}, uint32_t spinNanos = 0);

    void add(WorkCost cost, uint64_t times = 1);
    // A SpinDelay of passes: its call and its passes.
    void addSpinDelay(uint16_t passes);
    // The whole microseconds of the work so far, taken out.
    Micros take();
    // The work waiting, in nanoseconds (rounded down).
    uint64_t pendingNanos() const { return pending_ / speed_.perMilli; }

private:
    CpuSpeed speed_;
    uint32_t spinNanos_;
    uint64_t pending_ = 0;  // nanoseconds times speed_.perMilli
};

}  // namespace vpc

#endif
