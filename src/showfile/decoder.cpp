// The slide image decoder: a raw or run-length stored image into a Frame; see decoder.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showfile/decoder.h"

#include "showfile/show_layout.h"

uint16_t DecodeSlide(FarBuffer source, FarBuffer dest, uint16_t count)
{
    if (count >= 2 && PeekByte(source, 0) == RawMarker0 && PeekByte(source, 1) == RawMarker1) {
        // Raw: the pixels follow the marker in Frame order.
        uint16_t pixels = static_cast<uint16_t>(count - 2);
        if (pixels > FrameSize) pixels = FrameSize;
        if (pixels > 0) CopyBlock(dest, OffsetBuffer(source, 2), pixels);
        return pixels;
    }
    // Run-length: (count, value) pairs; an odd last byte belongs to no pair.
    uint16_t pairs = static_cast<uint16_t>(count / 2);
    uint16_t written = 0;
    for (uint16_t pair = 0; pair < pairs && written < FrameSize; ++pair) {
        uint16_t run = PeekByte(source, static_cast<uint16_t>(pair * 2));
        uint8_t value = PeekByte(source, static_cast<uint16_t>(pair * 2 + 1));
        if (run > FrameSize - written) run = static_cast<uint16_t>(FrameSize - written);
        for (uint16_t i = 0; i < run; ++i) PokeByte(dest, static_cast<uint16_t>(written + i), value);
        written = static_cast<uint16_t>(written + run);
    }
    return written;
}
