// The show's name: the RootNameSlot, the root name taken from it and ShowPath;
// see show_name.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/show_name.h"

#include "display/display.h"
#include "driver/settings.h"
#include "platform/runtime.h"
#include "showfile/catalogue.h"

// Kept in initialised data so that the authoring tool finds and fills it in
// the executable; nothing in the program may treat its text as constant.
__attribute__((used)) RootNameSlotImage RootNameSlot = {
    {'L', 'A', 'N', 'T', 'E', 'R', 'N', 'A', ':', 'R', 'O', 'O', 'T'},
    RootNameLength,
    {'Z', 'Z', 'Z', 'T', 'E', 'M', 'P', 'L', 'A', 'T', 'E'},
};

namespace {

// Code addresses reported by the fatal error report.
enum : uint16_t {
    SiteAllocateLoadBuffer = 0x0101,
    SiteAllocateFrameBuffer = 0x0102,
    SiteAllocateCatalogue = 0x0103,
    SiteCloseShowFile = 0x0110,
};

const char NotStandaloneLine[] = "This is NOT a standalone program.  Please run LANTERNA.";

}  // namespace

void InitShowName()
{
    // The slot's length byte says how many of its characters count; it is
    // 11 in every player, and never more than the slot holds.
    volatile const RootNameSlotImage* slot = &RootNameSlot;
    uint8_t length = slot->Length;
    if (length > RootNameLength) length = RootNameLength;
    for (uint8_t i = 0; i < length; ++i) ShowPath[i] = slot->Text[i];
    ShowPathLength = MakeShowFileName(ShowPath, length, ShowPathCapacity);

    LoadBuffer = GetMem(BufferSize, SiteAllocateLoadBuffer);
    FrameBuffer = GetMem(BufferSize, SiteAllocateFrameBuffer);
    // A first slide that cannot be read (or is cut short) leaves the Frame as
    // it was: black, as the screen after the mode set, not whatever the
    // fresh block held.
    FillBlock(FrameBuffer, FrameSize, 0);
    Catalogue = GetMem(CatalogueSize, SiteAllocateCatalogue);
    // The player starts on the text screen DOS left; no mode is set here.
    DisplayType = DisplayText;

    // The template's root name begins with ZZZ (and a shorter root name
    // leaves the dot of ".exe" among the first three).
    if (ShowPathLength >= 3 && ShowPath[0] == 'Z' && ShowPath[1] == 'Z' && ShowPath[2] == 'Z') {
        WriteLine(NotStandaloneLine, sizeof NotStandaloneLine - 1);
        DosExit(0);
    }
}

bool FileExists(const char* name, uint8_t length)
{
    RuntimeFile file;
    FileOpen(&file, name, length);
    if (TakeIoResult() != 0) return false;
    FileCloseChecked(&file, SiteCloseShowFile);
    return true;
}
