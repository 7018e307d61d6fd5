// The processor's own work between two services and the pace of the processor
// that runs it (DOSBox cycles, a 386 at a clock rate); see cpu_speed.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cpu_speed.h"

#include <cmath>
#include <cstdio>

namespace vpc {

// The command line checks the ranges; here a speed only has to be one (the
// browser build has no exceptions to refuse one with).
CpuSpeed CpuSpeed::I386(double megahertz)
{
    double kilohertz = megahertz * 1000;
    if (!(kilohertz >= 1)) kilohertz = 1;
    if (kilohertz > 4e9) kilohertz = 4e9;
    return CpuSpeed{Measure::Clocks386, static_cast<uint32_t>(std::lround(kilohertz))};
}

CpuSpeed CpuSpeed::DosBox(uint32_t cycles) { return CpuSpeed{Measure::DosBoxCycles, cycles > 0 ? cycles : 1}; }

std::string CpuSpeed::describe() const
{
    if (measure == Measure::DosBoxCycles) return "DOSBox cycles=fixed " + std::to_string(perMilli);
    char text[40];
    if (perMilli % 1000 == 0) {
        std::snprintf(text, sizeof text, "a %u MHz 386", perMilli / 1000);
    } else {
        std::snprintf(text, sizeof text, "a %.3g MHz 386", perMilli / 1000.0);
    }
    return text;
}

WorkMeter::WorkMeter(CpuSpeed speed, uint32_t spinNanos) : speed_(speed), spinNanos_(spinNanos) {}

// A unit of work lasts 1e6 / perMilli nanoseconds: pending_ counts
// nanoseconds times perMilli, so every addition is exact.
void WorkMeter::add(WorkCost cost, uint64_t times) { pending_ += times * speed_.units(cost) * 1000000ull; }

void WorkMeter::addSpinDelay(uint16_t passes)
{
    add(work::SpinCall);
    if (spinNanos_ != 0) {
        pending_ += static_cast<uint64_t>(passes) * spinNanos_ * speed_.perMilli;
    } else {
        add(work::SpinPass, passes);
    }
}

Micros WorkMeter::take()
{
    const uint64_t perMicro = static_cast<uint64_t>(speed_.perMilli) * 1000;
    Micros whole = pending_ / perMicro;
    pending_ %= perMicro;
    return whole;
}

}  // namespace vpc
