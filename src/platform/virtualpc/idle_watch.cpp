// Idle waits skipped in whole steps; see idle_watch.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "idle_watch.h"

#include <algorithm>

#include "platform/machine_facts.h"
#include "retrace.h"

namespace vpc {

// A program that tests for a key, finds none, reads the tick count and
// tests again, with nothing else between, is waiting for the tick or for a
// key: every such pass is the same as the one before until one of them
// changes.  The clock moves on by whole passes, to the last pass before the
// next tick or key, so a wait of seconds costs microseconds of host time
// and ends exactly where pass after pass would have ended it.
void IdleWatch::emptyKeyTest(std::optional<Micros> nextKey)
{
    uint32_t tick = clock_.tickCount();
    bool repeat = keyWait_ && tick == keyWaitTick_;
    Micros previous = keyWaitTestAt_;
    Micros now = clock_.now();
    if (!keyWait_) ++keyWaitNumber_;
    keyWait_ = true;
    keyWaitTick_ = tick;
    keyWaitTestAt_ = now;
    if (!repeat || now <= previous) return;
    Micros pass = now - previous;
    // The next change: the next tick, the next key, the end of the run.
    Micros next = clock_.tickTime(1);
    if (nextKey) next = std::min(next, *nextKey);
    if (auto limit = clock_.hardLimit()) next = std::min(next, *limit);
    if (next <= now) return;
    Micros passes = (next - now) / pass;
    if (passes < 2) return;
    clock_.advance((passes - 1) * pass);
    keyWaitTestAt_ = clock_.now();
}

// A program that reads the status again straight after reading it is
// polling for a change: the clock moves on to that change at once instead
// of through thousands of reads of the same value.
void IdleWatch::statusPoll()
{
    if (!afterStatusRead_) return;
    Micros now = clock_.now();
    uint8_t current = InRetrace(now) ? RetraceStatusBit : 0;
    if (current == lastRetraceBit_) clock_.advance(NextRetraceEdge(now) - now);
}

}  // namespace vpc
