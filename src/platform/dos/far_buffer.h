// Buffers on real-mode DOS: a segment:offset far pointer.  Bytes are reached
// through FS with small inline-assembly helpers (g++ has no far-pointer type
// in 16-bit code, and it assumes ES = DS, so ES is left alone).  Offsets are
// kept below 64 KiB: a 386 in real mode faults on larger ones.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_DOS_FAR_BUFFER_H
#define LANTERNA_PLATFORM_DOS_FAR_BUFFER_H

#include <stdint.h>

struct FarBuffer {
    uint16_t Offset;
    uint16_t Segment;
};

inline FarBuffer OffsetBuffer(FarBuffer buffer, uint16_t bytes)
{
    // Fold whole paragraphs into the segment so that offsets stay small.
    uint32_t linear = static_cast<uint32_t>(buffer.Offset) + bytes;
    FarBuffer result;
    result.Segment = static_cast<uint16_t>(buffer.Segment + (linear >> 4));
    result.Offset = static_cast<uint16_t>(linear & 15u);
    return result;
}

// A module-level array lies in the data segment: DS and the array's offset
// in it (the low 16 bits of its address in this memory model).
inline FarBuffer NearBuffer(void* data)
{
    uint16_t segment;
    __asm__("movw %%ds, %0" : "=rm"(segment));
    FarBuffer result;
    result.Offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
    result.Segment = segment;
    return result;
}

// The address is a 16-bit sum in BX, SI or DI (16-bit addressing modes).
// A buffer's own Offset is below 16 (OffsetBuffer folds the rest into the
// segment) and no block is larger than 65000 bytes, so the sum never wraps.
inline uint8_t PeekByte(FarBuffer buffer, uint16_t offset)
{
    uint8_t value;
    uint16_t address = static_cast<uint16_t>(buffer.Offset + offset);
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
                     : "=q"(value)
                     : "r"(buffer.Segment), "bSD"(address)
                     : "memory");
    return value;
}

inline void PokeByte(FarBuffer buffer, uint16_t offset, uint8_t value)
{
    uint16_t address = static_cast<uint16_t>(buffer.Offset + offset);
    __asm__ volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)"
                     :
                     : "r"(buffer.Segment), "bSD"(address), "q"(value)
                     : "memory");
}

// Little-endian; one unaligned word access (the word lies inside the block).
inline uint16_t PeekWord(FarBuffer buffer, uint16_t offset)
{
    uint16_t value;
    uint16_t address = static_cast<uint16_t>(buffer.Offset + offset);
    __asm__ volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %w0"
                     : "=r"(value)
                     : "r"(buffer.Segment), "bSD"(address)
                     : "memory");
    return value;
}

#endif
