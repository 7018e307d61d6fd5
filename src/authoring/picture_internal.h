// What the picture decoders share inside the authoring library: where a
// decoder reads its picture (an Input), and the steps every format goes
// through once its pixels are out (turning as the Exif orientation says,
// converting from the picture's ICC profile to sRGB, the size check).
// picture.cpp holds these and the PNG, JPEG, GIF and BMP decoders;
// picture_formats.cpp the WebP, TIFF, HEIC and AVIF ones.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_PICTURE_INTERNAL_H
#define LANTERNA_AUTHORING_PICTURE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/picture.h"

namespace authoring::picture_detail {

// Where a decoder reads the picture: bytes in memory, or a file from its
// start (read as it is decoded).
struct Input {
    std::span<const uint8_t> bytes;
    std::FILE* file = nullptr;
    uint64_t fileSize = 0;
    LeastSize least;  // for a decoder that can decode at a reduced scale
};

// Reads up to size bytes at offset into to; the count read (short at the
// end of the input, or on a read error).
size_t ReadAt(const Input& input, uint64_t offset, uint8_t* to, size_t size);

// The Orientation tag (1 to 8) of Exif data, given as a TIFF structure
// ("II*" or "MM*" onwards); 1 (as stored) when the tag is missing, out of
// range or the data is damaged.
int ExifOrientation(const uint8_t* tiff, size_t size);

// Turns and mirrors the RGBA pixels as an Exif orientation (2 to 8) says;
// 1 and anything else leave them as they are.
void Orient(Picture& picture, int orientation);

// Converts the RGBA pixels from the colours of an RGB ICC profile to sRGB's
// (Little CMS); other profiles leave them as they are, a damaged one brings
// a warning.
void ToSrgb(Picture& picture, const std::vector<uint8_t>& icc);

// Converts CMYK pixels to RGBA in place with no profile (inverted: Adobe's
// form, 255 for no ink).
void CmykToRgba(std::vector<uint8_t>& pixels, bool inverted);

// Converts CMYK pixels (four bytes each, the inks inverted or not) to RGBA
// in place through a CMYK ICC profile; false, the pixels untouched, when
// the profile is no CMYK one or cannot be used.
bool CmykProfileToRgba(std::vector<uint8_t>& pixels, int width, const std::vector<uint8_t>& icc, bool inverted);

// What is wrong with a picture's size (no pixels, over MaxPicturePixels),
// or nothing.
std::optional<std::string> SizeProblem(uint64_t width, uint64_t height);

// The decoders of picture_formats.cpp.  Each fills picture (and
// orientation and icc, for Decode to apply once the pixels are out) and
// returns true, or says why in why and returns false.  before is called
// with the pixel count before any memory is taken for the pixels.
bool DecodeWebp(const Input& input, Picture& picture, int& orientation, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before);
bool DecodeTiff(const Input& input, Picture& picture, int& orientation, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before);
// HEIC and AVIF: libheif turns the picture itself as its irot and imir
// boxes say, so orientation is left at 1.
bool DecodeHeif(const Input& input, Picture& picture, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before);

// "WEBP", "TIFF", "HEIC" or "AVIF" when the file's first bytes (at least
// 16 of them) are those of one, else "".
std::string OtherFormatOf(std::span<const uint8_t> head);

}  // namespace authoring::picture_detail

#endif
