// The parts every device of the virtual PC is built on (a clock, the idle
// watch, the trace and its sinks, the costs), for tests that build one
// device alone instead of a whole machine.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_VIRTUALPC_MACHINE_PARTS_H
#define LANTERNA_TESTS_VIRTUALPC_MACHINE_PARTS_H

#include <functional>
#include <vector>

#include "platform/virtualpc/clock.h"
#include "platform/virtualpc/idle_watch.h"
#include "platform/virtualpc/machine_config.h"
#include "platform/virtualpc/trace.h"

namespace testsupport {

struct MachineParts {
    explicit MachineParts(uint32_t startTimeCentis = 0) : clock(startTimeCentis, 0)
    {
        onEvent = [this](const vpc::Event& event) { events.push_back(event); };
    }
    MachineParts(const MachineParts&) = delete;
    MachineParts& operator=(const MachineParts&) = delete;

    vpc::ServiceCosts costs;
    std::vector<vpc::Event> events;  // every event the device emits
    vpc::EventSink onEvent;
    vpc::LineSink onTrace;
    bool eventChecksums = true;
    std::function<void()> onKeyTest;
    vpc::Clock clock;
    vpc::IdleWatch idle{clock};
    vpc::Trace trace{clock, onEvent, onTrace, eventChecksums};
};

}  // namespace testsupport

#endif
