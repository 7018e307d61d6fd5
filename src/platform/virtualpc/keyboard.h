// The keyboard and the BIOS keyboard services (int 16h):
//   AH=00h  read a key: waits for the next scheduled key; halts the program
//           when none will ever come
//   AH=01h  key test
// Keys are scheduled at virtual times and enter the BIOS keyboard buffer
// (15 keys; a key that finds it full is lost) at the program's first look
// at the keyboard at or after their time.  Ctrl-Break empties the buffer
// and stores 0000h, as the BIOS does (docs/virtual-pc.md, "Keyboard").
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_KEYBOARD_H
#define LANTERNA_PLATFORM_VIRTUALPC_KEYBOARD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "clock.h"
#include "idle_watch.h"
#include "keys.h"
#include "machine_config.h"
#include "trace.h"

namespace vpc {

class Keyboard {
public:
    static constexpr size_t BufferSize = 15;

    // onKeyTest is told at every key test.
    Keyboard(Clock& clock, IdleWatch& idle, Trace& trace, const ServiceCosts& costs,
             const std::function<void()>& onKeyTest)
        : clock_(clock), idle_(idle), trace_(trace), costs_(costs), onKeyTest_(onKeyTest)
    {
        buffer_.reserve(BufferSize);
    }

    // onArrival is called when the key enters the buffer.
    void schedule(KeyEvent key, std::function<void()> onArrival);
    // Keys in the buffer now (the keys due enter it first).
    size_t waiting();
    bool test();
    uint16_t read();

private:
    void deliverDue();
    std::optional<Micros> nextKeyAt() const;

    struct ScheduledKey {
        KeyEvent key;
        std::function<void()> onArrival;
    };

    Clock& clock_;
    IdleWatch& idle_;
    Trace& trace_;
    const ServiceCosts& costs_;
    const std::function<void()>& onKeyTest_;
    std::vector<ScheduledKey> scheduled_;  // sorted by time
    size_t nextScheduled_ = 0;             // the first not yet delivered
    std::vector<uint16_t> buffer_;         // the BIOS buffer, oldest first
};

}  // namespace vpc

#endif
