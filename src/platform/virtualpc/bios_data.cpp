// The BIOS data area; see bios_data.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "bios_data.h"

#include <utility>

#include "platform/platform.h"

namespace vpc {

namespace {

constexpr uint16_t TickCountBytes = 4;

bool InTickCount(uint16_t offset)
{
    return offset >= BiosTickCountOffset && offset < BiosTickCountOffset + TickCountBytes;
}

}  // namespace

uint8_t BiosData::read(uint16_t offset)
{
    clock_.advance(costs_.biosDataAccess);
    offset &= 0xFF;
    if (InTickCount(offset)) {
        // Reading the tick count keeps a key-and-clock wait idle.
        idle_.tickRead();
        uint32_t ticks = clock_.tickCount();
        return static_cast<uint8_t>(ticks >> ((offset - BiosTickCountOffset) * 8));
    }
    idle_.service();
    return bytes_[offset];
}

void BiosData::write(uint16_t offset, uint8_t value)
{
    clock_.advance(costs_.biosDataAccess);
    idle_.service();
    offset &= 0xFF;
    bytes_[offset] = value;
    if (offset == InterAppFlagOffset) {
        Event event{EventKind::Flag};
        event.value = value;
        trace_.emit(std::move(event));
    }
}

}  // namespace vpc
