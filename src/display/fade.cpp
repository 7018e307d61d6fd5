// The palette fade: PaletteMirror down to black in 21 passes, the new Frame
// copied while the screen is black, and back up to PaletteMirror in 20.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/display.h"

namespace {

// The palette being sent to the DAC, and each component's step: a twentieth
// of its value, plus one, so that every component moves.
uint8_t FadeWorking[PaletteSize];
uint8_t FadeStep[PaletteSize];

}  // namespace

void FadeTransition(FarBuffer source, FarBuffer dest)
{
    FarBuffer working = NearBuffer(FadeWorking);
    CopyBlock(working, PaletteMirrorBuffer(), PaletteSize);
    for (uint16_t i = 0; i < PaletteSize; ++i) FadeStep[i] = static_cast<uint8_t>(FadeWorking[i] / 20 + 1);

    for (uint16_t pass = 0; pass < FadeOutPasses; ++pass) {
        for (uint16_t i = 0; i < PaletteSize; ++i) {
            int16_t value = static_cast<int16_t>(FadeWorking[i] - FadeStep[i]);
            if (value < 0) value = 0;
            FadeWorking[i] = static_cast<uint8_t>(value);
        }
        WriteDac(working);
    }
    FillBlock(working, PaletteSize, 0);
    WriteDac(working);

    CopyBlock(dest, source, FrameSize);

    // Coming back, each step is one more than going down; a component stops
    // at its value in PaletteMirror.
    for (uint16_t pass = 0; pass < FadeInPasses; ++pass) {
        for (uint16_t i = 0; i < PaletteSize; ++i) {
            int16_t value = static_cast<int16_t>(FadeWorking[i] + FadeStep[i] + 1);
            if (value > PaletteMirror[i]) value = PaletteMirror[i];
            FadeWorking[i] = static_cast<uint8_t>(value);
        }
        WriteDac(working);
    }
    WriteDac(PaletteMirrorBuffer());
}
