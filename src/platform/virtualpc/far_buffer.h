// Buffers on the host: a plain pointer into the virtual PC's memory.  Every
// operation is an inline pointer access; a byte access also counts itself in
// ByteAccesses, which the machine turns into processor time (cpu_speed.h) at
// its next move of the clock.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_FAR_BUFFER_H
#define LANTERNA_PLATFORM_VIRTUALPC_FAR_BUFFER_H

#include <stdint.h>

namespace vpc {
// Every byte the core has read or written through a FarBuffer so far.
inline uint64_t ByteAccesses = 0;
}  // namespace vpc

struct FarBuffer {
    uint8_t* Base;
};

inline FarBuffer OffsetBuffer(FarBuffer buffer, uint16_t bytes) { return FarBuffer{buffer.Base + bytes}; }
inline uint8_t PeekByte(FarBuffer buffer, uint16_t offset)
{
    ++vpc::ByteAccesses;
    return buffer.Base[offset];
}
inline void PokeByte(FarBuffer buffer, uint16_t offset, uint8_t value)
{
    ++vpc::ByteAccesses;
    buffer.Base[offset] = value;
}
inline FarBuffer NearBuffer(void* data) { return FarBuffer{static_cast<uint8_t*>(data)}; }
inline uint16_t PeekWord(FarBuffer buffer, uint16_t offset)
{
    ++vpc::ByteAccesses;  // one instruction on DOS, as a byte is
    return static_cast<uint16_t>(buffer.Base[offset] | (buffer.Base[offset + 1] << 8));
}

#endif
