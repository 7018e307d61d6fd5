// The display: the VGA adapter (display types, the DAC, the retrace), the
// palette mirror and the start-up palette, the random reveal orders and the
// screen transitions between two 320x200 Frames.
//
// Everything here is freestanding: module-level state, fixed-size tables,
// buffers reached through FarBuffer only.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_DISPLAY_DISPLAY_H
#define LANTERNA_DISPLAY_DISPLAY_H

#include <stdint.h>

#include "display/effect_table.h"
#include "platform/platform.h"
#include "showfile/show_layout.h"

// ---- Display types -----------------------------------------------------------

// Display types and the BIOS modes they select.
enum : uint8_t {
    DisplayCga = 0,      // CgaGraphicsMode (04h)
    DisplayEgaLow = 1,   // EgaLowMode (0Dh)
    DisplayEgaHigh = 2,  // EgaHighMode (10h)
    DisplayVgaHigh = 3,  // VgaHighMode (12h)
    DisplayPicture = 4,  // PictureMode (13h), 320x200 in 256 colours: the slides
    DisplayText = 5,     // ColourTextMode (03h), 80x25 colour text
    DisplayTypeCount = 6,
};

// The current display type (any value 0..255 may be stored).
extern uint8_t DisplayType;
// Video memory of the current picture or text screen.
extern FarBuffer ScreenPointer;

// Selects display type type: types 0..5 set their BIOS mode (types 4 and 5
// also point ScreenPointer at their video memory), any other type sets no
// mode and keeps ScreenPointer.  DisplayType becomes type in every case.
// Type 5 then brings back the start-up palette and clears the text screen.
void SetDisplayType(uint8_t type);
// BIOS mode set (int 10h AH=00h).
void SetVideoMode(uint8_t mode);

// ---- The DAC and the palettes ------------------------------------------------

// The palette last loaded with LoadPalette, as the program sees it.
extern uint8_t PaletteMirror[PaletteSize];
// The DAC as InitDisplay found it.
extern uint8_t StartupPalette[PaletteSize];
FarBuffer PaletteMirrorBuffer();
FarBuffer StartupPaletteBuffer();

// Waits for the start of a vertical retrace: until the status bit reads 0,
// then until it reads 1.  No time-out.
void WaitRetraceStart();
// Writes all 256 colours (768 bytes, unmasked) from index 0: entries 0..128
// after one retrace start, entries 129..255 after the next.
void WriteDac(FarBuffer palette);
// Reads all 256 colours from index 0.
void ReadDac(FarBuffer dest);
// Writes palette to the DAC and keeps it in PaletteMirror; palette is read
// once, so PaletteMirrorBuffer() itself may be passed.
void LoadPalette(FarBuffer palette);
void RestoreStartupPalette();

// ---- Start-up -----------------------------------------------------------------

// Random reveal orders: permutations of the rows and of the columns, made
// once at start-up and only read afterwards.
extern uint16_t RowOrder[FrameHeight];
extern uint16_t ColumnOrder[FrameWidth];

// Seeds the generator, shuffles RowOrder and ColumnOrder, keeps the DAC in
// StartupPalette and sets the inter-application flag to 1.
void InitDisplay();

// ---- Transitions ----------------------------------------------------------------

// Transition effect numbers and names, and EffectCount: effect_table.h.

// Brings the Frame at source onto dest with the given effect.  Only in
// display type 4; otherwise, and for an unknown effect, it does nothing.
// Only offsets 0..63999 of source are read and of dest written.
void Transition(FarBuffer source, FarBuffer dest, uint16_t effect);

// The effects.  Each step copies, then waits; the wait follows the last
// step too.
void Cut(FarBuffer source, FarBuffer dest);
// Fades the DAC from PaletteMirror to black, copies the Frame and fades back
// to PaletteMirror, which stays as it was: FadeOutPasses DAC writes down, one
// of all black, FadeInPasses up and one of PaletteMirror itself.
enum : uint16_t {
    FadeOutPasses = 21,
    FadeInPasses = 20,
    FadeDacWrites = FadeOutPasses + 1 + FadeInPasses + 1,
};
void FadeTransition(FarBuffer source, FarBuffer dest);
void WipeRightToLeft(FarBuffer source, FarBuffer dest);
void WipeLeftToRight(FarBuffer source, FarBuffer dest);
void SweepUp(FarBuffer source, FarBuffer dest);
void SweepDown(FarBuffer source, FarBuffer dest);
void BoxIn(FarBuffer source, FarBuffer dest);
// Columns in the order of columns[0..319].
void RandomColumns(FarBuffer source, FarBuffer dest, const uint16_t* columns);
// Rows in the order of rows[0..199].
void RandomRows(FarBuffer source, FarBuffer dest, const uint16_t* rows);
// 200 steps, each row rows[i] and column columns[i]: only columns[0..199]
// are used.
void RandomRowsAndColumns(FarBuffer source, FarBuffer dest, const uint16_t* rows, const uint16_t* columns);
// stride phases, from offset stride-1 down to offset 0, each copying every
// stride-th pixel one by one.
void Dissolve(FarBuffer source, FarBuffer dest, uint16_t stride);

// Row row (320 pixels, left to right) and column column (200 pixels, top to
// bottom) of source onto dest.
void CopyRow(FarBuffer source, FarBuffer dest, uint16_t row);
void CopyColumn(FarBuffer source, FarBuffer dest, uint16_t column);

#endif
