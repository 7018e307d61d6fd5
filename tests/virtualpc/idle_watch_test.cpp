// The idle watch with the devices that report to it: a wait polled pass
// after pass ends at exactly the virtual time it would have ended at, and
// anything else the program does between two polls ends the skipping.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "machine_parts.h"
#include "platform/platform.h"
#include "platform/virtualpc/bios_data.h"
#include "platform/virtualpc/keyboard.h"
#include "platform/virtualpc/retrace.h"
#include "platform/virtualpc/vga.h"

namespace {

using testsupport::MachineParts;

// Port 3DAh read after read: each read after the first moves the clock to
// the next change of the retrace bit, then costs its microsecond.
TEST(IdleWatch, StatusPollsMoveToTheNextEdgeOfTheRetrace)
{
    MachineParts parts;
    vpc::Vga vga(parts.clock, parts.idle, parts.trace, parts.costs);
    parts.clock.advance(100);
    const vpc::Micros frame1 = vpc::RetraceStart(1);  // 14285
    struct Read {
        vpc::Micros after;  // the time after the read
        uint8_t value;
    };
    const Read reads[] = {
        {101, 0x00},                              // the first read: no poll yet
        {frame1 + 1, 0x09},                       // to the retrace's start
        {frame1 + vpc::RetraceLength + 1, 0x00},  // to its end
        {vpc::RetraceStart(2) + 1, 0x09},
    };
    for (const Read& read : reads) {
        EXPECT_EQ(vga.in(InputStatusPort), read.value) << read.after;
        EXPECT_EQ(parts.clock.now(), read.after);
    }
    // Another port between two reads: no poll, each read costs its microsecond.
    vga.out(DacWriteIndexPort, 0);
    vpc::Micros before = parts.clock.now();
    vga.in(InputStatusPort);
    EXPECT_EQ(parts.clock.now(), before + 1);
}

// A key test, the four tick bytes, a key test ...: the clock jumps by whole
// passes, and the pass that first sees the new tick ends where it would
// have ended had every pass been run.
TEST(IdleWatch, AKeyAndClockWaitEndsWherePassAfterPassWouldEndIt)
{
    struct Case {
        const char* what;
        vpc::Micros keyAt;    // 0: no key
        bool serviceBetween;  // a DAC write in each pass
    };
    const Case cases[] = {
        {"until the tick", 0, false},
        {"until a key", 30'000, false},
        // The key comes exactly at a key test's end (20 + 1250 passes of
        // 24 us): that test finds it, so no test may be skipped onto it.
        {"until a key due at a key test", 30'020, false},
        {"with another service in each pass, pass by pass", 0, true},
    };
    for (const Case& c : cases) {
        MachineParts parts;
        vpc::Keyboard keyboard(parts.clock, parts.idle, parts.trace, parts.costs, parts.onKeyTest);
        vpc::BiosData bios(parts.clock, parts.idle, parts.trace, parts.costs);
        vpc::Vga vga(parts.clock, parts.idle, parts.trace, parts.costs);
        if (c.keyAt != 0) keyboard.schedule({c.keyAt, vpc::KeySpace}, nullptr);
        auto readTicks = [&] {
            uint32_t ticks = 0;
            for (uint16_t i = 0; i < 4; ++i)
                ticks |= static_cast<uint32_t>(bios.read(BiosTickCountOffset + i)) << (8 * i);
            return ticks;
        };
        // Pass after pass, as the clock would go without the watch: the
        // loop ends at the key test that finds the key, or after the tick
        // bytes of the pass whose first byte read sees the new tick.
        const vpc::Micros pass =
            parts.costs.keyTest + 4 * parts.costs.biosDataAccess + (c.serviceBetween ? parts.costs.portAccess : 0);
        vpc::Micros expected = 0;
        for (vpc::Micros testEnd = parts.costs.keyTest; expected == 0; testEnd += pass) {
            if (c.keyAt != 0 && testEnd >= c.keyAt) {
                expected = testEnd;
            } else if (parts.clock.tickCountAt(testEnd + parts.costs.biosDataAccess) != 0) {
                expected = testEnd + 4 * parts.costs.biosDataAccess;
            }
        }
        int passes = 0;
        while (!keyboard.test() && readTicks() == 0) {
            if (c.serviceBetween) vga.out(DacWriteIndexPort, 0);
            ++passes;
        }
        EXPECT_EQ(parts.clock.now(), expected) << c.what;
        if (!c.serviceBetween) {
            EXPECT_LT(passes, 10) << c.what;  // skipped, not run
        }
    }
}

}  // namespace
