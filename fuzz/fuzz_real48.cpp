// fuzz_real48: the end test of a slide's wait, TicksReachDuration, on any
// tick count and any Real48 duration, against the same test done here with
// 128-bit integers.
//
// Input: 4 bytes of tick count (little-endian) and the 6 bytes of the
// duration.  A Real48 is M * 2^(E - 168) with M = 2^39 + F; with Mt and Et
// those of 18.2 (85 9A 99 99 99 11), ticks / 18.2 >= M * 2^(E - 168)
// <=> ticks * 2^(203 - E) >= M * Mt (Et = 133).  E = 0 (the value 0) and a
// set sign bit are reached at once.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "showfile/real48.h"

namespace {

using U128 = unsigned __int128;

uint64_t MantissaOf(const uint8_t* b)
{
    return (uint64_t{1} << 39) | uint64_t{b[1]} | uint64_t{b[2]} << 8 | uint64_t{b[3]} << 16 | uint64_t{b[4]} << 24 |
           uint64_t{static_cast<uint8_t>(b[5] & 0x7F)} << 32;
}

bool Reference(uint32_t ticks, const uint8_t* duration)
{
    static const uint8_t Rate[6] = {0x85, 0x9A, 0x99, 0x99, 0x99, 0x11};
    if (duration[0] == 0 || (duration[5] & 0x80) != 0) return true;
    U128 product = U128{MantissaOf(duration)} * MantissaOf(Rate);  // below 2^80
    int shift = 203 - duration[0];                                 // -52 .. 202
    if (shift <= 0) return false;                                  // product * 2^-shift >= 2^78 > any tick count
    if (ticks == 0) return false;
    if (shift >= 80) return true;  // ticks * 2^shift >= 2^80 > product
    return (U128{ticks} << shift) >= product;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10) return -1;
    uint32_t ticks = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    uint8_t duration[6];
    std::memcpy(duration, data + 4, 6);
    bool got = TicksReachDuration(ticks, FarBuffer{duration});
    if (got != Reference(ticks, duration)) {
        std::fprintf(stderr, "fuzz_real48: ticks %u, duration %02X %02X %02X %02X %02X %02X: %s\n", ticks, duration[0],
                     duration[1], duration[2], duration[3], duration[4], duration[5],
                     got ? "reached, but it is not" : "not reached, but it is");
        std::abort();
    }
    return 0;
}
