// The player's entry point: start-up, the show and shutdown; see startup.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/startup.h"

#include "display/display.h"
#include "driver/sequencer.h"
#include "driver/settings.h"
#include "driver/show_name.h"
#include "platform/runtime.h"
#include "showfile/catalogue.h"

namespace {

void WriteSetting(const SettingText& text) { WriteLine(text.Text, text.Length); }

// Writes prefix, a double quote, ShowPath, a double quote, a full stop and
// anything after that, as one line.
void WriteShowPathLine(const char* prefix, uint16_t prefixLength)
{
    char line[96];
    uint16_t n = 0;
    for (uint16_t i = 0; i < prefixLength; ++i) line[n++] = prefix[i];
    line[n++] = '"';
    for (uint8_t i = 0; i < ShowPathLength; ++i) line[n++] = ShowPath[i];
    line[n++] = '"';
    line[n++] = '.';
    WriteLine(line, n);
}

// The player needs mode 13h and the DAC: a VGA, or an MCGA, which has both.
// Anything else is told so on DOS standard output, which every adapter shows
// and which can be redirected, before the screen is touched.
const char NeedsVgaLine[] = "Lanterna needs a VGA display.\r\n";
enum : uint8_t { NoDisplayExitCode = 1 };

bool DisplayServesThePlayer()
{
    switch (BiosDisplayCombination()) {
    case DisplayCodeVgaMono:
    case DisplayCodeVgaColour:
    case DisplayCodeMcgaDigital:
    case DisplayCodeMcgaMono:
    case DisplayCodeMcgaColour: return true;
    default: return false;
    }
}

const char NotFoundPrefix[] = "Lanterna aborted.  Could not find root file ";
const char NoSlidesPrefix[] = "Lanterna aborted.  No slides in root file ";

}  // namespace

void PlayerMain()
{
    if (!DisplayServesThePlayer()) {
        DosWriteStdout(NeedsVgaLine, sizeof NeedsVgaLine - 1);
        DosExit(NoDisplayExitCode);
    }
    RuntimeStart();
    ConsoleStart();
    InitShowName();
    InitDisplay();
    WriteSetting(BannerLine);
    if (!FileExists(ShowPath, ShowPathLength)) {
        ConsoleClear();
        WriteShowPathLine(NotFoundPrefix, sizeof NotFoundPrefix - 1);
        DosExit(0);
    }
    LoadCatalogue();
    if (SlideCount == 0) {
        // Nothing in the file can be shown: a count byte of 0, or not one
        // record that could be read.  The read error, if any, is taken so
        // that the message appears.
        TakeIoResult();
        ConsoleClear();
        WriteShowPathLine(NoSlidesPrefix, sizeof NoSlidesPrefix - 1);
        DosExit(0);
    }
    RunShow();
    SetDisplayType(DisplayText);
    ConsoleClear();
    ConsoleSetTextColor(7);
    for (const SettingText& line : CreditLines) WriteSetting(line);
    WriteLine("", 0);
    DosExit(0);
}
