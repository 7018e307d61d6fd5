// Pictures as the author gives them: PNG, JPEG, GIF (its first frame),
// BMP, WebP (the first frame of an animated one), TIFF (its first page),
// HEIC or AVIF files, loaded into 8-bit RGBA (JPEG with libjpeg-turbo, PNG
// with libpng, GIF and BMP with stb_image, WebP with libwebp, TIFF with
// libtiff, HEIC and AVIF with libheif).  A palette PNG of 320x200 also
// keeps its indices and palette, so that a picture already made for the
// screen can go into the show unchanged.  A picture whose Exif Orientation
// tag (JPEG, PNG, WebP; a TIFF's own tag) says so is turned or mirrored to
// stand as it is meant to be seen (HEIC and AVIF by libheif, as their irot
// and imir boxes say); a CMYK (or YCCK) JPEG or a CMYK TIFF is converted to
// RGB (through its CMYK profile when it has one); a picture with an ICC
// profile of RGB colours other than sRGB's is converted to sRGB (Little
// CMS).  A JPEG can be decoded at a reduced scale (LeastSize), its colours
// then converted on the fewer pixels.
//
// Limits, checked before any memory is taken for the pixels: a picture
// file is a regular file of at most MaxPictureFileBytes, a picture has at
// most MaxPicturePixels, and a BMP or GIF file holds at least what its
// header's size needs (docs/authoring.md).  A file is decoded as it is
// read, never held in memory whole (but for an animated WebP).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_PICTURE_H
#define LANTERNA_AUTHORING_PICTURE_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "authoring/png_file.h"

namespace authoring {

// 64 Mi pixels (8192 x 8192): 256 MiB as RGBA.
inline constexpr uint64_t MaxPicturePixels = 64ull * 1024 * 1024;
// 512 MiB: room for every picture within the pixel limit, even one stored
// uncompressed at 16 bits a channel with alpha.
inline constexpr uint64_t MaxPictureFileBytes = 512ull * 1024 * 1024;

struct Picture {
    int width = 0;
    int height = 0;
    // The picture's own size, upright: width x height unless it was decoded
    // at a reduced scale (a JPEG's DCT scaling), when each decoded pixel
    // stands for 1 / decodedScale of its pixels each way.
    int fullWidth = 0;
    int fullHeight = 0;
    double decodedScale = 1;
    std::string format;                   // "PNG", "JPEG", "GIF", "BMP", "WEBP", "TIFF", "HEIC" or "AVIF"
    std::vector<uint8_t> rgba;            // width x height x 4, row-major
    std::optional<IndexedImage> indexed;  // a palette PNG of 320x200
    // What the decoder found wrong and got past, one line each ("the JPEG
    // data ends early (Premature end of JPEG file): the rest of the
    // picture is filled in"): a file cut short, or damaged.
    std::vector<std::string> warnings;
};

struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called with a picture's pixel count once its header is read and before
// its pixels are decoded; it may wait (the show compiler keeps the pictures
// decoded at once within a memory budget).  It must not throw.
// The pixel count is of the pixels decoded (at a reduced scale, when the
// picture is decoded at one).
using BeforeDecoding = std::function<void(uint64_t pixels)>;

// Given a picture's full size standing upright, the least size (width,
// height, upright) it is wanted at.  A decoder that can decode at a reduced
// scale (JPEG, with libjpeg's DCT scaling) decodes at the smallest of its
// scales that is at least this large each way; the others ignore it.
using LeastSize = std::function<std::pair<int, int>(int width, int height)>;

// The picture in bytes; PictureError says why it cannot be read.
Picture DecodePicture(std::span<const uint8_t> bytes, const BeforeDecoding& before = {}, const LeastSize& least = {});

// Reads and decodes a file; PictureError when it is missing, unreadable, no
// regular file (a folder, a FIFO, a device: refused at once), larger than
// MaxPictureFileBytes, or no picture that can be decoded.
Picture LoadPicture(const std::filesystem::path& path, const BeforeDecoding& before = {}, const LeastSize& least = {});

// "too large (9000 x 9000; at most 67108864 pixels)": the reason for a
// picture over the limit.
std::string TooLargeText(uint64_t width, uint64_t height);

// The formats a picture may be in, as messages name them.
inline constexpr const char* PictureFormatsText = "PNG, JPEG, GIF, BMP, WebP, TIFF, HEIC or AVIF";

}  // namespace authoring

#endif
