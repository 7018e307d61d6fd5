// The VGA adapter: display types, the DAC, the retrace and the palettes the
// program keeps of it; and the start-up of the display.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/display.h"

#include "platform/runtime.h"

uint8_t DisplayType;
FarBuffer ScreenPointer;
uint8_t PaletteMirror[PaletteSize];
uint8_t StartupPalette[PaletteSize];
uint16_t RowOrder[FrameHeight];
uint16_t ColumnOrder[FrameWidth];

namespace {

// BIOS modes of display types 0..5.
const uint8_t DisplayModes[DisplayTypeCount] = {CgaGraphicsMode, EgaLowMode,  EgaHighMode,
                                                VgaHighMode,     PictureMode, ColourTextMode};

enum : uint16_t {
    // A wait for a change of the retrace bit gives up once the BIOS tick
    // count has moved on this many times since its first look.  On a VGA
    // the retrace comes every 14.3 ms, so the bound never acts there; on a
    // card with nothing at 3DAh (it reads FFh) the wait ends instead of
    // hanging.  The clock is looked at only after every StatusPollsPerLook
    // reads of the status, so the polling itself is unchanged.
    RetraceWaitTicks = 2,
    StatusPollsPerLook = 256,
    // The DAC takes its 256 entries in two parts, each begun at a retrace
    // start: 129 entries, then the other 127.
    FirstPartBytes = 129 * 3,
    RowSwaps = 400,
    ColumnSwaps = 640,
};

// LoadPalette's own copy of its argument.
uint8_t PaletteStaging[PaletteSize];

void ShuffleOrder(uint16_t* order, uint16_t count, uint16_t swaps)
{
    for (uint16_t i = 0; i < count; ++i) order[i] = i;
    for (uint16_t i = 0; i < swaps; ++i) {
        uint16_t a = Random(count);
        uint16_t b = Random(count);
        uint16_t kept = order[a];
        order[a] = order[b];
        order[b] = kept;
    }
}

}  // namespace

FarBuffer PaletteMirrorBuffer() { return NearBuffer(PaletteMirror); }
FarBuffer StartupPaletteBuffer() { return NearBuffer(StartupPalette); }

void SetVideoMode(uint8_t mode) { BiosSetVideoMode(mode); }

void SetDisplayType(uint8_t type)
{
    if (type < DisplayTypeCount) SetVideoMode(DisplayModes[type]);
    if (type == DisplayPicture) ScreenPointer = VideoMemory(GraphicsSegment);
    if (type == DisplayText) ScreenPointer = VideoMemory(TextSegment);
    DisplayType = type;
    if (type == DisplayText) {
        RestoreStartupPalette();
        ConsoleClear();
    }
}

namespace {

// Polls the input status until its retrace bit is wanted (RetraceStatusBit or 0),
// within the bound above.
void WaitRetraceBit(uint8_t wanted)
{
    bool looked = false;
    uint8_t firstTick = 0;
    for (;;) {
        for (uint16_t i = 0; i < StatusPollsPerLook; ++i) {
            if ((PortIn(InputStatusPort) & RetraceStatusBit) == wanted) return;
        }
        uint8_t tick = BiosDataRead(BiosTickCountOffset);
        if (!looked) {
            looked = true;
            firstTick = tick;
        } else if (static_cast<uint8_t>(tick - firstTick) >= RetraceWaitTicks) {
            return;
        }
    }
}

}  // namespace

void WaitRetraceStart()
{
    WaitRetraceBit(0);
    WaitRetraceBit(RetraceStatusBit);
}

void WriteDac(FarBuffer palette)
{
    PortOut(DacWriteIndexPort, 0);
    WaitRetraceStart();
    for (uint16_t i = 0; i < FirstPartBytes; ++i) PortOut(DacDataPort, PeekByte(palette, i));
    WaitRetraceStart();
    for (uint16_t i = FirstPartBytes; i < PaletteSize; ++i) PortOut(DacDataPort, PeekByte(palette, i));
}

void ReadDac(FarBuffer dest)
{
    PortOut(DacReadIndexPort, 0);
    for (uint16_t i = 0; i < PaletteSize; ++i) PokeByte(dest, i, PortIn(DacDataPort));
}

void LoadPalette(FarBuffer palette)
{
    FarBuffer staging = NearBuffer(PaletteStaging);
    CopyBlock(staging, palette, PaletteSize);
    WriteDac(staging);
    CopyBlock(PaletteMirrorBuffer(), staging, PaletteSize);
}

void RestoreStartupPalette() { LoadPalette(StartupPaletteBuffer()); }

void InitDisplay()
{
    Randomize();
    ShuffleOrder(RowOrder, FrameHeight, RowSwaps);
    ShuffleOrder(ColumnOrder, FrameWidth, ColumnSwaps);
    ReadDac(StartupPaletteBuffer());
    BiosDataWrite(InterAppFlagOffset, 1);
}
