// Stored images: a slide's 64000 pixels as the show file holds them.
//
// Raw: the marker bytes 0, 1 and then the pixels.  Run-length: (count,
// value) pairs, each count pixels of value, in frame order (320x200,
// row-major; runs go on across row ends).
//
// The writer's run-length stream covers exactly 64000 pixels.  A run longer
// than 255 becomes pairs of 255 and one pair for the remainder; otherwise
// neighbouring pairs have different values.  Four zero bytes (two empty
// pairs) close the stream and are part of it.  A frame is stored raw when
// that is smaller than its run-length stream.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_STORED_IMAGE_H
#define LANTERNA_SHOWWRITER_STORED_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace showwriter {

// The run-length stream of a frame (exactly 64000 pixels, else
// std::invalid_argument), closing zero bytes included.
std::vector<uint8_t> EncodeRunLength(std::span<const uint8_t> frame);

// The raw form of a frame: the marker and the 64000 pixels (64002 bytes).
std::vector<uint8_t> EncodeRaw(std::span<const uint8_t> frame);

// The smaller of the two forms; run-length when they are the same size.
std::vector<uint8_t> EncodeStoredImage(std::span<const uint8_t> frame);

// Whether stored bytes are a raw image (they begin with the marker).
bool IsRawImage(std::span<const uint8_t> stored);

// The size of what a stored image describes, counted without decoding it
// and without the player's stop at the end of the Frame, so that a reader
// sees what the data says.  Run-length data of 65000 bytes can describe
// eight million pixels, so a reader that only reports the count must not
// build them.  The pixels themselves come from the player's own decoder,
// DecodeSlide (showfile/decoder.h): there is no second one here.
struct StoredImageSize {
    bool raw = false;
    size_t pixels = 0;
    bool oddByte = false;
};
StoredImageSize MeasureStoredImage(std::span<const uint8_t> stored);

}  // namespace showwriter

#endif
