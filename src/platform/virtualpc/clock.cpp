// The clock and the timer's tick count; see clock.h and docs/virtual-pc.md.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "far_buffer.h"
#include "machine_config.h"

namespace vpc {

namespace {

constexpr uint64_t MicrosPerSecond = 1000000;
constexpr uint64_t CentisPerDay = 8640000;
// A tick is TickUnit / PitHz microseconds.
constexpr uint64_t TickUnit = 65536ull * MicrosPerSecond;

// floor(micros * PitHz / TickUnit) and ceil(ticks * TickUnit / PitHz) in
// 64 bits: the quotient's whole part first, so that no product exceeds
// about 2^57 whatever the time.
constexpr uint64_t TicksIn(uint64_t micros) { return micros / TickUnit * PitHz + micros % TickUnit * PitHz / TickUnit; }
constexpr uint64_t TicksBegin(uint64_t ticks)
{
    return ticks / PitHz * TickUnit + (ticks % PitHz * TickUnit + PitHz - 1) / PitHz;
}

}  // namespace

Clock::Clock(uint32_t startTimeCentis, double hardLimitSeconds, CpuSpeed speed, uint32_t spinNanos)
    : work_(speed, spinNanos), accessMark_(ByteAccesses),
      startMicros_(startTimeCentis % CentisPerDay * (MicrosPerSecond / 100)), hardLimitSeconds_(hardLimitSeconds)
{}

void Clock::forgetAccesses() { accessMark_ = ByteAccesses; }

void Clock::advance(Micros micros)
{
    // The processor's work since the last move comes first.
    work_.add(work::ByteAccess, ByteAccesses - accessMark_);
    accessMark_ = ByteAccesses;
    Micros work = work_.take();
    workTime_ += work;
    micros += work;
    if (micros == 0) return;
    Micros from = now_;
    now_ += micros;
    if (hardLimitSeconds_ > 0 && static_cast<double>(now_) > hardLimitSeconds_ * 1e6) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.10g", hardLimitSeconds_);
        Halt(std::string("virtual time limit of ") + seconds + " s reached");
    }
    // By index: a watcher may remove itself (a run that ends in it).
    for (size_t i = 0; i < watcherCount_; ++i) watchers_[i]->clockMoved(from, now_);
}

void Clock::watch(ClockWatcher* watcher)
{
    if (watcherCount_ == MaxWatchers) std::abort();  // a host that adds watchers without end
    watchers_[watcherCount_++] = watcher;
}

void Clock::unwatch(ClockWatcher* watcher)
{
    size_t kept = 0;
    for (size_t i = 0; i < watcherCount_; ++i) {
        if (watchers_[i] != watcher) watchers_[kept++] = watchers_[i];
    }
    watcherCount_ = kept;
}

std::optional<Micros> Clock::hardLimit() const
{
    if (hardLimitSeconds_ <= 0) return std::nullopt;
    return static_cast<Micros>(hardLimitSeconds_ * 1e6);
}

uint64_t Clock::ticksSinceMidnight(Micros at) const { return TicksIn(startMicros_ + at); }

uint32_t Clock::tickCountAt(Micros at) const
{
    // Ticks since the start's midnight, then the BIOS's wrap at 1800B0h.
    return static_cast<uint32_t>(ticksSinceMidnight(at) % TicksPerDay);
}

Micros Clock::tickTime(uint32_t ticks) const
{
    if (ticks == 0) return now_;
    Micros begin = TicksBegin(ticksSinceMidnight(now_) + ticks);
    return begin > startMicros_ ? begin - startMicros_ : 0;
}

TimeOfDay Clock::timeOfDay() const
{
    // DOS derives the time from the BIOS tick count.
    uint64_t centis = static_cast<uint64_t>(tickCount()) * 65536ull * 100ull / PitHz;
    TimeOfDay time;
    time.hours = static_cast<uint8_t>(centis / 360000 % 24);
    time.minutes = static_cast<uint8_t>(centis / 6000 % 60);
    time.seconds = static_cast<uint8_t>(centis / 100 % 60);
    time.hundredths = static_cast<uint8_t>(centis % 100);
    return time;
}

}  // namespace vpc
