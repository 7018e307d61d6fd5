// Small hand-made show files for the player's own tests: a PlayerImage
// stand-in, zero padding, the count byte, records and stored images, with
// every field settable so that broken files can be made too.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_CORE_SHOW_BYTES_H
#define LANTERNA_TESTS_CORE_SHOW_BYTES_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "showfile/show_layout.h"

namespace testsupport {

struct RecordBytes {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(SlideRecordSize, 0);

    RecordBytes()
    {
        put16(RecordModeNumber, ScreenModeNumber);
        setDuration({0x82, 0, 0, 0, 0, 0});  // 2.0 s
    }
    RecordBytes& put16(uint16_t at, uint16_t value)
    {
        bytes[at] = static_cast<uint8_t>(value);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    RecordBytes& put32(uint16_t at, uint32_t value)
    {
        put16(at, static_cast<uint16_t>(value));
        return put16(at + 2, static_cast<uint16_t>(value >> 16));
    }
    RecordBytes& image(int32_t offset, uint16_t size)
    {
        put32(RecordDataOffset, static_cast<uint32_t>(offset));
        return put16(RecordDataSize, size);
    }
    RecordBytes& setDuration(std::vector<uint8_t> real48)
    {
        std::memcpy(&bytes[RecordDuration], real48.data(), 6);
        return *this;
    }
    RecordBytes& options(const std::string& text, uint8_t length)
    {
        bytes[RecordOptions] = length;
        for (size_t i = 0; i < text.size() && i < 5; ++i) bytes[RecordOptions + 1 + i] = static_cast<uint8_t>(text[i]);
        return *this;
    }
};

// Zero bytes up to the catalogue (with "MZ" at the start), the count byte
// and the records; images are appended by the caller.
inline std::vector<uint8_t> ShowHead(uint8_t countByte, const std::vector<RecordBytes>& records)
{
    std::vector<uint8_t> file(CatalogueOffset, 0);
    file[0] = 'M';
    file[1] = 'Z';
    file.push_back(countByte);
    for (const auto& record : records) file.insert(file.end(), record.bytes.begin(), record.bytes.end());
    return file;
}

// A run-length image of one colour: 250 runs of 256 pixels, as pairs of
// 255 and 1, then the closing zero pairs.
inline std::vector<uint8_t> SolidImage(uint8_t colour)
{
    std::vector<uint8_t> image;
    for (int i = 0; i < 250; ++i) image.insert(image.end(), {255, colour, 1, colour});
    image.insert(image.end(), {0, 0, 0, 0});
    return image;
}

// A show of solid slides laid out as the authoring tool lays them out.
inline std::vector<uint8_t> SolidShow(const std::vector<uint8_t>& colours)
{
    std::vector<RecordBytes> records(colours.size());
    std::vector<uint8_t> images;
    auto offset = static_cast<int32_t>(CatalogueOffset + 1 + SlideRecordSize * colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        std::vector<uint8_t> image = SolidImage(colours[i]);
        records[i].image(offset + static_cast<int32_t>(images.size()), static_cast<uint16_t>(image.size()));
        images.insert(images.end(), image.begin(), image.end());
    }
    std::vector<uint8_t> file = ShowHead(static_cast<uint8_t>(colours.size()), records);
    file.insert(file.end(), images.begin(), images.end());
    return file;
}

}  // namespace testsupport

#endif
