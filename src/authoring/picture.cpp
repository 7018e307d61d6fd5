#include "authoring/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>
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

// Pictures larger than this many pixels are refused before any memory is
// taken for them (a 16384 x 16384 photo is 1 GiB of RGBA).
constexpr uint64_t MaxPixels = 64ull * 1024 * 1024;

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// JPEG goes through libjpeg-turbo, the decoder made and tested for
// pictures from anywhere.  On error libjpeg jumps back here; nothing with a
// destructor is created between the jump buffer and the calls that may jump.
bool DecodeJpeg(std::span<const uint8_t> bytes, Picture& picture, std::string& why)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    std::vector<uint8_t>& rgba = picture.rgba;
    if (setjmp(errors.jump) != 0) {
        why = errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(errors.message, sizeof errors.message, "CMYK colours are not supported");
        jpeg_destroy_decompress(&info);
        why = errors.message;
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    uint64_t pixels = static_cast<uint64_t>(info.output_width) * info.output_height;
    if (pixels == 0 || pixels > MaxPixels) {
        std::snprintf(errors.message, sizeof errors.message, "%ux%u pixels: empty or too large", info.output_width,
                      info.output_height);
        jpeg_destroy_decompress(&info);
        why = errors.message;
        return false;
    }
    rgba.assign(static_cast<size_t>(pixels) * 4, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgba[static_cast<size_t>(info.output_scanline) * info.output_width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// PNG goes through libpng's simplified reader, which converts every colour
// type and bit depth to 8-bit RGBA.
bool DecodePng(std::span<const uint8_t> bytes, Picture& picture, std::string& why)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        why = image.message;
        png_image_free(&image);
        return false;
    }
    uint64_t pixels = static_cast<uint64_t>(image.width) * image.height;
    if (pixels == 0 || pixels > MaxPixels) {
        why = std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels: empty or too large";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.assign(static_cast<size_t>(PNG_IMAGE_SIZE(image)), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        why = image.message;
        png_image_free(&image);
        picture.rgba.clear();
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return true;
}

}  // namespace

Picture DecodePicture(std::span<const uint8_t> bytes)
{
    Picture picture;
    picture.format = FormatOf(bytes);
    if (picture.format.empty()) throw PictureError("not a PNG, JPEG, GIF or BMP file");
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw PictureError("the file is too large");

    if (picture.format == "JPEG") {
        std::string why;
        if (!DecodeJpeg(bytes, picture, why)) throw PictureError("damaged or unsupported JPEG file (" + why + ")");
        return picture;
    }
    if (picture.format == "PNG") {
        std::string why;
        if (!DecodePng(bytes, picture, why)) throw PictureError("damaged or unsupported PNG file (" + why + ")");
        try {
            picture.indexed = ReadIndexedPng(bytes);
        } catch (const std::runtime_error& error) {
            throw PictureError(std::string("damaged PNG file (") + error.what() + ")");
        }
        return picture;
    }

    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > MaxPixels) {
        throw PictureError(picture.format + " file of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels: too large");
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) throw PictureError(std::string("damaged or unsupported ") + picture.format + " file (" + stbi_failure_reason() + ")");
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);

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
