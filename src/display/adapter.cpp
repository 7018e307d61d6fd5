// The VGA adapter: display types, the DAC, the retrace and the palettes the
// program keeps of it; and the start-up of the display.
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
const uint8_t DisplayModes[DisplayTypeCount] = {0x04, 0x0D, 0x10, 0x12, 0x13, 0x03};

enum : uint16_t {
    PictureSegment = 0xA000,
    TextSegment = 0xB800,
    RetraceBit = 0x08,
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
    if (type == DisplayPicture) ScreenPointer = VideoMemory(PictureSegment);
    if (type == DisplayText) ScreenPointer = VideoMemory(TextSegment);
    DisplayType = type;
    if (type == DisplayText) {
        RestoreStartupPalette();
        ConsoleClear();
    }
}

void WaitRetraceStart()
{
    while ((PortIn(InputStatusPort) & RetraceBit) != 0) {
    }
    while ((PortIn(InputStatusPort) & RetraceBit) == 0) {
    }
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
