// One slide record: the 835 catalogue bytes of a slide, written and read back
// as the player reads them; see slide_record.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/slide_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace showwriter {

namespace {

// Turns a slide's fields into the fixed byte layout of a catalogue record and back. Both
// directions use paired helpers for little-endian words and for texts behind a length byte, so a
// change to one of a pair needs the same change to the other. The bytes the player ignores travel
// separately: PlaceOfUnread numbers them, UnreadBytesOf collects them in that numbering, and
// PutUnreadBytes lays them over a record whose texts are already encoded. PaletteProblem stands
// apart and checks the DAC levels, which encoding and decoding copy as they are.
void Put16(RecordBytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Get16(std::span<const uint8_t, SlideRecordSize> bytes, size_t at)
{
    // The low byte comes first: 0x34, 0x12 reads as 0x1234.
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void PutText(RecordBytes& bytes, size_t at, const std::string& text, size_t capacity, const char* field)
{
    // The check comes before any write: a longer text would run into the field behind it.
    if (text.size() > capacity) {
        throw std::invalid_argument(std::string("the ") + field + " \"" + text + "\" is longer than " +
                                    std::to_string(capacity) + " characters");
    }
    bytes[at] = static_cast<uint8_t>(text.size());
    std::memcpy(&bytes[at + 1], text.data(), text.size());
}

std::string GetText(std::span<const uint8_t, SlideRecordSize> bytes, size_t at, uint8_t capacity)
{
    // A damaged length byte is cut to the field: 200 in the name's place reads 9 characters, not
    // the title's bytes too.
    size_t length = std::min<size_t>(bytes[at], capacity);
    return std::string(reinterpret_cast<const char*>(&bytes[at + 1]), length);
}

}  // namespace

RecordBytes EncodeRecord(const SlideRecord& record)
{
    // The zero fill matters: nothing below writes the reserved fields or the bytes behind a short
    // text.
    RecordBytes bytes{};
    PutText(bytes, RecordName, record.name, NameCapacity, "name");
    PutText(bytes, RecordTitle, record.title, TitleCapacity, "title");
    // Split as unsigned, so a negative offset keeps its bit pattern: -2 is stored as FE FF FF FF,
    // and DecodeRecord's cast back to int32_t gives -2 again.
    auto offset = static_cast<uint32_t>(record.dataOffset);
    Put16(bytes, RecordDataOffset, static_cast<uint16_t>(offset));
    Put16(bytes, RecordDataOffset + 2, static_cast<uint16_t>(offset >> 16));
    Put16(bytes, RecordModeNumber, record.modeNumber);
    Put16(bytes, RecordDataSize, record.dataSize);
    std::copy(record.palette.begin(), record.palette.end(), bytes.begin() + RecordPalette);
    Put16(bytes, RecordEffectIn, record.effectIn);
    Put16(bytes, RecordEffectOut, record.effectOut);
    bytes[RecordKeepPalette] = record.keepPalette;
    std::copy(record.duration.begin(), record.duration.end(), bytes.begin() + RecordDuration);
    PutText(bytes, RecordOptions, record.options, OptionsCapacity, "options");
    return bytes;
}

SlideRecord DecodeRecord(std::span<const uint8_t, SlideRecordSize> bytes)
{
    SlideRecord record;
    record.name = GetText(bytes, RecordName, NameCapacity);
    record.title = GetText(bytes, RecordTitle, TitleCapacity);
    record.dataOffset = static_cast<int32_t>(static_cast<uint32_t>(Get16(bytes, RecordDataOffset)) |
                                             static_cast<uint32_t>(Get16(bytes, RecordDataOffset + 2)) << 16);
    record.modeNumber = Get16(bytes, RecordModeNumber);
    record.dataSize = Get16(bytes, RecordDataSize);
    std::copy_n(bytes.begin() + RecordPalette, PaletteSize, record.palette.begin());
    record.effectIn = Get16(bytes, RecordEffectIn);
    record.effectOut = Get16(bytes, RecordEffectOut);
    record.keepPalette = bytes[RecordKeepPalette];
    std::copy_n(bytes.begin() + RecordDuration, record.duration.size(), record.duration.begin());
    record.options = GetText(bytes, RecordOptions, OptionsCapacity);
    return record;
}

namespace {

// The record offset of unread byte i, and the length byte of the text it
// belongs to (or -1).
struct UnreadPlace {
    size_t offset;
    int lengthAt;
    size_t index;  // within its text
};

// Walks the blocks in their fixed order, taking each one's size off i until i falls inside one.
// With texts of 9, 25 and 5 characters, i = 8 is the name's first character, 17 the title's, 42
// the options' and 46 the last byte. The caller keeps i below UnreadByteCount; it is not checked
// here. The + 1 steps over the length byte, which is never an unread byte itself.
UnreadPlace PlaceOfUnread(size_t i)
{
    constexpr size_t Texts = 8;  // mode number and reserved fields first
    if (i < 2) return {RecordModeNumber + i, -1, 0};
    if (i < 6) return {RecordReserved1 + (i - 2), -1, 0};
    if (i < Texts) return {RecordReserved2 + (i - 6), -1, 0};
    i -= Texts;
    if (i < NameCapacity) return {RecordName + 1 + i, RecordName, i};
    i -= NameCapacity;
    if (i < TitleCapacity) return {RecordTitle + 1 + i, RecordTitle, i};
    i -= TitleCapacity;
    return {RecordOptions + 1 + i, RecordOptions, i};
}

bool WithinText(std::span<const uint8_t, SlideRecordSize> bytes, const UnreadPlace& place)
{
    // The sign is tested first because -1 marks a place outside the texts. A length byte above the
    // capacity makes the whole field text, in step with GetText.
    return place.lengthAt >= 0 && place.index < bytes[static_cast<size_t>(place.lengthAt)];
}

}  // namespace

UnreadBytes UnreadBytesOf(std::span<const uint8_t, SlideRecordSize> bytes)
{
    UnreadBytes unread{};
    for (size_t i = 0; i < UnreadByteCount; ++i) {
        UnreadPlace place = PlaceOfUnread(i);
        unread[i] = WithinText(bytes, place) ? 0 : bytes[place.offset];
    }
    return unread;
}

UnreadBytes DefaultUnreadBytes(const SlideRecord& record)
{
    RecordBytes bytes = EncodeRecord(record);
    // EncodeRecord zeroes the rest, so what remains here is the record's mode number and zeros.
    return UnreadBytesOf(bytes);
}

void PutUnreadBytes(RecordBytes& bytes, const UnreadBytes& unread)
{
    for (size_t i = 0; i < UnreadByteCount; ++i) {
        UnreadPlace place = PlaceOfUnread(i);
        // The length bytes in the record decide which characters are kept, so the texts must be
        // encoded before this runs. The loop never changes a length byte, so its answers stay the
        // same throughout.
        if (!WithinText(bytes, place)) bytes[place.offset] = unread[i];
    }
}

std::optional<std::string> PaletteProblem(const Palette& palette)
{
    auto bright = std::find_if(palette.begin(), palette.end(), [](uint8_t v) { return v > DacLevelMax; });
    if (bright == palette.end()) return std::nullopt;
    // Three values make an entry: index 16, a green value, is reported as entry 5.
    auto at = static_cast<size_t>(bright - palette.begin());
    return "palette entry " + std::to_string(at / 3) + " has a value of " + std::to_string(*bright) +
           "; the DAC takes 0 to " + std::to_string(DacLevelMax);
}

}  // namespace showwriter
