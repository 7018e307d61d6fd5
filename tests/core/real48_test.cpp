// The player core's Real48 durations: the first tick that reaches a duration,
// huge durations, and agreement with double arithmetic.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "showfile/real48.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Reached(uint32_t ticks, Bytes duration) { return TicksReachDuration(ticks, FarBuffer{duration.data()}); }

// The Real48 value as a double, which holds every Real48 exactly.
double Value(const Bytes& r)
{
    if (r[0] == 0) return 0;
    uint64_t fraction =
        r[1] | uint64_t(r[2]) << 8 | uint64_t(r[3]) << 16 | uint64_t(r[4]) << 24 | uint64_t(r[5] & 0x7F) << 32;
    double mantissa = 1 + std::ldexp(static_cast<double>(fraction), -39);
    return (r[5] & 0x80 ? -1 : 1) * std::ldexp(mantissa, r[0] - 129);
}

struct ReachCase {
    const char* name;
    Bytes duration;
    uint32_t firstTickReached;
};

void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }

class FirstTick : public ::testing::TestWithParam<ReachCase> {};

TEST_P(FirstTick, WaitEndsAtTheFirstTickThatReachesTheDuration)
{
    const ReachCase& c = GetParam();
    if (c.firstTickReached > 0) {
        EXPECT_FALSE(Reached(c.firstTickReached - 1, c.duration));
    }
    EXPECT_TRUE(Reached(c.firstTickReached, c.duration));
    EXPECT_TRUE(Reached(c.firstTickReached + 1, c.duration));
}

INSTANTIATE_TEST_SUITE_P(
    Durations, FirstTick,
    ::testing::Values(ReachCase{"two_seconds", {0x82, 0, 0, 0, 0, 0}, 37},
                      ReachCase{"one_and_a_half", {0x81, 0, 0, 0, 0, 0x40}, 28},
                      ReachCase{"one_second", {0x81, 0, 0, 0, 0, 0}, 19},
                      ReachCase{"half_second", {0x80, 0, 0, 0, 0, 0}, 10},
                      // 18.2 stored is a hair above 18.2, so 5 s takes 92 ticks.
                      ReachCase{"five_seconds", {0x83, 0, 0, 0, 0, 0x20}, 92}, ReachCase{"zero", {0, 0, 0, 0, 0, 0}, 0},
                      ReachCase{"zero_exponent_with_stray_bytes", {0x00, 0x12, 0x34, 0x56, 0x78, 0x7F}, 0},
                      ReachCase{"negative", {0x81, 0, 0, 0, 0, 0x80}, 0}, ReachCase{"tiny", {0x01, 0, 0, 0, 0, 0}, 1},
                      ReachCase{"one_hour", {0x8C, 0, 0, 0, 0, 0x61}, 65521}),
    [](const auto& info) { return info.param.name; });

TEST(Real48, HugeDurationsAreNeverReached)
{
    EXPECT_FALSE(Reached(0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_FALSE(Reached(0x80000000u, {0xA0, 0, 0, 0, 0, 0}));  // 2^31 s
}

// Against double arithmetic on values spread over the whole range: the two
// agree wherever the double quotient is not within rounding of the duration.
TEST(Real48, AgreesWithDoubleArithmetic)
{
    double perSecond = Value(Bytes(TicksPerSecond, TicksPerSecond + 6));
    EXPECT_NEAR(perSecond, 18.2, 1e-10);
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        Bytes duration = {static_cast<uint8_t>(120 + (state >> 24) % 30),
                          static_cast<uint8_t>(state),
                          static_cast<uint8_t>(state >> 8),
                          static_cast<uint8_t>(state >> 16),
                          static_cast<uint8_t>(state >> 3),
                          static_cast<uint8_t>((state >> 11) & 0x7F)};
        state = state * 1103515245u + 12345u;
        uint32_t ticks = state % 200000;
        double elapsed = ticks / perSecond;
        double limit = Value(duration);
        if (std::fabs(elapsed - limit) < 1e-9 * limit) continue;
        ASSERT_EQ(Reached(ticks, duration), elapsed >= limit) << ticks << " ticks, " << limit << " s";
    }
}

}  // namespace
