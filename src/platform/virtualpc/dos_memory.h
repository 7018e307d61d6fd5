// DOS memory allocation (int 21h AH=48h) from the machine's conventional
// memory, less what DOS and the player's program block hold
// (docs/virtual-pc.md, "Memory").  Blocks are counted in whole paragraphs
// (16 bytes) and are never freed; a fresh block holds E5h throughout.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_DOS_MEMORY_H
#define LANTERNA_PLATFORM_VIRTUALPC_DOS_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "clock.h"
#include "idle_watch.h"
#include "machine_config.h"

namespace vpc {

class DosMemory {
public:
    DosMemory(Clock& clock, IdleWatch& idle, const ServiceCosts& costs, uint32_t memoryKiB);

    // A block of at least bytes bytes, or error 8 (insufficient memory).
    uint16_t allocate(uint16_t bytes, uint8_t** block);
    size_t allocatedBytes() const { return allocatedBytes_; }

private:
    Clock& clock_;
    IdleWatch& idle_;
    const ServiceCosts& costs_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t allocatedBytes_ = 0;  // in whole paragraphs
    size_t limit_ = 0;
};

}  // namespace vpc

#endif
