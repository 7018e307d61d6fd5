// The trace's stamping and sinks, and its CRC-32; see trace.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace.h"

#include <array>

namespace vpc {

void Trace::emit(Event event)
{
    if (!active()) return;
    event.at = clock_.now();
    event.tick = clock_.tickCount();
    dispatch(event);
}

void Trace::dispatch(const Event& event)
{
    if (onEvent_) onEvent_(event);
    if (onTrace_) onTrace_(EventJson(event));
}

// The CRC-32 of zlib, PNG and Ethernet: polynomial EDB88320h (reflected),
// initial value and final XOR FFFFFFFFh, one table lookup a byte.
uint32_t Crc32(const uint8_t* data, size_t length)
{
    static const auto table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace vpc
