// The clock alone: the tick count and the time of day at exact virtual
// times, across the BIOS's day wrap and far beyond where a 64-bit product of
// microseconds and 1193182 Hz would overflow.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/virtualpc/clock.h"
#include "platform/virtualpc/machine_config.h"

namespace {

constexpr uint32_t LastCentiOfTheDay = (23u * 3600 + 59 * 60 + 59) * 100 + 99;  // 23:59:59.99
constexpr vpc::Micros TwoHundredDays = 200ull * 86400 * 1000000;

TEST(ClockAlone, TickCountAndNextTickAtExactTimes)
{
    struct Case {
        uint32_t startCentis;
        vpc::Micros at;
        uint32_t count;        // the tick count at at
        vpc::Micros nextTick;  // tickTime(1) at at
    };
    const Case cases[] = {
        // 18.2065 ticks a second from midnight: one tick is 54925.4 us.
        {0, 54'925, 0, 54'926},
        {0, 54'926, 1, 109'851},
        {0, 1'000'000, 18, 1'043'583},
        {0, 10'000'000, 182, 10'051'349},
        // The BIOS day of 1800B0h ticks is a tenth of a second short of 24
        // hours: at 23:59:59.99 the count has wrapped already.
        {LastCentiOfTheDay, 0, 2, 27'808},
        {LastCentiOfTheDay, 27'807, 2, 27'808},
        {LastCentiOfTheDay, 27'808, 3, 82'734},
        {LastCentiOfTheDay, 100'000, 4, 137'659},
        // 200 days on (a window kiosk): a 64-bit micros * 1193182 would have
        // overflowed after 179 days.
        {LastCentiOfTheDay, TwoHundredDays, 537, TwoHundredDays + 19'226},
        {LastCentiOfTheDay, TwoHundredDays + 19'226, 538, TwoHundredDays + 74'152},
        {0, TwoHundredDays, 535, TwoHundredDays + 46'344},
    };
    for (const Case& c : cases) {
        vpc::Clock clock(c.startCentis, 0);
        clock.advance(c.at);
        EXPECT_EQ(clock.tickCount(), c.count) << c.startCentis << " + " << c.at;
        EXPECT_EQ(clock.tickTime(1), c.nextTick) << c.startCentis << " + " << c.at;
        EXPECT_EQ(clock.tickCountAt(c.at), c.count);
    }
}

TEST(ClockAlone, TickTimeIsWhereTheCountMovesOn)
{
    // From midnight and from a second before it, where the count wraps.
    for (uint32_t startCentis : {0u, (23u * 3600 + 59 * 60 + 59) * 100}) {
        vpc::Clock clock(startCentis, 0);
        clock.advance(123'457);
        EXPECT_EQ(clock.tickTime(0), clock.now());
        uint32_t count = clock.tickCount();
        for (uint32_t ticks : {1u, 2u, 37u, 1000u}) {
            vpc::Micros at = clock.tickTime(ticks);
            EXPECT_EQ(clock.tickCountAt(at - 1), (count + ticks - 1) % vpc::TicksPerDay) << startCentis << " " << ticks;
            EXPECT_EQ(clock.tickCountAt(at), (count + ticks) % vpc::TicksPerDay) << startCentis << " " << ticks;
        }
    }
}

TEST(ClockAlone, TimeOfDayIsTheTickCountsAsDosDerivesIt)
{
    struct Case {
        uint32_t startCentis;
        vpc::Micros at;
        vpc::TimeOfDay time;
    };
    const Case cases[] = {
        // 824696 ticks: 12:34:56.75, a part of a tick before the start.
        {(12 * 3600 + 34 * 60 + 56) * 100 + 78, 0, {12, 34, 56, 75}},
        {0, 0, {0, 0, 0, 0}},
        {0, 54'926, {0, 0, 0, 5}},  // the first tick: 5.49 hundredths
        // Just past the wrap the time of day starts again from midnight.
        {LastCentiOfTheDay, 0, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        vpc::Clock clock(c.startCentis, 0);
        clock.advance(c.at);
        vpc::TimeOfDay time = clock.timeOfDay();
        EXPECT_EQ(time.hours, c.time.hours) << c.startCentis;
        EXPECT_EQ(time.minutes, c.time.minutes) << c.startCentis;
        EXPECT_EQ(time.seconds, c.time.seconds) << c.startCentis;
        EXPECT_EQ(time.hundredths, c.time.hundredths) << c.startCentis;
    }
}

TEST(ClockAlone, TheHardLimitHaltsTheMoveBeyondIt)
{
    vpc::Clock clock(0, 2.5);
    EXPECT_EQ(clock.hardLimit(), vpc::Micros{2'500'000});
    clock.advance(2'500'000);  // up to the limit itself
    EXPECT_THROW(clock.advance(1), vpc::MachineHalt);
    EXPECT_FALSE(vpc::Clock(0, 0).hardLimit());
}

// The halt names the limit as a user writes it, without trailing zeros.
TEST(ClockAlone, TheHardLimitsHaltNamesTheLimitPlainly)
{
    const struct {
        double seconds;
        const char* reason;
    } cases[] = {
        {172800, "virtual time limit of 172800 s reached"},
        {2.5, "virtual time limit of 2.5 s reached"},
        {255600.25, "virtual time limit of 255600.25 s reached"},
    };
    for (const auto& c : cases) {
        vpc::Clock clock(0, c.seconds);
        clock.advance(static_cast<vpc::Micros>(c.seconds * 1e6));
        try {
            clock.advance(1);
            ADD_FAILURE() << c.seconds << ": no halt";
        } catch (const vpc::MachineHalt& halt) {
            EXPECT_STREQ(halt.what(), c.reason);
        }
    }
}

}  // namespace
