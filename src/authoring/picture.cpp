// Loading the author's pictures (PNG, JPEG, GIF, BMP) into 8-bit RGBA; see picture.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/picture.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>

#include "showfile/show_layout.h"
#include "showwriter/regular_file.h"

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

// Where a decoder reads the picture: bytes in memory, or a file from its
// start (read as it is decoded).
struct Input {
    std::span<const uint8_t> bytes;
    std::FILE* file = nullptr;
    uint64_t fileSize = 0;
};

// Whether a PNG file ends with its IEND chunk, walking the chunks' headers
// (the data in between is skipped, not read).  libpng's reader stops when
// it has the pixels and does not notice a file cut short after them.
bool PngHasItsEnd(const Input& input)
{
    uint64_t size = input.file ? input.fileSize : input.bytes.size();
    uint64_t at = 8;
    uint8_t header[8];
    while (at + 12 <= size) {
        if (input.file) {
            if (std::fseek(input.file, static_cast<long>(at), SEEK_SET) != 0 ||
                std::fread(header, 1, 8, input.file) != 8) {
                return false;
            }
        } else {
            std::copy_n(input.bytes.data() + at, 8, header);
        }
        uint64_t length = uint64_t{header[0]} << 24 | uint64_t{header[1]} << 16 | uint64_t{header[2]} << 8 | header[3];
        if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return false;
}

// What is wrong with a picture's size, or nothing.
std::optional<std::string> SizeProblem(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0) {
        return "a picture of no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    }
    if (width * height > MaxPicturePixels) return TooLargeText(width, height);
    return std::nullopt;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Level -1 is a warning (data cut short, a damaged stretch that libjpeg
// fills in); the others are trace messages.
void OnJpegMessage(j_common_ptr info, int level)
{
    if (level >= 0) return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (errors->manager.num_warnings++ == 0) (*info->err->format_message)(info, errors->firstWarning);
}

// JPEG goes through libjpeg-turbo, the decoder made and tested for
// pictures from anywhere.  On error libjpeg jumps back here; nothing with a
// destructor is created between the jump buffer and the calls that may jump.
bool DecodeJpeg(const Input& input, Picture& picture, std::string& why, const BeforeDecoding& before)
{
    jpeg_decompress_struct info{};
    auto errors = std::make_unique<JpegErrors>();
    info.err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = OnJpegError;
    errors->manager.emit_message = OnJpegMessage;
    std::vector<uint8_t>& rgba = picture.rgba;
    if (setjmp(errors->jump) != 0) {
        why = std::string("damaged or unsupported JPEG file (") + errors->message + ")";
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    if (input.file) {
        jpeg_stdio_src(&info, input.file);
    } else {
        jpeg_mem_src(&info, input.bytes.data(), static_cast<unsigned long>(input.bytes.size()));
    }
    jpeg_read_header(&info, TRUE);
    if (auto problem = SizeProblem(info.image_width, info.image_height)) {
        why = *problem;
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        why = "a JPEG file in CMYK colours, which are not supported";
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    if (before) before(static_cast<uint64_t>(info.image_width) * info.image_height);
    jpeg_start_decompress(&info);
    rgba.assign(static_cast<size_t>(info.output_width) * info.output_height * 4, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgba[static_cast<size_t>(info.output_scanline) * info.output_width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    long warnings = errors->manager.num_warnings;
    if (warnings > 0) {
        picture.warnings.push_back(std::string("the JPEG data is damaged or cut short (") + errors->firstWarning +
                                   (warnings > 1 ? "; " + std::to_string(warnings) + " warnings in all" : "") +
                                   "): what is missing is filled in");
    }
    return true;
}

// PNG goes through libpng's simplified reader, which converts every colour
// type and bit depth to 8-bit RGBA.
bool DecodePng(const Input& input, Picture& picture, std::string& why, const BeforeDecoding& before)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool begun = input.file ? png_image_begin_read_from_stdio(&image, input.file)
                            : png_image_begin_read_from_memory(&image, input.bytes.data(), input.bytes.size());
    if (!begun) {
        why = std::string("damaged or unsupported PNG file (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    if (auto problem = SizeProblem(image.width, image.height)) {
        why = *problem;
        png_image_free(&image);
        return false;
    }
    const bool palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGBA;
    if (before) before(static_cast<uint64_t>(image.width) * image.height);
    picture.rgba.assign(static_cast<size_t>(PNG_IMAGE_SIZE(image)), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        why = std::string("damaged or unsupported PNG file (") + image.message + ")";
        png_image_free(&image);
        picture.rgba.clear();
        return false;
    }
    if ((image.warning_or_error & PNG_IMAGE_WARNING) != 0) {
        picture.warnings.push_back(std::string("libpng warns: ") + image.message);
    }
    if (!PngHasItsEnd(input)) {
        picture.warnings.push_back("the PNG file is cut short: it ends before its IEND chunk");
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // A palette PNG made for the screen keeps its indices and palette.
    if (palette && picture.width == FrameWidth && picture.height == FrameHeight) {
        try {
            if (input.file) {
                std::rewind(input.file);
                picture.indexed = ReadIndexedPng(input.file);
            } else {
                picture.indexed = ReadIndexedPng(input.bytes);
            }
        } catch (const std::runtime_error& error) {
            why = std::string("damaged PNG file (") + error.what() + ")";
            return false;
        }
    }
    return true;
}

// GIF and BMP through stb_image.
bool DecodeStb(const Input& input, Picture& picture, std::string& why, const BeforeDecoding& before)
{
    int width = 0, height = 0, channels = 0;
    bool known = input.file ? stbi_info_from_file(input.file, &width, &height, &channels)
                            : stbi_info_from_memory(input.bytes.data(), static_cast<int>(input.bytes.size()), &width,
                                                    &height, &channels);
    if (known) {
        if (auto problem = SizeProblem(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
            why = *problem;
            return false;
        }
        if (before) before(static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    }
    stbi_uc* pixels = input.file ? stbi_load_from_file(input.file, &width, &height, &channels, 4)
                                 : stbi_load_from_memory(input.bytes.data(), static_cast<int>(input.bytes.size()),
                                                         &width, &height, &channels, 4);
    if (!pixels) {
        why = "damaged or unsupported " + picture.format + " file (" + stbi_failure_reason() + ")";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return true;
}

Picture Decode(const Input& input, std::span<const uint8_t> head, const BeforeDecoding& before)
{
    Picture picture;
    picture.format = FormatOf(head);
    if (picture.format.empty()) throw PictureError("not a PNG, JPEG, GIF or BMP file");
    std::string why;
    bool decoded = picture.format == "JPEG"  ? DecodeJpeg(input, picture, why, before)
                   : picture.format == "PNG" ? DecodePng(input, picture, why, before)
                                             : DecodeStb(input, picture, why, before);
    if (!decoded) throw PictureError(why);
    return picture;
}

}  // namespace

std::string TooLargeText(uint64_t width, uint64_t height)
{
    return "too large (" + std::to_string(width) + " x " + std::to_string(height) + "; at most " +
           std::to_string(MaxPicturePixels) + " pixels)";
}

Picture DecodePicture(std::span<const uint8_t> bytes, const BeforeDecoding& before)
{
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw PictureError("the file is too large");
    return Decode(Input{bytes, nullptr, bytes.size()}, bytes, before);
}

Picture LoadPicture(const std::filesystem::path& path, const BeforeDecoding& before)
{
    std::optional<showwriter::RegularFile> file;
    try {
        file.emplace(path);
    } catch (const showwriter::FileReadError& error) {
        throw PictureError(error.reason);
    }
    if (file->size() > MaxPictureFileBytes) {
        throw PictureError("the file is " + std::to_string(file->size()) + " bytes long; a picture file is at most " +
                           showwriter::SizeText(MaxPictureFileBytes));
    }
    uint8_t head[8] = {};
    std::span<const uint8_t> start(head, file->readAt(0, head));
    int descriptor = ::dup(file->descriptor());
    std::FILE* stream = descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr;
    if (!stream) {
        if (descriptor >= 0) ::close(descriptor);
        throw PictureError(std::string("cannot read the file: ") + std::strerror(errno));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(stream, std::fclose);
    std::rewind(stream);
    return Decode(Input{{}, stream, file->size()}, start, before);
}

}  // namespace authoring
