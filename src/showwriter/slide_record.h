// One slide record: the 835 bytes of the catalogue that describe a slide and
// the fields they hold.  EncodeRecord writes the bytes; DecodeRecord reads
// them back the way the player does, and is its inverse:
//
//   DecodeRecord(EncodeRecord(r)) == r for every record whose texts fit;
//   EncodeRecord(DecodeRecord(b)) == b for every b whose reserved bytes and
//   bytes behind the texts are zero and whose length bytes fit their fields.
//
// A length byte larger than its field reads as the whole field: the texts
// hold at most 9, 25 and 5 characters, whatever the length byte says.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_SLIDE_RECORD_H
#define LANTERNA_SHOWWRITER_SLIDE_RECORD_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "showfile/show_layout.h"
#include "showwriter/real48.h"

namespace showwriter {

using Palette = std::array<uint8_t, PaletteSize>;  // 256 x R, G, B, each 0..63

// The fields of one record as they are stored.
struct SlideRecord {
    std::string name;   // at most 9 characters
    std::string title;  // at most 25 characters
    int32_t dataOffset = 0;
    uint16_t modeNumber = ScreenModeNumber;
    uint16_t dataSize = 0;
    Palette palette{};
    uint16_t effectIn = 0;
    uint16_t effectOut = 0;
    uint8_t keepPalette = 0;
    Real48 duration{};
    std::string options;  // at most 5 characters

    bool operator==(const SlideRecord&) const = default;
};

using RecordBytes = std::array<uint8_t, SlideRecordSize>;

// The 835 bytes of a record (reserved bytes and the bytes behind the texts
// zero).  Throws std::invalid_argument for texts longer than their fields.
RecordBytes EncodeRecord(const SlideRecord& record);

// The fields of the 835 bytes of a record.
SlideRecord DecodeRecord(std::span<const uint8_t, SlideRecordSize> bytes);

// The bytes of a record that the player never reads, as one block: the
// mode number (2), the reserved fields (4 and 2) and the character bytes of
// the name (9), the title (25) and the options (5), in this order.  A show
// read back keeps them with UnreadBytesOf and PutUnreadBytes.
inline constexpr size_t UnreadByteCount = 47;
using UnreadBytes = std::array<uint8_t, UnreadByteCount>;

// The unread bytes of a record as stored; the characters within a text's
// length are zero in them (the text itself is read).
UnreadBytes UnreadBytesOf(std::span<const uint8_t, SlideRecordSize> bytes);
// The unread bytes of the record EncodeRecord writes for record.
UnreadBytes DefaultUnreadBytes(const SlideRecord& record);
// Puts unread bytes into an encoded record: the mode number, the reserved
// fields and the character bytes behind each text's length.
void PutUnreadBytes(RecordBytes& bytes, const UnreadBytes& unread);

// What is wrong with a palette, or nothing: the first value above 63, the
// largest the DAC takes ("palette entry 5 has a value of 64; the DAC takes
// 0 to 63").
std::optional<std::string> PaletteProblem(const Palette& palette);

}  // namespace showwriter

#endif
