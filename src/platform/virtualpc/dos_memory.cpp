// DOS memory allocation; see dos_memory.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos_memory.h"

#include <cstring>

#include "platform/platform.h"

namespace vpc {

namespace {

constexpr size_t ParagraphBytes = 16;
// What fresh DOS memory holds here: a fixed pattern, so that nothing can
// rely on it being zero (it holds whatever was there before on DOS).
constexpr uint8_t FreshMemoryByte = 0xE5;

}  // namespace

DosMemory::DosMemory(Clock& clock, IdleWatch& idle, const ServiceCosts& costs, uint32_t memoryKiB)
    : clock_(clock), idle_(idle), costs_(costs)
{
    uint64_t reserved = (static_cast<uint64_t>(DosShareKiB) + ProgramBlockKiB) * 1024;
    uint64_t total = static_cast<uint64_t>(memoryKiB) * 1024;
    limit_ = total > reserved ? total - reserved : 0;
}

uint16_t DosMemory::allocate(uint16_t bytes, uint8_t** block)
{
    clock_.advance(costs_.allocate);
    idle_.service();
    size_t rounded = (static_cast<size_t>(bytes) + ParagraphBytes - 1) & ~(ParagraphBytes - 1);
    if (allocatedBytes_ + rounded > limit_) return DosInsufficientMemory;
    size_t size = bytes == 0 ? 1 : bytes;
    auto memory = std::make_unique<uint8_t[]>(size);
    std::memset(memory.get(), FreshMemoryByte, size);
    *block = memory.get();
    blocks_.push_back(std::move(memory));
    allocatedBytes_ += rounded;
    return DosOk;
}

}  // namespace vpc
