// KEYSTUFF: a DOS test tool, built with the player's toolchain.  Stores the
// keys given on its command line, as hexadecimal scan-and-character words
// (011B is Esc, 0000 is Ctrl-Break), in the BIOS keyboard buffer through
// int 16h AH=05h, so that the program run next finds them waiting.
// Exit code 0, or 1 when a word is not hexadecimal or the buffer is full.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/dos_machine.h"
#include "platform/platform.h"

namespace {

enum : uint16_t { CommandTailLength = 0x80, CommandTail = 0x81 };

int8_t HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int8_t>(c - 'a' + 10);
    return -1;
}

bool StoreKey(uint16_t key)
{
    uint8_t full;
    __asm__ volatile("int $0x16" : "=a"(full) : "a"(static_cast<uint16_t>(0x0500)), "c"(key) : "cc");
    return full == 0;
}

}  // namespace

void PlayerMain()
{
    const uint16_t psp = dos::LanternaPspSegment;
    uint8_t length = dos::ReadFarByte(psp, CommandTailLength);
    uint16_t key = 0;
    uint8_t digits = 0;
    for (uint8_t i = 0; i <= length; ++i) {
        uint8_t c = i < length ? dos::ReadFarByte(psp, static_cast<uint16_t>(CommandTail + i)) : ' ';
        if (c == ' ' || c == '\t' || c == '\r') {
            if (digits == 0) continue;
            if (digits != 4 || !StoreKey(key)) DosExit(1);
            key = 0;
            digits = 0;
            continue;
        }
        int8_t value = HexDigit(c);
        if (value < 0) DosExit(1);
        key = static_cast<uint16_t>(key << 4 | value);
        ++digits;
    }
    DosExit(0);
}
