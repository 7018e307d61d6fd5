// RETRACE: a DOS test tool, built with the player's toolchain.  Waits for
// the start of the vertical retrace ten times, as every palette load does,
// and writes "waited N" to standard output after each wait, where N is the
// BIOS ticks it took.  On a VGA each wait takes at most 14.3 ms; on an
// adapter with nothing at 3DAh (Hercules) the wait gives up after its bound
// of a few ticks instead of hanging, so the tool always ends.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/display.h"
#include "platform/platform.h"

namespace {

void WriteText(const char* text, uint16_t length) { DosWriteStdout(text, length); }

}  // namespace

void PlayerMain()
{
    for (uint8_t i = 0; i < 10; ++i) {
        uint8_t before = BiosDataRead(BiosTickCountOffset);
        WaitRetraceStart();
        uint8_t ticks = static_cast<uint8_t>(BiosDataRead(BiosTickCountOffset) - before);
        char line[] = "waited 0\r\n";
        line[7] = static_cast<char>('0' + (ticks > 9 ? 9 : ticks));
        WriteText(line, sizeof line - 1);
    }
    DosExit(0);
}
