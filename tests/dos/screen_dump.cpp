// SCRDUMP: a DOS test tool, built with the player's toolchain.  Writes the
// text screen of page 0 to standard output, so that a DOSBox test can see
// what a program left on the screen:
//
//   the 25 rows of characters, trailing blanks removed, each with CR LF;
//   a line "-- attributes";
//   the 25 rows of attributes, two hexadecimal digits per cell.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/dos_machine.h"
#include "platform/platform.h"

namespace {

enum : uint8_t { ScreenRows = 25, ScreenColumns = 80 };

void WriteText(const char* text, uint16_t length) { DosWriteStdout(text, length); }

}  // namespace

void PlayerMain()
{
    const uint16_t segment = BiosDataRead(BiosVideoModeOffset) == MonoTextMode ? MonoTextSegment : TextSegment;
    char line[ScreenColumns * 2 + 2];
    for (uint8_t row = 0; row < ScreenRows; ++row) {
        uint16_t length = 0;
        for (uint8_t column = 0; column < ScreenColumns; ++column) {
            line[column] =
                static_cast<char>(dos::ReadFarByte(segment, static_cast<uint16_t>((row * ScreenColumns + column) * 2)));
            if (line[column] != ' ') length = static_cast<uint16_t>(column + 1);
        }
        line[length] = '\r';
        line[length + 1] = '\n';
        WriteText(line, static_cast<uint16_t>(length + 2));
    }
    WriteText("-- attributes\r\n", 15);
    static const char Digits[] = "0123456789ABCDEF";
    for (uint8_t row = 0; row < ScreenRows; ++row) {
        for (uint8_t column = 0; column < ScreenColumns; ++column) {
            uint8_t attribute =
                dos::ReadFarByte(segment, static_cast<uint16_t>((row * ScreenColumns + column) * 2 + 1));
            line[column * 2] = Digits[attribute >> 4];
            line[column * 2 + 1] = Digits[attribute & 15];
        }
        line[ScreenColumns * 2] = '\r';
        line[ScreenColumns * 2 + 1] = '\n';
        WriteText(line, ScreenColumns * 2 + 2);
    }
    DosExit(0);
}
