// Screen transitions: a new Frame brought onto the screen row by row, column
// by column or pixel by pixel, with a processor-speed wait (SpinDelay) after
// each step.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/display.h"

namespace {

// SpinDelay passes after each step of each effect.
enum : uint16_t {
    WipeDelay = 5000,          // after each column
    SweepDelay = 25,           // after each pixel
    BoxDelay = 8000,           // after each ring
    RandomColumnDelay = 3200,  // after each column
    RandomRowDelay = 5000,     // after each row
    RandomCrossDelay = 5000,   // after each row and column
    DissolveDelay = 12,        // after each pixel
    FineDissolveStride = 13,
    CoarseDissolveStride = 23,
    BoxRings = 100,
};

uint16_t PixelOffset(uint16_t row, uint16_t column) { return static_cast<uint16_t>(row * FrameWidth + column); }

void CopyPixel(FarBuffer source, FarBuffer dest, uint16_t offset) { PokeByte(dest, offset, PeekByte(source, offset)); }

}  // namespace

void CopyRow(FarBuffer source, FarBuffer dest, uint16_t row)
{
    uint16_t start = PixelOffset(row, 0);
    for (uint16_t column = 0; column < FrameWidth; ++column)
        CopyPixel(source, dest, static_cast<uint16_t>(start + column));
}

void CopyColumn(FarBuffer source, FarBuffer dest, uint16_t column)
{
    for (uint16_t row = 0; row < FrameHeight; ++row) CopyPixel(source, dest, PixelOffset(row, column));
}

void Cut(FarBuffer source, FarBuffer dest) { CopyBlock(dest, source, FrameSize); }

void WipeRightToLeft(FarBuffer source, FarBuffer dest)
{
    for (uint16_t column = FrameWidth; column > 0;) {
        --column;
        CopyColumn(source, dest, column);
        SpinDelay(WipeDelay);
    }
}

void WipeLeftToRight(FarBuffer source, FarBuffer dest)
{
    for (uint16_t column = 0; column < FrameWidth; ++column) {
        CopyColumn(source, dest, column);
        SpinDelay(WipeDelay);
    }
}

void SweepUp(FarBuffer source, FarBuffer dest)
{
    for (uint16_t offset = FrameSize; offset > 0;) {
        --offset;
        CopyPixel(source, dest, offset);
        SpinDelay(SweepDelay);
    }
}

void SweepDown(FarBuffer source, FarBuffer dest)
{
    for (uint16_t offset = 0; offset < FrameSize; ++offset) {
        CopyPixel(source, dest, offset);
        SpinDelay(SweepDelay);
    }
}

void BoxIn(FarBuffer source, FarBuffer dest)
{
    // Ring k: its top row, left and right columns, bottom row.  The 100th
    // ring's rows 99 and 100 meet in the middle.
    for (uint16_t k = 0; k < BoxRings; ++k) {
        CopyRow(source, dest, k);
        CopyColumn(source, dest, k);
        CopyColumn(source, dest, static_cast<uint16_t>(FrameWidth - 1 - k));
        CopyRow(source, dest, static_cast<uint16_t>(FrameHeight - 1 - k));
        SpinDelay(BoxDelay);
    }
}

void RandomColumns(FarBuffer source, FarBuffer dest, const uint16_t* columns)
{
    for (uint16_t i = 0; i < FrameWidth; ++i) {
        CopyColumn(source, dest, columns[i]);
        SpinDelay(RandomColumnDelay);
    }
}

void RandomRows(FarBuffer source, FarBuffer dest, const uint16_t* rows)
{
    for (uint16_t i = 0; i < FrameHeight; ++i) {
        CopyRow(source, dest, rows[i]);
        SpinDelay(RandomRowDelay);
    }
}

void RandomRowsAndColumns(FarBuffer source, FarBuffer dest, const uint16_t* rows, const uint16_t* columns)
{
    // The rows alone cover the Frame, so 200 steps finish it and the last
    // 120 columns of the order are never needed.
    for (uint16_t i = 0; i < FrameHeight; ++i) {
        CopyRow(source, dest, rows[i]);
        CopyColumn(source, dest, columns[i]);
        SpinDelay(RandomCrossDelay);
    }
}

void Dissolve(FarBuffer source, FarBuffer dest, uint16_t stride)
{
    for (uint16_t phase = stride; phase > 0;) {
        --phase;
        for (uint16_t offset = phase; offset < FrameSize;) {
            CopyPixel(source, dest, offset);
            SpinDelay(DissolveDelay);
            // The next offset is tested before it is formed, so that no
            // stride can wrap it round into the Frame again.
            if (stride >= FrameSize - offset) break;
            offset = static_cast<uint16_t>(offset + stride);
        }
    }
}

void Transition(FarBuffer source, FarBuffer dest, uint16_t effect)
{
    if (DisplayType != DisplayPicture) return;
    switch (effect) {
    case EffectCut: Cut(source, dest); break;
    case EffectFade: FadeTransition(source, dest); break;
    case EffectWipeRightToLeft: WipeRightToLeft(source, dest); break;
    case EffectWipeLeftToRight: WipeLeftToRight(source, dest); break;
    case EffectSweepUp: SweepUp(source, dest); break;
    case EffectSweepDown: SweepDown(source, dest); break;
    case EffectBoxIn: BoxIn(source, dest); break;
    case EffectRandomColumns: RandomColumns(source, dest, ColumnOrder); break;
    case EffectRandomRows: RandomRows(source, dest, RowOrder); break;
    case EffectRandomRowsAndColumns: RandomRowsAndColumns(source, dest, RowOrder, ColumnOrder); break;
    case EffectDissolveFine: Dissolve(source, dest, FineDissolveStride); break;
    case EffectDissolveCoarse: Dissolve(source, dest, CoarseDissolveStride); break;
    default: break;
    }
}
