// The facts of the PC and its VGA that the player, the virtual PC and the
// host tools share, each named once:
//   BIOS video modes   04h, 0Dh, 10h, 12h (the display types' graphics
//                      modes), 13h (the picture), 03h and 07h (colour and
//                      monochrome text); bit 7 of a mode set keeps memory
//   video segments     A000h (graphics), B800h (colour text), B000h (mono text)
//   screen sizes       the picture: 320x200, one byte a pixel, 64000 bytes;
//                      text: 80x25 cells of character and attribute
//   the DAC            256 entries of red, green and blue, 768 bytes,
//                      levels of six bits (0..63)
//   input status       the bits of port 3DAh (InputStatusPort, platform.h):
//                      bit 3 the vertical retrace, bit 0 the display disabled
// The ports themselves are named in platform.h.  Freestanding: constants
// only, for the DOS player (g++ -m16) and the host alike.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_MACHINE_FACTS_H
#define LANTERNA_PLATFORM_MACHINE_FACTS_H

#include <stdint.h>

// BIOS video modes (int 10h AH=00h).
enum : uint8_t {
    ColourTextMode = 0x03,   // 80x25 colour text at B800h
    CgaGraphicsMode = 0x04,  // 320x200 in 4 colours
    MonoTextMode = 0x07,     // 80x25 monochrome text at B000h
    EgaLowMode = 0x0D,       // 320x200 in 16 colours
    EgaHighMode = 0x10,      // 640x350 in 16 colours
    VgaHighMode = 0x12,      // 640x480 in 16 colours
    PictureMode = 0x13,      // 320x200 in 256 colours at A000h
};
// The modes up to ColourTextMode and MonoTextMode are text, the others
// graphics.  A mode byte (of a mode set, or as int 10h AH=0Fh reports it):
enum : uint8_t {
    ModeNumberBits = 0x7F,  // the mode
    KeepMemoryBit = 0x80,   // set: the mode set leaves video memory as it is
};

// Video memory segments.
enum : uint16_t {
    GraphicsSegment = 0xA000,  // the graphics modes; mode 13h's picture
    TextSegment = 0xB800,      // colour text
    MonoTextSegment = 0xB000,  // monochrome text
};

// The picture of mode 13h and the text screen.
enum : uint16_t {
    PictureWidth = 320,
    PictureHeight = 200,
    PictureBytes = 64000,  // PictureWidth x PictureHeight, one byte (a DAC index) a pixel
    TextColumns = 80,
    TextRows = 25,
    TextCellBytes = 2,  // character, then attribute
    TextScreenBytes = TextColumns * TextRows * TextCellBytes,
};

// The DAC.
enum : uint16_t {
    DacEntries = 256,
    DacBytes = 768,  // DacEntries x red, green, blue
};
enum : uint8_t {
    DacLevelBits = 0x3F,  // the card uses the low six bits of a level
    DacLevelMax = 63,
};

// Bits of the input status (InputStatusPort, 3DAh).
enum : uint8_t {
    RetraceStatusBit = 0x08,    // the vertical retrace
    DisplayDisabledBit = 0x01,  // the display disabled (during a retrace too)
};

static_assert(PictureBytes == PictureWidth * PictureHeight, "one byte a pixel");
static_assert(DacBytes == DacEntries * 3, "red, green and blue");

#endif
