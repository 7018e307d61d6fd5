// Pictures as the author gives them: PNG, JPEG, GIF (its first frame) or
// BMP files, loaded with stb_image into 8-bit RGBA.  A palette PNG also
// keeps its indices and palette, so that a picture already made for the
// screen can go into the show unchanged.
#ifndef LANTERNA_AUTHORING_PICTURE_H
#define LANTERNA_AUTHORING_PICTURE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/png_file.h"

namespace authoring {

struct Picture {
    int width = 0;
    int height = 0;
    std::string format;                 // "PNG", "JPEG", "GIF" or "BMP"
    std::vector<uint8_t> rgba;          // width x height x 4, row-major
    std::optional<IndexedImage> indexed;   // a palette PNG
};

struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The picture in bytes; PictureError says why it cannot be read.
Picture DecodePicture(std::span<const uint8_t> bytes);

// Reads and decodes a file; PictureError when it is missing or unreadable.
Picture LoadPicture(const std::filesystem::path& path);

}  // namespace authoring

#endif
