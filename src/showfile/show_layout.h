// The layout of a show file: the player's own MZ executable (the
// PlayerImage), zero bytes up to CatalogueOffset, the slide count byte, the
// 835-byte slide records and the stored images.  Shared by the player core
// and the host tools that write and inspect shows.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWFILE_SHOW_LAYOUT_H
#define LANTERNA_SHOWFILE_SHOW_LAYOUT_H

#include <stdint.h>

#include "platform/machine_facts.h"

enum : uint16_t {
    CatalogueOffset = 25000,
    MaxSlides = 70,
    SlideRecordSize = 835,
    CatalogueSize = 58450,     // MaxSlides records
    BufferSize = 65000,        // LoadBuffer and FrameBuffer
    FrameSize = PictureBytes,  // 320x200 pixels, one byte each
    FrameWidth = PictureWidth,
    FrameHeight = PictureHeight,
    PaletteSize = DacBytes,
    ScreenModeNumber = PictureMode,  // 19
};

// Field offsets inside a slide record.
enum : uint16_t {
    RecordName = 0,           // length byte + 9 characters
    RecordTitle = 10,         // length byte + 25 characters
    RecordDataOffset = 36,    // signed 32-bit file offset of the stored image
    RecordModeNumber = 40,    // 16-bit, 19
    RecordDataSize = 42,      // unsigned 16-bit, at most BufferSize
    RecordReserved1 = 44,     // 4 bytes
    RecordPalette = 48,       // 768 bytes
    RecordEffectIn = 816,     // unsigned 16-bit
    RecordEffectOut = 818,    // unsigned 16-bit
    RecordKeepPalette = 820,  // 0 = false
    RecordDuration = 821,     // Real48 seconds
    RecordReserved2 = 827,    // 2 bytes
    RecordOptions = 829,      // length byte + 5 characters
};

enum : uint8_t {
    NameCapacity = 9,
    TitleCapacity = 25,
    OptionsCapacity = 5,
};

// A stored image beginning with these two bytes is raw pixels; anything else
// is a run-length stream of (count, value) pairs.
enum : uint8_t {
    RawMarker0 = 0,
    RawMarker1 = 1,
};

// The RootNameSlot: a length byte (11) and 11 characters, blank padded.
// In our player image the slot follows directly after RootNameSignature, so
// a tool finds it by searching the PlayerImage for the signature followed by
// the length byte 11.  An unconfigured player holds "ZZZ..." in the slot.
#define LANTERNA_ROOT_NAME_SIGNATURE "LANTERNA:ROOT"
enum : uint8_t {
    RootNameLength = 11,
    RootNameSignatureLength = sizeof(LANTERNA_ROOT_NAME_SIGNATURE) - 1,  // 13, without the zero byte
};

#endif
