// The DOS group of the platform interface: int 21h.
//
// Every call keeps DS = ES = SS: a call that needs another DS (a read into
// a far buffer) sets it inside its own asm statement and restores it there.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

uint16_t DosOpen(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle)
{
    // DOS wants an ASCIIZ name; a zero byte in the name ends it, as for DOS.
    char path[256];
    uint16_t n = 0;
    while (n < length && name[n] != 0) {
        path[n] = name[n];
        ++n;
    }
    path[n] = 0;
    uint16_t result;
    bool failed;
    __asm__ volatile("int $0x21"
                     : "=a"(result), "=@ccc"(failed)
                     : "a"(static_cast<uint16_t>(0x3D00 | accessMode)), "d"(path)
                     : "memory");
    if (failed) return result;
    *handle = result;
    return DosOk;
}

uint16_t DosSeek(uint16_t handle, uint32_t position)
{
    uint16_t result;
    bool failed;
    __asm__ volatile("int $0x21"
                     : "=a"(result), "=@ccc"(failed)
                     : "a"(static_cast<uint16_t>(0x4200)), "b"(handle), "c"(static_cast<uint16_t>(position >> 16)),
                       "d"(static_cast<uint16_t>(position))
                     : "memory");
    return failed ? result : static_cast<uint16_t>(DosOk);
}

uint16_t DosRead(uint16_t handle, FarBuffer dest, uint16_t count, uint16_t* done)
{
    uint16_t result;
    bool failed;
    // DS:DX is the destination: DS changes for the call only.
    __asm__ volatile(
        "pushw %%ds\n\t"
        "movw %w[segment], %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "=a"(result), "=@ccc"(failed)
        : "a"(static_cast<uint16_t>(0x3F00)), "b"(handle), "c"(count), "d"(dest.Offset), [segment] "SD"(dest.Segment)
        : "memory");
    if (failed) {
        *done = 0;
        return result;
    }
    *done = result;
    return DosOk;
}

uint16_t DosClose(uint16_t handle)
{
    uint16_t result;
    bool failed;
    __asm__ volatile("int $0x21"
                     : "=a"(result), "=@ccc"(failed)
                     : "a"(static_cast<uint16_t>(0x3E00)), "b"(handle)
                     : "memory");
    return failed ? result : static_cast<uint16_t>(DosOk);
}

void DosGetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths)
{
    uint16_t hoursMinutes;
    uint16_t secondsHundredths;
    __asm__ volatile("int $0x21"
                     : "=c"(hoursMinutes), "=d"(secondsHundredths)
                     : "a"(static_cast<uint16_t>(0x2C00))
                     : "memory");
    *hours = static_cast<uint8_t>(hoursMinutes >> 8);
    *minutes = static_cast<uint8_t>(hoursMinutes);
    *seconds = static_cast<uint8_t>(secondsHundredths >> 8);
    *hundredths = static_cast<uint8_t>(secondsHundredths);
}

uint16_t DosAllocate(uint16_t bytes, FarBuffer* block)
{
    // Whole paragraphs; 65535 bytes round up to 1000h paragraphs.
    uint16_t paragraphs = static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15) >> 4);
    uint16_t result;
    bool failed;
    __asm__ volatile("int $0x21"
                     : "=a"(result), "=@ccc"(failed), "+b"(paragraphs)
                     : "a"(static_cast<uint16_t>(0x4800))
                     : "memory");
    if (failed) return result;
    block->Offset = 0;
    block->Segment = result;
    return DosOk;
}

void DosWriteStdout(const char* text, uint16_t length)
{
    uint16_t ignored;
    __asm__ volatile("int $0x21"
                     : "=a"(ignored)
                     : "a"(static_cast<uint16_t>(0x4000)), "b"(static_cast<uint16_t>(1)), "c"(length), "d"(text)
                     : "memory", "cc");
}

void DosExit(uint8_t code)
{
    __asm__ volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}
