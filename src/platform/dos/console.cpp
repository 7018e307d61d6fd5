// The console group of the platform interface: a CRT-style text console.
//
// Characters go straight into video memory at the cursor in the text
// attribute; the BIOS moves the cursor, scrolls and blanks.  Delays are a
// busy loop calibrated against the BIOS tick at ConsoleStart.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos_machine.h"
#include "platform/platform.h"

namespace {

enum : uint16_t {
    BiosColumnsOffset = 0x4A,      // word
    BiosCursorPage0Offset = 0x50,  // column, then row
    BiosLastRowOffset = 0x84,      // rows - 1 on EGA and VGA, else 0
    MillisecondsPerTick = 55,
};

uint8_t TextAttribute = 0x07;
uint16_t ConsoleSegment = TextSegment;
uint8_t Columns = TextColumns;
uint8_t Rows = TextRows;
uint32_t LoopsPerMillisecond = 1;
// Compared in the delay loop when no tick is to be watched: never changes.
uint8_t SteadyByte;

// int 10h with the given AX, BX, CX and DX; returns AX.
uint16_t VideoBios(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0)
{
    // Some BIOSes do not preserve BP, SI and DI across int 10h.
    __asm__ volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                     :
                     : "memory", "cc", "si", "di");
    return ax;
}

void SetCursor(uint8_t row, uint8_t column) { VideoBios(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | column)); }

// Scrolls the whole screen up by lines (0: blanks it) in the text attribute.
void ScrollUp(uint8_t lines)
{
    VideoBios(static_cast<uint16_t>(0x0600 | lines), static_cast<uint16_t>(TextAttribute << 8), 0,
              static_cast<uint16_t>((Rows - 1) << 8 | (Columns - 1)));
}

// Counts count down to below zero, or until the byte at segment:offset
// differs from value.  Returns what is left of count (all ones when it ran
// out).  The same loop serves calibration (watching the tick) and delays
// (watching SteadyByte), so both cost the same per pass.
uint32_t CountDown(uint32_t count, uint16_t segment, uint16_t offset, uint8_t value)
{
    __asm__ volatile(
        "movw %w[segment], %%fs\n"
        "1:\tsubl $1, %[count]\n\t"
        "jc 2f\n\t"
        "cmpb %%fs:(%w[offset]), %[value]\n\t"
        "je 1b\n"
        "2:"
        : [count] "+r"(count)
        : [segment] "r"(segment), [offset] "bSD"(offset), [value] "q"(value)
        : "cc", "memory");
    return count;
}

uint16_t DataSegment()
{
    uint16_t segment;
    __asm__("movw %%ds, %w0" : "=r"(segment));
    return segment;
}

void CalibrateDelay()
{
    // Start on a tick edge, then count passes until the next one.
    uint8_t tick = BiosDataRead(BiosTickCountOffset);
    while (BiosDataRead(BiosTickCountOffset) == tick) {
    }
    tick = BiosDataRead(BiosTickCountOffset);
    uint32_t left = CountDown(0xFFFFFFFFu, dos::BiosDataSegment, BiosTickCountOffset, tick);
    uint32_t loops = (0xFFFFFFFFu - left) / MillisecondsPerTick;
    LoopsPerMillisecond = loops == 0 ? 1 : loops;
}

struct Cursor {
    uint8_t Row;
    uint8_t Column;
};

// One character at the cursor, as a CRT unit writes it.
void PutCharacter(Cursor* cursor, uint8_t character)
{
    bool newLine = false;
    switch (character) {
    case 7:
        VideoBios(0x0E07, 0);  // the BIOS beeps
        return;
    case 8:
        if (cursor->Column > 0) --cursor->Column;
        return;
    case 13: cursor->Column = 0; return;
    case 10: newLine = true; break;
    default: {
        uint16_t cell = static_cast<uint16_t>((cursor->Row * Columns + cursor->Column) * TextCellBytes);
        dos::WriteFarWord(ConsoleSegment, cell, static_cast<uint16_t>(TextAttribute << 8 | character));
        if (++cursor->Column >= Columns) {
            cursor->Column = 0;
            newLine = true;
        }
        break;
    }
    }
    if (newLine) {
        if (cursor->Row + 1 >= Rows) {
            ScrollUp(1);
        } else {
            ++cursor->Row;
        }
    }
}

}  // namespace

void ConsoleStart()
{
    uint8_t mode = static_cast<uint8_t>(VideoBios(0x0F00, 0) & ModeNumberBits);
    if (mode > ColourTextMode && mode != MonoTextMode) {
        BiosSetVideoMode(ColourTextMode);
        mode = ColourTextMode;
    }
    ConsoleSegment = mode == MonoTextMode ? MonoTextSegment : TextSegment;
    Columns = BiosDataRead(BiosColumnsOffset);
    uint8_t lastRow = BiosDataRead(BiosLastRowOffset);
    Rows = static_cast<uint8_t>(lastRow == 0 ? +TextRows : lastRow + 1);
    // The character and attribute under the cursor on page 0.
    TextAttribute = static_cast<uint8_t>((VideoBios(0x0800, 0) >> 8) & 0x7F);
    CalibrateDelay();
}

void ConsoleWriteLine(const char* text, uint16_t length)
{
    Cursor cursor;
    cursor.Column = BiosDataRead(BiosCursorPage0Offset);
    cursor.Row = BiosDataRead(BiosCursorPage0Offset + 1);
    for (uint16_t i = 0; i < length; ++i) PutCharacter(&cursor, static_cast<uint8_t>(text[i]));
    PutCharacter(&cursor, 13);
    PutCharacter(&cursor, 10);
    SetCursor(cursor.Row, cursor.Column);
}

void ConsoleClear()
{
    ScrollUp(0);
    SetCursor(0, 0);
}

void ConsoleSetTextColor(uint8_t color)
{
    TextAttribute = static_cast<uint8_t>((TextAttribute & 0x70) | (color & 0x0F));
}

void ConsoleDelay(uint16_t milliseconds)
{
    uint16_t segment = DataSegment();
    uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&SteadyByte));
    for (; milliseconds > 0; --milliseconds) CountDown(LoopsPerMillisecond, segment, offset, SteadyByte);
}

void SpinDelay(uint16_t passes)
{
    // An empty counted loop; the asm keeps the compiler from dropping it.
    __asm__ volatile(
        "jcxz 2f\n"
        "1:\tloop 1b\n"
        "2:"
        : "+c"(passes)
        :
        : "cc");
}
