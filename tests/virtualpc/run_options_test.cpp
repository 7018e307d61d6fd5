// The run options' parsers: key lists, the time of day, the choice of one pace.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "hostplayer/run_options.h"

namespace {

using hostplayer::ParseClock;
using hostplayer::ParseKeys;

// Feeds literal text to the parsers and compares the results with worked-out values, then hands
// speed settings to ApplySpeed and reads back the machine configuration. Input that cannot be used
// has to end in std::invalid_argument. The parser calls are independent of each other, while the
// speed test reuses one configuration from call to call.
TEST(RunOptions, KeyLists)
{
    // A time without a name stands for the space bar, 0x3920. Times become microseconds, so 1.5
    // gives 1,500,000.
    auto keys = ParseKeys("1.5,2=esc,3=x,4=f2,5=comma,6=ctrl-break");
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].at, 1'500'000u);
    EXPECT_EQ(keys[0].code, 0x3920);
    EXPECT_EQ(keys[1].code, 0x011B);
    EXPECT_EQ(keys[2].code, 0x2D78);
    EXPECT_EQ(keys[3].code, 0x3C00);
    EXPECT_EQ(keys[4].code & 0xFF, ',');
    EXPECT_EQ(keys[5].code, 0);
    EXPECT_TRUE(ParseKeys("").empty());
    // An empty list is valid, but an empty item inside a list is not.
    for (const char* bad : {"x", "1=", "1=nokey", "-1", "1,,2", "1=f11", "nan"}) {
        EXPECT_THROW(ParseKeys(bad), std::invalid_argument) << bad;
    }
}

TEST(RunOptions, Clock)
{
    EXPECT_EQ(ParseClock("00:00:00"), 0u);
    // Hundredths of a second since midnight: 86,399 * 100 + 99 = 8,639,999. A single decimal means
    // tenths, so .5 adds 50 where .04 adds 4.
    EXPECT_EQ(ParseClock("23:59:59.99"), 8639999u);
    EXPECT_EQ(ParseClock("8:00:00.5"), 2880050u);
    EXPECT_EQ(ParseClock("1:02:03.04"), 372304u);
    for (const char* bad : {"24:00:00", "12:60:00", "12:00", "noon", "12:00:00.123"}) {
        EXPECT_THROW(ParseClock(bad), std::invalid_argument) << bad;
    }
    // Which of the two messages: a malformed time, or one out of range.
    struct Case {
        const char* text;
        const char* message;
    };
    const char* form = "': expected HH:MM:SS or HH:MM:SS.cc";
    const char* range = "': time of day out of range";
    // 123:00:00 fails on its form, having three hour digits; 99:00:00 is well formed and fails on
    // its value.
    for (auto [text, message] :
         {Case{"123:00:00", form}, Case{"12:0:00", form}, Case{"12:00:00.", form}, Case{"12:00:00x", form},
          Case{" 12:00:00", form}, Case{"+1:00:00", form}, Case{"12:00:000", form}, Case{"", form},
          Case{"99:00:00", range}, Case{"23:59:60.5", range}}) {
        try {
            ParseClock(text);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), "bad clock '" + std::string(text) + message) << text;
        }
    }
}

TEST(RunOptions, SpeedOptionsChooseOnePace)
{
    vpc::MachineConfig config;
    hostplayer::ApplySpeed({}, config);
    EXPECT_EQ(config.speed.measure, vpc::CpuSpeed::Measure::Clocks386);
    EXPECT_EQ(config.speed.perMilli, 33000u);
    EXPECT_EQ(config.spinNanos, 0u);
    hostplayer::ApplySpeed({.dosboxCycles = 6250, .cpuMhz = {}, .spinNanos = 200}, config);
    EXPECT_EQ(config.speed.measure, vpc::CpuSpeed::Measure::DosBoxCycles);
    EXPECT_EQ(config.speed.perMilli, 6250u);
    EXPECT_EQ(config.spinNanos, 200u);
    // config still holds the DOSBox cycles set above, so the new pace has to replace the measure
    // too.
    hostplayer::ApplySpeed({.dosboxCycles = {}, .cpuMhz = 25, .spinNanos = {}}, config);
    EXPECT_EQ(config.speed.describe(), "a 25 MHz 386");
    EXPECT_THROW(hostplayer::ApplySpeed({.dosboxCycles = 6250, .cpuMhz = 25, .spinNanos = {}}, config),
                 std::invalid_argument);
}

}  // namespace
