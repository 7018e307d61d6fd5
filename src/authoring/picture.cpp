#include "authoring/picture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <stb_image.h>

namespace authoring {

namespace {

std::string FormatOf(std::span<const uint8_t> bytes)
{
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "PNG";
    if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
    if (starts({'G', 'I', 'F', '8'})) return "GIF";
    if (starts({'B', 'M'})) return "BMP";
    return "";
}

}  // namespace

Picture DecodePicture(std::span<const uint8_t> bytes)
{
    Picture picture;
    picture.format = FormatOf(bytes);
    if (picture.format.empty()) throw PictureError("not a PNG, JPEG, GIF or BMP file");
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw PictureError("the file is too large");

    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) throw PictureError(std::string("damaged or unsupported ") + picture.format + " file (" + stbi_failure_reason() + ")");
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);

    if (picture.format == "PNG") {
        try {
            picture.indexed = ReadIndexedPng(bytes);
        } catch (const std::runtime_error& error) {
            throw PictureError(std::string("damaged PNG file (") + error.what() + ")");
        }
    }
    return picture;
}

Picture LoadPicture(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw PictureError("no such file");
    if (std::filesystem::is_directory(path, error)) throw PictureError("a folder, not a picture file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PictureError("cannot open the file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw PictureError("cannot read the file");
    return DecodePicture(bytes);
}

}  // namespace authoring
