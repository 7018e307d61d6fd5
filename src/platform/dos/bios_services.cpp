// The BIOS and VGA groups of the platform interface: int 10h mode set,
// int 16h keyboard, the BIOS data area, port I/O and video memory.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos_machine.h"
#include "platform/platform.h"

void BiosSetVideoMode(uint8_t mode)
{
    // Some BIOSes do not preserve BP, SI and DI across int 10h.
    __asm__ volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                     :
                     : "a"(static_cast<uint16_t>(mode))
                     : "memory", "cc", "si", "di", "bx", "cx", "dx");
}

uint8_t BiosDisplayCombination()
{
    uint16_t ax = 0x1A00;
    uint16_t bx = 0;
    __asm__ volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                     : "+a"(ax), "+b"(bx)
                     :
                     : "memory", "cc", "si", "di", "cx", "dx");
    if ((ax & 0xFF) != 0x1A) return DisplayCodeNone;
    return static_cast<uint8_t>(bx & 0xFF);
}

bool BiosKeyWaiting()
{
    bool waiting;
    uint16_t ignored;
    __asm__ volatile("int $0x16" : "=a"(ignored), "=@ccnz"(waiting) : "a"(static_cast<uint16_t>(0x0100)));
    return waiting;
}

uint16_t BiosReadKey()
{
    uint16_t key;
    __asm__ volatile("int $0x16" : "=a"(key) : "a"(static_cast<uint16_t>(0x0000)) : "cc");
    return key;
}

uint8_t BiosDataRead(uint16_t offset) { return dos::ReadFarByte(dos::BiosDataSegment, offset); }

void BiosDataWrite(uint16_t offset, uint8_t value) { dos::WriteFarByte(dos::BiosDataSegment, offset, value); }

uint8_t PortIn(uint16_t port)
{
    uint8_t value;
    __asm__ volatile("inb %w1, %0" : "=a"(value) : "d"(port));
    return value;
}

void PortOut(uint16_t port, uint8_t value) { __asm__ volatile("outb %0, %w1" : : "a"(value), "d"(port)); }

FarBuffer VideoMemory(uint16_t segment)
{
    FarBuffer buffer;
    buffer.Offset = 0;
    buffer.Segment = segment;
    return buffer;
}
