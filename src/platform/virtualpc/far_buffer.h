// Buffers on the host: a plain pointer into the virtual PC's memory.  Every
// operation is an inline pointer access, so the core pays nothing for
// reaching its buffers through this type.
#ifndef LANTERNA_PLATFORM_VIRTUALPC_FAR_BUFFER_H
#define LANTERNA_PLATFORM_VIRTUALPC_FAR_BUFFER_H

#include <stdint.h>

struct FarBuffer {
    uint8_t* Base;
};

inline FarBuffer OffsetBuffer(FarBuffer buffer, uint16_t bytes) { return FarBuffer{buffer.Base + bytes}; }
inline uint8_t PeekByte(FarBuffer buffer, uint16_t offset) { return buffer.Base[offset]; }
inline void PokeByte(FarBuffer buffer, uint16_t offset, uint8_t value) { buffer.Base[offset] = value; }
inline FarBuffer NearBuffer(void* data) { return FarBuffer{static_cast<uint8_t*>(data)}; }
inline uint16_t PeekWord(FarBuffer buffer, uint16_t offset)
{
    return static_cast<uint16_t>(buffer.Base[offset] | (buffer.Base[offset + 1] << 8));
}

#endif
