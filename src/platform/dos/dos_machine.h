// Small real-mode helpers shared by the DOS implementation of the platform
// interface: bytes and words in any segment, through FS.
//
// g++ has no far pointers in 16-bit code and assumes ES = DS everywhere, so
// the helpers load FS, which the compiler never uses.  Offsets are 16-bit
// addressing modes: the code never forms an offset beyond 64 KiB.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_DOS_DOS_MACHINE_H
#define LANTERNA_PLATFORM_DOS_DOS_MACHINE_H

#include <stdint.h>

namespace dos {

// The segment of the BIOS data area.
enum : uint16_t { BiosDataSegment = 0x0040 };

inline uint8_t ReadFarByte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0" : "=q"(value) : "r"(segment), "bSD"(offset) : "memory");
    return value;
}

inline void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value)
{
    __asm__ volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)" : : "r"(segment), "bSD"(offset), "q"(value) : "memory");
}

inline uint16_t ReadFarWord(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    __asm__ volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0" : "=r"(value) : "r"(segment), "bSD"(offset) : "memory");
    return value;
}

inline void WriteFarWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    __asm__ volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%w1)" : : "r"(segment), "bSD"(offset), "r"(value) : "memory");
}

// The PSP segment, saved by the start-up code.
extern "C" uint16_t LanternaPspSegment;

}  // namespace dos

#endif
