// The BIOS data area, segment 0040h, as the player reads and writes it:
//   49h       the video mode (written by the mode set, bios_video.cpp)
//   6Ch-6Fh   the tick count, little-endian, from the clock; reading it is
//             part of a key-and-clock wait (idle_watch.h)
//   F0h       the inter-application byte: each write is a flag event
// Every other byte reads back what was written last, 0 at the start.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_BIOS_DATA_H
#define LANTERNA_PLATFORM_VIRTUALPC_BIOS_DATA_H

#include <array>
#include <cstdint>

#include "clock.h"
#include "idle_watch.h"
#include "machine_config.h"
#include "platform/platform.h"
#include "trace.h"

namespace vpc {

class BiosData {
public:
    BiosData(Clock& clock, IdleWatch& idle, Trace& trace, const ServiceCosts& costs)
        : clock_(clock), idle_(idle), trace_(trace), costs_(costs)
    {}

    // The services, each at the cost of a BIOS data access (offsets modulo 256).
    uint8_t read(uint16_t offset);
    void write(uint16_t offset, uint8_t value);
    // A stored byte, free and unseen (for tests).
    uint8_t peek(uint16_t offset) const { return bytes_[offset & 0xFF]; }
    // The mode set's note of the mode.
    void setVideoMode(uint8_t mode) { bytes_[BiosVideoModeOffset] = mode; }

private:
    Clock& clock_;
    IdleWatch& idle_;
    Trace& trace_;
    const ServiceCosts& costs_;
    std::array<uint8_t, 256> bytes_{};
};

}  // namespace vpc

#endif
