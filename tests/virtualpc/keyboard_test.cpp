// The keyboard alone: what its BIOS buffer holds after keys arrive (the
// 15-key limit, Ctrl-Break, the order of keys due at the same time), and
// the key read's cost, wait and event.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "machine_parts.h"
#include "platform/virtualpc/keyboard.h"

namespace {

using testsupport::MachineParts;

// The keyboard is a member of a type derived from MachineParts, so the clock, idle watch, trace
// and costs it is given are built before it and destroyed after it.
struct KeyboardOnParts : MachineParts {
    vpc::Keyboard keyboard{clock, idle, trace, costs, onKeyTest};

    // Every key in the buffer, oldest first, read out.
    std::vector<uint16_t> drain()
    {
        std::vector<uint16_t> keys;
        // The count is taken once, before the first read: a read of an empty buffer would wait for
        // the next scheduled key, or halt the machine if there is none.
        for (size_t n = keyboard.waiting(); n > 0; --n) keys.push_back(keyboard.read());
        return keys;
    }
};

TEST(KeyboardAlone, TheBufferHoldsWhatTheBiosWouldKeep)
{
    constexpr uint16_t A = 0x1E61, B = 0x3062, C = 0x2E63;
    struct Scheduled {
        vpc::Micros at;
        uint16_t code;
    };
    std::vector<Scheduled> twenty, fullThenBreak;
    std::vector<uint16_t> firstFifteen;
    // Twenty distinct codes due at the same time, so the result shows which were dropped: 0x1000
    // to 0x100E stay, 0x100F to 0x1013 are lost.
    for (uint16_t i = 0; i < 20; ++i) {
        twenty.push_back({10, static_cast<uint16_t>(0x1000 + i)});
        if (i < 15) firstFifteen.push_back(static_cast<uint16_t>(0x1000 + i));
    }
    fullThenBreak = twenty;
    fullThenBreak.push_back({20, vpc::KeyCtrlBreak});
    fullThenBreak.push_back({30, A});
    struct Case {
        const char* what;
        std::vector<Scheduled> keys;
        std::vector<uint16_t> buffer;  // at 100 us
    };
    const Case cases[] = {
        {"a full buffer loses the keys that come after", twenty, firstFifteen},
        {"Ctrl-Break empties even a full buffer, and keys come after it", fullThenBreak, {vpc::KeyCtrlBreak, A}},
        {"Ctrl-Break empties the buffer and stays in it as key 0",
         {{10, A}, {20, B}, {30, vpc::KeyCtrlBreak}},
         {vpc::KeyCtrlBreak}},
        {"keys due at the same time keep the order they were scheduled in", {{10, A}, {5, B}, {10, C}}, {B, A, C}},
        {"a key not yet due is not in the buffer", {{10, A}, {101, B}}, {A}},
    };
    for (const Case& c : cases) {
        KeyboardOnParts parts;
        for (const Scheduled& key : c.keys) parts.keyboard.schedule({key.at, key.code}, nullptr);
        // One move passes the due times up to 100 us together, so the order must come from the
        // keyboard and not from separate steps.
        parts.clock.advance(100);
        EXPECT_EQ(parts.drain(), c.buffer) << c.what;
    }
}

TEST(KeyboardAlone, AReadWaitsForTheNextKeyAndIsAnEvent)
{
    KeyboardOnParts parts;
    parts.keyboard.schedule({5'000, vpc::KeyEnter}, nullptr);
    EXPECT_FALSE(parts.keyboard.test());
    // A test that finds nothing still costs its time.
    EXPECT_EQ(parts.clock.now(), parts.costs.keyTest);
    EXPECT_EQ(parts.keyboard.read(), vpc::KeyEnter);
    // The wait ends on the key's due time itself, with no cost for the read added to it.
    EXPECT_EQ(parts.clock.now(), 5'000u);
    // The key test before the read emitted nothing; the one event is the read's.
    ASSERT_EQ(parts.events.size(), 1u);
    EXPECT_EQ(parts.events[0].kind, vpc::EventKind::Key);
    EXPECT_EQ(parts.events[0].code, vpc::KeyEnter);
    EXPECT_EQ(parts.events[0].at, 5'000u);
    EXPECT_THROW(parts.keyboard.read(), vpc::MachineHalt);  // no key will come
}

}  // namespace
