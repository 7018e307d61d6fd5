// The timing of the 70 Hz display that the VGA's status port shows and every
// front-end paces itself by: frame n starts at n * 1e6 / 70 microseconds, and
// its vertical retrace is its first 64 microseconds (two of 449 lines).  The
// input status bits that show it: platform/machine_facts.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_RETRACE_H
#define LANTERNA_PLATFORM_VIRTUALPC_RETRACE_H

#include <cstdint>

#include "events.h"

namespace vpc {

constexpr uint32_t RetraceHz = 70;
constexpr Micros RetraceStart(uint64_t frame) { return frame * 1000000ull / RetraceHz; }
constexpr uint64_t RetraceFrameAt(Micros at) { return at * RetraceHz / 1000000ull; }
constexpr Micros RetraceLength = 64;

// Whether the retrace is on at a time, and the next time it goes on or off.
constexpr bool InRetrace(Micros at) { return at - RetraceStart(RetraceFrameAt(at)) < RetraceLength; }
constexpr Micros NextRetraceEdge(Micros at)
{
    uint64_t frame = RetraceFrameAt(at);
    Micros start = RetraceStart(frame);
    if (at - start < RetraceLength) return start + RetraceLength;  // the end of this retrace
    return RetraceStart(frame + 1);                                // the start of the next
}

}  // namespace vpc

#endif
