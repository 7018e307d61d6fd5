// Stored images: a slide's 64000 pixels raw or run-length, as the show file
// holds them; see stored_image.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/stored_image.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "showfile/show_layout.h"

namespace showwriter {

namespace {

// Chooses and writes the stored form of a slide's pixels and measures such data when read back.
// EncodeStoredImage builds the run-length stream first and falls back to EncodeRaw when that
// stream is larger; both encoders refuse a frame of the wrong size. On the reading side IsRawImage
// tells the forms apart by the marker, and MeasureStoredImage counts accordingly.
void RequireFrame(std::span<const uint8_t> frame)
{
    if (frame.size() != FrameSize) {
        throw std::invalid_argument("a frame has " + std::to_string(FrameSize) + " pixels, not " +
                                    std::to_string(frame.size()));
    }
}

}  // namespace

std::vector<uint8_t> EncodeRunLength(std::span<const uint8_t> frame)
{
    RequireFrame(frame);
    std::vector<uint8_t> stream;
    size_t at = 0;
    while (at < frame.size()) {
        uint8_t value = frame[at];
        size_t end = at;
        while (end < frame.size() && frame[end] == value) ++end;
        size_t run = end - at;
        // A count is one byte: a run of 600 becomes 255, 255 and 90.
        for (; run > 255; run -= 255) stream.insert(stream.end(), {255, value});
        // run is 1..255 here: a run of a multiple of 255 ends with a full pair.
        stream.insert(stream.end(), {static_cast<uint8_t>(run), value});
        at = end;
    }
    stream.insert(stream.end(), {0, 0, 0, 0});
    return stream;
}

std::vector<uint8_t> EncodeRaw(std::span<const uint8_t> frame)
{
    RequireFrame(frame);
    std::vector<uint8_t> stored(frame.size() + 2);
    stored[0] = RawMarker0;
    stored[1] = RawMarker1;
    std::copy(frame.begin(), frame.end(), stored.begin() + 2);
    return stored;
}

std::vector<uint8_t> EncodeStoredImage(std::span<const uint8_t> frame)
{
    std::vector<uint8_t> runs = EncodeRunLength(frame);
    // A frame without equal neighbours needs 2 x 64000 + 4 bytes as runs, against 64002 raw.
    if (runs.size() > size_t{FrameSize} + 2) return EncodeRaw(frame);
    return runs;
}

bool IsRawImage(std::span<const uint8_t> stored)
{
    // EncodeRunLength never starts with a zero count, so its streams cannot be taken for the
    // marker.
    return stored.size() >= 2 && stored[0] == RawMarker0 && stored[1] == RawMarker1;
}

StoredImageSize MeasureStoredImage(std::span<const uint8_t> stored)
{
    StoredImageSize size;
    if (IsRawImage(stored)) {
        size.raw = true;
        size.pixels = stored.size() - 2;
        return size;
    }
    // Stops before an unpaired last byte: 3, 7, 2, 9, 5 counts 3 + 2 pixels and sets oddByte.
    for (size_t at = 0; at + 1 < stored.size(); at += 2) size.pixels += stored[at];
    size.oddByte = stored.size() % 2 == 1;
    return size;
}

}  // namespace showwriter
