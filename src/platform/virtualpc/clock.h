// The clock and the timer: virtual time in microseconds since the start of
// the run, and the BIOS tick count that the timer (channel 0 of the 8253 at
// 1193182 Hz, divisor 65536: 18.2 Hz) keeps at 0040:006Ch, counted from the
// time of day at the start (docs/virtual-pc.md, "Clock").  The one place of
// the tick arithmetic:
//   tickCount   ticks since midnight, wrapping after 1800B0h as the BIOS does
//   tickTime    when the count will have moved on n ticks
//   timeOfDay   the time DOS derives from the count (int 21h AH=2Ch)
// Every move of the clock first takes the processor's own work since the
// last move (the core's byte accesses, counted in far_buffer.h, and what
// the services added to work(); cpu_speed.h), then is told to the clock's
// watchers in the order they were added: the frame watch (which the machine
// adds first), then the pacer of a real-time front end, if any.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_CLOCK_H
#define LANTERNA_PLATFORM_VIRTUALPC_CLOCK_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cpu_speed.h"
#include "events.h"

namespace vpc {

constexpr uint32_t TicksPerDay = 0x1800B0;  // the BIOS count wraps here
constexpr uint64_t PitHz = 1193182;         // the tick is PitHz / 65536

// Told of every move of the clock, with the times before and after it.
class ClockWatcher {
public:
    virtual void clockMoved(Micros from, Micros to) = 0;

protected:
    ~ClockWatcher() = default;
};

struct TimeOfDay {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t hundredths = 0;
};

class Clock {
public:
    // The time of day at the start in hundredths of a second after midnight;
    // a hard limit in virtual seconds (0 = none) after which advance halts;
    // the pace of the processor's work.
    Clock(uint32_t startTimeCentis, double hardLimitSeconds, CpuSpeed speed = {}, uint32_t spinNanos = 0);

    Micros now() const { return now_; }
    // Moves the clock on by the work waiting and micros; halts the program
    // beyond the hard limit.
    void advance(Micros micros);
    // Work of the processor that the next move takes.
    WorkMeter& work() { return work_; }
    // The part of now() that was the processor's own work.
    Micros workTime() const { return workTime_; }
    // Byte accesses made up to now are no work of this clock's (they were
    // made while another machine, or none, was current).
    void forgetAccesses();
    std::optional<Micros> hardLimit() const;

    uint32_t tickCount() const { return tickCountAt(now_); }
    uint32_t tickCountAt(Micros at) const;
    // The time at which the tick count will have moved on ticks times from
    // its value now (now itself for 0).
    Micros tickTime(uint32_t ticks) const;
    TimeOfDay timeOfDay() const;

    // Adds a watcher after those there are (at most MaxWatchers: the frame
    // watch and a pacer, and room for two more); removes one (nothing if it
    // is not there).
    static constexpr size_t MaxWatchers = 4;
    void watch(ClockWatcher* watcher);
    void unwatch(ClockWatcher* watcher);

private:
    uint64_t ticksSinceMidnight(Micros at) const;

    Micros now_ = 0;
    WorkMeter work_;
    Micros workTime_ = 0;
    uint64_t accessMark_ = 0;  // ByteAccesses when the clock last took them
    uint64_t startMicros_;     // time of day at the start
    double hardLimitSeconds_;
    ClockWatcher* watchers_[MaxWatchers] = {};
    size_t watcherCount_ = 0;
};

}  // namespace vpc

#endif
