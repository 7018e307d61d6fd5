// The block group of the platform interface, and the random seed: block
// copy and fill between far buffers with the 16-bit string instructions.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

void CopyBlock(FarBuffer dest, FarBuffer source, uint16_t count)
{
    // Overlapping blocks are copied as memmove does: from the end down when
    // the destination lies above the source.
    uint32_t destLinear = (static_cast<uint32_t>(dest.Segment) << 4) + dest.Offset;
    uint32_t sourceLinear = (static_cast<uint32_t>(source.Segment) << 4) + source.Offset;
    uint8_t backward = destLinear > sourceLinear && destLinear < sourceLinear + count;
    uint16_t sourceOffset = source.Offset;
    uint16_t destOffset = dest.Offset;
    if (backward) {
        // Offset plus count stays within 64 KiB: blocks end inside their segment.
        sourceOffset = static_cast<uint16_t>(sourceOffset + count - 1);
        destOffset = static_cast<uint16_t>(destOffset + count - 1);
    }
    __asm__ volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w[destSegment], %%es\n\t"
        "movw %w[sourceSegment], %%ds\n\t"
        "testb %b[backward], %b[backward]\n\t"
        "jz 1f\n\t"
        "std\n"
        "1:\trep movsb\n\t"
        "cld\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(sourceOffset), "+D"(destOffset), "+c"(count)
        : [destSegment] "a"(dest.Segment), [sourceSegment] "d"(source.Segment), [backward] "b"(backward)
        : "memory", "cc");
}

void FillBlock(FarBuffer dest, uint16_t count, uint8_t value)
{
    uint16_t destOffset = dest.Offset;
    __asm__ volatile(
        "pushw %%es\n\t"
        "movw %w[destSegment], %%es\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(destOffset), "+c"(count)
        : [destSegment] "d"(dest.Segment), "a"(value)
        : "memory");
}

uint32_t RandomSeedSource()
{
    uint8_t hours, minutes, seconds, hundredths;
    DosGetTime(&hours, &minutes, &seconds, &hundredths);
    return static_cast<uint32_t>(hours) << 24 | static_cast<uint32_t>(minutes) << 16 |
           static_cast<uint32_t>(seconds) << 8 | hundredths;
}
