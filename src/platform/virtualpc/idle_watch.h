// Idle waits: the two kinds of polling that the machine recognises and skips
// in whole steps, with exactly the virtual time they would have taken
// (docs/virtual-pc.md, "Waits cost no host time").  The devices report what
// the program does; this alone decides when the clock may jump.
//   statusPoll / statusRead   port 3DAh read: one straight after another is
//                             polling for a change of the retrace bit
//   keyTest / emptyKeyTest    int 16h AH=01h, and one that found no key
//   tickRead                  0040:006Ch..6Fh read: part of a key-and-clock wait
//   service                   anything else the program does: ends both waits
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_IDLE_WATCH_H
#define LANTERNA_PLATFORM_VIRTUALPC_IDLE_WATCH_H

#include <cstdint>
#include <optional>

#include "clock.h"

namespace vpc {

class IdleWatch {
public:
    explicit IdleWatch(Clock& clock) : clock_(clock) {}

    void service()
    {
        afterStatusRead_ = false;
        keyWait_ = false;
    }
    void tickRead() { afterStatusRead_ = false; }
    void keyTest() { afterStatusRead_ = false; }
    // After a key test that found no key; nextKey is when the next scheduled
    // key comes, if one will.
    void emptyKeyTest(std::optional<Micros> nextKey);
    // Which key-and-clock wait the program is in: a number of its own for
    // each, from its first empty key test until anything else than tick
    // reads and key tests comes; 0 outside one.  Such a wait writes neither
    // memory nor ports, so the screen stays as it is until it ends.
    uint64_t keyWaitNumber() const { return keyWait_ ? keyWaitNumber_ : 0; }
    // Before a read of the status port: when it follows a read of it with the
    // same retrace bit, the clock moves on to the bit's change.
    void statusPoll();
    // After it, with the retrace bit read.
    void statusRead(uint8_t retraceBit)
    {
        afterStatusRead_ = true;
        keyWait_ = false;
        lastRetraceBit_ = retraceBit;
    }

private:
    Clock& clock_;
    // the last service was a status read, which found lastRetraceBit_
    bool afterStatusRead_ = false;
    uint8_t lastRetraceBit_ = 0;
    // a key-and-clock wait: the last empty key test, with the tick count then,
    // was followed by nothing but tick reads
    bool keyWait_ = false;
    uint32_t keyWaitTick_ = 0;
    Micros keyWaitTestAt_ = 0;
    uint64_t keyWaitNumber_ = 0;
};

}  // namespace vpc

#endif
