// The trace: the machine's events, stamped with the time and the tick count
// when they happen, handed to the machine's onEvent and, as lines of JSON
// (EventJson, events.h), to its onTrace; and the CRC-32 its checksums use.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_TRACE_H
#define LANTERNA_PLATFORM_VIRTUALPC_TRACE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "clock.h"
#include "events.h"

namespace vpc {

// The machine's sinks (VirtualPc's public members), each off while empty.
using EventSink = std::function<void(const Event&)>;
using LineSink = std::function<void(const std::string&)>;

class Trace {
public:
    Trace(const Clock& clock, const EventSink& onEvent, const LineSink& onTrace, const bool& eventChecksums)
        : clock_(clock), onEvent_(onEvent), onTrace_(onTrace), eventChecksums_(eventChecksums)
    {}

    // Whether anybody watches the events.
    bool active() const { return onEvent_ || onTrace_; }
    // Whether anybody looks at their checksums, which cost host time and
    // are computed only then (left 0 otherwise).
    bool checksums() const { return onTrace_ || (onEvent_ && eventChecksums_); }
    // The event stamped with the time and tick count now.
    void emit(Event event);
    // The event as it is stamped.
    void dispatch(const Event& event);

private:
    const Clock& clock_;
    const EventSink& onEvent_;
    const LineSink& onTrace_;
    const bool& eventChecksums_;
};

// CRC-32 as zlib computes it (its own table: the virtual PC needs no library).
uint32_t Crc32(const uint8_t* data, size_t length);

}  // namespace vpc

#endif
