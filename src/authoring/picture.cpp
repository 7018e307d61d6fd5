// Loading the author's pictures into 8-bit RGBA (see picture.h): the PNG,
// JPEG, GIF and BMP decoders, the steps shared by every format
// (picture_internal.h) and the choice of decoder by the file's first bytes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/picture.h"
#include "authoring/picture_internal.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <lcms2.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <stb_image.h>

#include "showfile/show_layout.h"
#include "showwriter/regular_file.h"

namespace authoring {

using namespace picture_detail;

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

// What walking a PNG file's chunks finds: whether it ends with its IEND
// chunk (libpng's reader stops when it has the pixels and does not notice a
// file cut short after them), and the data of its eXIf chunk, if any.
struct PngChunks {
    bool hasEnd = false;
    bool hasIcc = false;  // an iCCP chunk
    std::vector<uint8_t> exif;
};

// The longest eXIf chunk read for its orientation; a longer one is ignored.
constexpr uint64_t MaxPngExifBytes = 1024 * 1024;

// Walks the chunks' headers; the data in between is skipped, not read,
// but for an eXIf chunk's.
PngChunks WalkPngChunks(const Input& input)
{
    PngChunks chunks;
    uint64_t size = input.file ? input.fileSize : input.bytes.size();
    uint64_t at = 8;
    uint8_t header[8];
    while (at + 12 <= size) {
        if (input.file) {
            if (std::fseek(input.file, static_cast<long>(at), SEEK_SET) != 0 ||
                std::fread(header, 1, 8, input.file) != 8) {
                return chunks;
            }
        } else {
            std::copy_n(input.bytes.data() + at, 8, header);
        }
        uint64_t length = uint64_t{header[0]} << 24 | uint64_t{header[1]} << 16 | uint64_t{header[2]} << 8 | header[3];
        if (std::memcmp(header + 4, "IEND", 4) == 0) {
            chunks.hasEnd = true;
            return chunks;
        }
        if (std::memcmp(header + 4, "iCCP", 4) == 0) chunks.hasIcc = true;
        if (std::memcmp(header + 4, "eXIf", 4) == 0 && chunks.exif.empty() && length <= MaxPngExifBytes &&
            at + 12 + length <= size) {
            chunks.exif.resize(length);
            if (input.file) {
                if (std::fread(chunks.exif.data(), 1, length, input.file) != length) chunks.exif.clear();
            } else {
                std::copy_n(input.bytes.data() + at + 8, length, chunks.exif.data());
            }
        }
        at += 12 + length;
    }
    return chunks;
}

// A PNG's ICC profile (its iCCP chunk, inflated and checked by libpng),
// read with libpng's full reader up to the pixels; empty when libpng finds
// it damaged.  The simplified reader that decodes the pixels does not give
// the profile.
std::vector<uint8_t> PngIccProfile(const Input& input)
{
    struct Memory {
        std::span<const uint8_t> bytes;
        size_t at = 0;
    } memory{input.bytes};
    std::vector<uint8_t> icc;
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
        [](png_structp, png_const_charp) {});
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return icc;
    }
    // libpng jumps back here on error; nothing with a destructor is created
    // between here and the calls that may jump.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    if (input.file) {
        std::rewind(input.file);
        png_init_io(png, input.file);
    } else {
        png_set_read_fn(png, &memory, [](png_structp png, png_bytep data, size_t length) {
            auto* from = static_cast<Memory*>(png_get_io_ptr(png));
            if (length > from->bytes.size() - from->at) png_error(png, "the file ends early");
            std::memcpy(data, from->bytes.data() + from->at, length);
            from->at += length;
        });
    }
    png_read_info(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile) {
        icc.assign(profile, profile + length);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return icc;
}

// Whether an ICC profile is sRGB's own (by its description, as "sRGB
// IEC61966-2.1"): the pixels are then used as they are.
bool IsSrgbProfile(cmsHPROFILE profile)
{
    char description[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    description[sizeof description - 1] = 0;
    return std::strstr(description, "sRGB") != nullptr;
}

}  // namespace

namespace picture_detail {

// Converts CMYK pixels (four bytes each) to RGBA in place, naively: red is
// 255 x (1 - cyan) x (1 - black), and so on, with no colour profile.  Adobe's
// CMYK JPEGs (those with its APP14 marker, as Photoshop writes them) store
// the inks inverted, 255 for none.
void CmykToRgba(std::vector<uint8_t>& pixels, bool inverted)
{
    for (size_t at = 0; at + 4 <= pixels.size(); at += 4) {
        unsigned c = pixels[at], m = pixels[at + 1], y = pixels[at + 2], k = pixels[at + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        pixels[at] = static_cast<uint8_t>((c * k + 127) / 255);
        pixels[at + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        pixels[at + 2] = static_cast<uint8_t>((y * k + 127) / 255);
        pixels[at + 3] = 255;
    }
}

size_t ReadAt(const Input& input, uint64_t offset, uint8_t* to, size_t size)
{
    if (input.file) {
        if (offset > static_cast<uint64_t>(LONG_MAX) ||
            std::fseek(input.file, static_cast<long>(offset), SEEK_SET) != 0) {
            return 0;
        }
        return std::fread(to, 1, size, input.file);
    }
    if (offset >= input.bytes.size()) return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, input.bytes.size() - offset));
    std::memcpy(to, input.bytes.data() + offset, size);
    return size;
}

// Converts the RGBA pixels from the colours of the picture's own ICC profile
// (an RGB one: Display P3, Adobe RGB, ...) to sRGB's, with Little CMS.  A
// profile of sRGB, or of other colours than RGB (a grey one, a CMYK one),
// leaves the pixels as they are; a profile that cannot be read brings a
// warning.
void ToSrgb(Picture& picture, const std::vector<uint8_t>& icc)
{
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!from) {
        picture.warnings.push_back("the picture's ICC colour profile is damaged: its colours are taken as sRGB");
        return;
    }
    if (cmsGetColorSpace(from) != cmsSigRgbData || IsSrgbProfile(from)) {
        cmsCloseProfile(from);
        return;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        srgb ? cmsCreateTransform(from, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0) : nullptr;
    cmsCloseProfile(from);
    if (srgb) cmsCloseProfile(srgb);
    if (!transform) {
        picture.warnings.push_back(
            "the picture's ICC colour profile cannot be used for converting: its colours are taken as sRGB");
        return;
    }
    // Row by row (the pixel count of a row fits lcms2's 32-bit count), in
    // place: the alpha bytes are left as they are.
    const size_t row = static_cast<size_t>(picture.width) * 4;
    for (size_t at = 0; at + row <= picture.rgba.size(); at += row) {
        cmsDoTransform(transform, picture.rgba.data() + at, picture.rgba.data() + at,
                       static_cast<cmsUInt32Number>(picture.width));
    }
    cmsDeleteTransform(transform);
}

// The Orientation tag (1 to 8) of Exif data, given as a TIFF structure
// ("II*" or "MM*" onwards); 1 (as stored) when the tag is missing, out of
// range or the data is damaged.
int ExifOrientation(const uint8_t* tiff, size_t size)
{
    if (size < 8 || size > UINT32_MAX - 6) return 1;
    // libexif reads Exif data from its "Exif\0\0" header on, as in a JPEG's
    // APP1 segment.
    std::vector<uint8_t> segment{'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff, tiff + size);
    ExifData* data = exif_data_new();
    if (!data) return 1;
    // Only reading: no tags added or fixed up.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, segment.data(), static_cast<unsigned int>(segment.size()));
    int orientation = 1;
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data && entry->size >= 2) {
        int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
        if (value >= 1 && value <= 8) orientation = value;
    }
    exif_data_unref(data);
    return orientation;
}

// Turns and mirrors RGBA pixels as an Exif orientation (2 to 8) says, so
// that they stand as the picture is meant to be seen: 2 mirrored left to
// right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored along
// the diagonal from the top left, 6 turned a quarter clockwise, 7 mirrored
// along the other diagonal, 8 turned a quarter anticlockwise.  Orientations
// 5 to 8 swap the width and the height.
void Orient(Picture& picture, int orientation)
{
    if (orientation < 2 || orientation > 8) return;
    const ptrdiff_t width = picture.width, height = picture.height;
    const bool swaps = orientation >= 5;
    const ptrdiff_t outWidth = swaps ? height : width, outHeight = swaps ? width : height;
    // The stored pixel of the turned pixel (x, y) is origin + x * stepX +
    // y * stepY.
    const ptrdiff_t last = width - 1, bottom = (height - 1) * width;
    struct Walk {
        ptrdiff_t origin, stepX, stepY;
    };
    const Walk walks[9] = {{},
                           {0, 1, width},
                           {last, -1, width},
                           {bottom + last, -1, -width},
                           {bottom, 1, -width},
                           {0, width, 1},
                           {bottom, -width, 1},
                           {bottom + last, -width, -1},
                           {last, width, -1}};
    const Walk walk = walks[orientation];
    std::vector<uint32_t> from(static_cast<size_t>(width * height));
    std::memcpy(from.data(), picture.rgba.data(), from.size() * 4);
    uint8_t* to = picture.rgba.data();
    // In tiles, so that a quarter turn reads the stored rows a few cache
    // lines at a time.
    constexpr ptrdiff_t Tile = 32;
    for (ptrdiff_t tileY = 0; tileY < outHeight; tileY += Tile) {
        for (ptrdiff_t tileX = 0; tileX < outWidth; tileX += Tile) {
            const ptrdiff_t endY = std::min(tileY + Tile, outHeight), endX = std::min(tileX + Tile, outWidth);
            for (ptrdiff_t y = tileY; y < endY; ++y) {
                const uint32_t* source = from.data() + walk.origin + y * walk.stepY;
                uint8_t* target = to + (y * outWidth) * 4;
                for (ptrdiff_t x = tileX; x < endX; ++x) std::memcpy(target + x * 4, source + x * walk.stepX, 4);
            }
        }
    }
    picture.width = static_cast<int>(outWidth);
    picture.height = static_cast<int>(outHeight);
    // The palette PNG's own indices stand as stored: the turned picture is
    // fitted and quantized as any other.
    picture.indexed.reset();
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

}  // namespace picture_detail

namespace {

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

// Where the stored pixel (x, y) of a width x height picture stands once
// turned as an Exif orientation (2 to 8) says: at origin + x * stepX +
// y * stepY in the turned picture.
struct Placement {
    ptrdiff_t origin, stepX, stepY;
};

Placement PlacementOf(int orientation, ptrdiff_t width, ptrdiff_t height)
{
    switch (orientation) {
    case 2: return {width - 1, -1, width};
    case 3: return {(height - 1) * width + width - 1, -1, -width};
    case 4: return {(height - 1) * width, 1, -width};
    case 5: return {0, height, 1};
    case 6: return {height - 1, height, -1};
    case 7: return {(width - 1) * height + height - 1, -height, -1};
    case 8: return {(width - 1) * height, -height, 1};
    default: return {0, 1, width};
    }
}

}  // namespace

namespace picture_detail {

// Converts CMYK pixels (four bytes each, the inks inverted as in Adobe's
// JPEGs or not) to RGBA in place through the picture's own CMYK ICC profile
// to sRGB, with Little CMS; false, the pixels untouched, when there is no
// such profile or it cannot be used.
bool CmykProfileToRgba(std::vector<uint8_t>& pixels, int width, const std::vector<uint8_t>& icc, bool inverted)
{
    if (icc.empty() || width <= 0) return false;
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!from) return false;
    cmsHTRANSFORM transform = nullptr;
    if (cmsGetColorSpace(from) == cmsSigCmykData) {
        if (cmsHPROFILE srgb = cmsCreate_sRGBProfile()) {
            transform = cmsCreateTransform(from, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_RGBA_8,
                                           INTENT_PERCEPTUAL, 0);
            cmsCloseProfile(srgb);
        }
    }
    cmsCloseProfile(from);
    if (!transform) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> inks(row);
    for (size_t at = 0; at + row <= pixels.size(); at += row) {
        std::memcpy(inks.data(), pixels.data() + at, row);
        cmsDoTransform(transform, inks.data(), pixels.data() + at, static_cast<cmsUInt32Number>(width));
        for (size_t alpha = at + 3; alpha < at + row; alpha += 4) pixels[alpha] = 255;
    }
    cmsDeleteTransform(transform);
    return true;
}

}  // namespace picture_detail

namespace {

// libjpeg's DCT scaling decodes at scale / 8 of the full size (a scale of
// 1 to 8), for much less work than decoding all the pixels and resampling
// them.
constexpr int JpegScaleDenominator = 8;

// Sets the JPEG's decoding scale to the smallest whose output is at least
// the least size each way (the least size is upright, the stored pixels
// turned by orientations 5 to 8 the other way), and its output size; the
// scale chosen, JpegScaleDenominator for the full size.
int JpegScale(jpeg_decompress_struct& info, int orientation, const LeastSize& least)
{
    info.scale_denom = JpegScaleDenominator;
    info.scale_num = JpegScaleDenominator;
    if (least) {
        const bool swaps = orientation >= 5;
        const auto [wide, high] = swaps
                                      ? least(static_cast<int>(info.image_height), static_cast<int>(info.image_width))
                                      : least(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
        const JDIMENSION leastWidth = static_cast<JDIMENSION>(std::max(1, swaps ? high : wide));
        const JDIMENSION leastHeight = static_cast<JDIMENSION>(std::max(1, swaps ? wide : high));
        for (int scale = 1; scale < JpegScaleDenominator; ++scale) {
            info.scale_num = static_cast<unsigned int>(scale);
            jpeg_calc_output_dimensions(&info);
            if (info.output_width >= leastWidth && info.output_height >= leastHeight) return scale;
        }
        info.scale_num = JpegScaleDenominator;
    }
    jpeg_calc_output_dimensions(&info);
    return JpegScaleDenominator;
}

// JPEG goes through libjpeg-turbo, the decoder made and tested for
// pictures from anywhere.  On error libjpeg jumps back here; nothing with a
// destructor is created between the jump buffer and the calls that may jump.
// A picture whose Exif orientation asks for it is turned as it is decoded
// (orientation is then 1).
bool DecodeJpeg(const Input& input, Picture& picture, int& orientation, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before)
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
    // The Exif segment, for the picture's orientation.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    // The ICC profile's APP2 chunks, for its colours.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(&info, &profile, &profileLength)) {
        icc.assign(profile, profile + profileLength);
        std::free(profile);
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            orientation = ExifOrientation(marker->data + 6, marker->data_length - 6);
            break;
        }
    }
    if (auto problem = SizeProblem(info.image_width, info.image_height)) {
        why = *problem;
        jpeg_destroy_decompress(&info);
        return false;
    }
    // A CMYK picture (or YCCK, which libjpeg turns into CMYK) is decoded to
    // CMYK, four bytes a pixel as RGBA, and converted in place below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    const int scale = JpegScale(info, orientation, input.least);
    if (before) before(static_cast<uint64_t>(info.output_width) * info.output_height);
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width, height = info.output_height;
    const bool swaps = orientation >= 5;
    picture.fullWidth = static_cast<int>(swaps ? info.image_height : info.image_width);
    picture.fullHeight = static_cast<int>(swaps ? info.image_width : info.image_height);
    picture.decodedScale = static_cast<double>(scale) / JpegScaleDenominator;
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    if (orientation == 1) {
        while (info.output_scanline < height) {
            JSAMPROW row = &rgba[static_cast<size_t>(info.output_scanline) * width * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
    } else {
        // A picture to turn is decoded a strip of rows at a time (in
        // libjpeg's own memory, freed with it), each strip placed where
        // its pixels stand turned: no second picture-sized buffer.
        constexpr JDIMENSION StripRows = 16;
        JSAMPARRAY strip =
            (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, width * 4, StripRows);
        const Placement place = PlacementOf(orientation, width, height);
        while (info.output_scanline < height) {
            const ptrdiff_t first = info.output_scanline;
            JDIMENSION rows = 0;
            while (rows < StripRows && info.output_scanline < height) {
                rows += jpeg_read_scanlines(&info, strip + rows, StripRows - rows);
            }
            for (ptrdiff_t x = 0; x < static_cast<ptrdiff_t>(width); ++x) {
                for (JDIMENSION row = 0; row < rows; ++row) {
                    const ptrdiff_t to = place.origin + x * place.stepX + (first + row) * place.stepY;
                    std::memcpy(&rgba[static_cast<size_t>(to) * 4], strip[row] + x * 4, 4);
                }
            }
        }
        if (orientation >= 5) std::swap(picture.width, picture.height);
        orientation = 1;  // done
    }
    const bool inverted = info.saw_Adobe_marker != 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk && !CmykProfileToRgba(rgba, picture.width, icc, inverted)) CmykToRgba(rgba, inverted);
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
bool DecodePng(const Input& input, Picture& picture, int& orientation, std::vector<uint8_t>& icc, std::string& why,
               const BeforeDecoding& before)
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
    PngChunks chunks = WalkPngChunks(input);
    if (!chunks.hasEnd) {
        picture.warnings.push_back("the PNG file is cut short: it ends before its IEND chunk");
    }
    if (!chunks.exif.empty()) orientation = ExifOrientation(chunks.exif.data(), chunks.exif.size());
    if (chunks.hasIcc) icc = PngIccProfile(input);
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

uint32_t Little16(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8; }
uint32_t Little32(const uint8_t* at) { return Little16(at) | Little16(at + 2) << 16; }

// A GIF's LZW codes are at most 12 bits long and each stands for at most
// 4096 pixels (the size of the code table), so a byte of LZW data holds at
// most 2731 pixels.
constexpr uint64_t MaxGifPixelsPerByte = 2731;

// What the header of a GIF or BMP file claims, read before stb_image takes
// memory for the pixels: a reason to refuse the file (its header claims a
// picture far larger than the file can hold, or a size no picture has) or
// a warning (it is cut short: stb_image fills in what is missing without a
// word).
//
// - An uncompressed BMP (BI_RGB or BI_BITFIELDS) needs a row of
//   (width x bits a pixel, rounded up to 4 bytes) for each row of its
//   height after its pixel offset.  With less than half of that it is
//   refused; with less than all of it, it is cut short.  (stb_image reads
//   no run-length BMPs.)
// - A GIF needs one byte for every MaxGifPixelsPerByte pixels of its screen
//   at least: a smaller file is refused.  Its first frame's data must end
//   with its block terminator, or it is cut short.
struct ClaimCheck {
    std::string damaged;  // a size no picture has
    std::string refusal;  // a size the file cannot hold
    std::string warning;
};

std::string ClaimText(const std::string& format, uint64_t width, uint64_t height, uint64_t fileSize)
{
    return "the " + format + " file claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels but holds only " + std::to_string(fileSize) + " bytes";
}

ClaimCheck CheckBmpClaim(const Input& input)
{
    ClaimCheck check;
    uint8_t header[34] = {};
    if (ReadAt(input, 0, header, sizeof header) < sizeof header) return check;  // stb_image says what is wrong
    const uint64_t offset = Little32(header + 10), headerSize = Little32(header + 14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (headerSize == 12) {
        width = Little16(header + 18);
        height = Little16(header + 20);
        bits = Little16(header + 24);
    } else {
        width = static_cast<int32_t>(Little32(header + 18));
        height = static_cast<int32_t>(Little32(header + 22));
        bits = Little16(header + 28);
        compression = Little32(header + 30);
    }
    if (width < 0) {
        check.damaged = "damaged BMP file (its width is " + std::to_string(width) + ")";
        return check;
    }
    if (height < 0) height = -height;  // stored top row first
    constexpr uint32_t Uncompressed = 0, Bitfields = 3;
    if ((compression != Uncompressed && compression != Bitfields) || bits == 0 || bits > 32) return check;
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t needed = rowBytes * static_cast<uint64_t>(height);
    const uint64_t held = input.fileSize > offset ? input.fileSize - offset : 0;
    if (held * 2 < needed) {
        check.refusal = ClaimText("BMP", static_cast<uint64_t>(width), static_cast<uint64_t>(height), input.fileSize) +
                        " (its pixels take " + std::to_string(needed) + " bytes)";
    } else if (held < needed) {
        check.warning = "the BMP file is cut short: it holds " + std::to_string(held) + " of the " +
                        std::to_string(needed) + " bytes of its pixels; what is missing is filled in";
    }
    return check;
}

ClaimCheck CheckGifClaim(const Input& input)
{
    ClaimCheck check;
    uint8_t header[13] = {};
    if (ReadAt(input, 0, header, sizeof header) < sizeof header) return check;  // stb_image says what is wrong
    const uint64_t width = Little16(header + 6), height = Little16(header + 8);
    if (width * height > input.fileSize * MaxGifPixelsPerByte) {
        check.refusal = ClaimText("GIF", width, height, input.fileSize) + " (a GIF file holds at most " +
                        std::to_string(MaxGifPixelsPerByte) + " pixels a byte)";
        return check;
    }
    // To the first frame (its image descriptor), past the global colour
    // table and the extension blocks; then through the frame's data blocks.
    const std::string cutShort =
        "the GIF file is cut short: its first frame's data ends early; what is missing is "
        "filled in";
    uint64_t at = 13;
    if (header[10] & 0x80) at += 3u << ((header[10] & 7) + 1);
    auto skipBlocks = [&]() {  // false when the file ends before the terminator
        uint8_t length = 0;
        while (ReadAt(input, at, &length, 1) == 1) {
            at += 1 + length;
            if (length == 0) return at <= input.fileSize;
        }
        return false;
    };
    uint8_t introducer = 0;
    while (ReadAt(input, at, &introducer, 1) == 1) {
        if (introducer == 0x21) {  // an extension: its label, then its blocks
            at += 2;
            if (!skipBlocks()) return check;  // no frame: stb_image says so
        } else if (introducer == 0x2C) {
            uint8_t descriptor[10] = {};
            if (ReadAt(input, at, descriptor, sizeof descriptor) < sizeof descriptor) {
                check.warning = cutShort;
                return check;
            }
            at += sizeof descriptor;
            if (descriptor[9] & 0x80) at += 3u << ((descriptor[9] & 7) + 1);
            at += 1;  // the LZW code size
            if (!skipBlocks()) check.warning = cutShort;
            return check;
        } else {
            return check;  // damaged: stb_image says so
        }
    }
    return check;
}

// GIF and BMP through stb_image, once their headers' claims are checked
// against the file's size.
bool DecodeStb(const Input& input, Picture& picture, std::string& why, const BeforeDecoding& before)
{
    ClaimCheck claim = picture.format == "BMP" ? CheckBmpClaim(input) : CheckGifClaim(input);
    if (!claim.damaged.empty()) {
        why = claim.damaged;
        return false;
    }
    if (input.file) std::rewind(input.file);
    int width = 0, height = 0, channels = 0;
    bool known = input.file ? stbi_info_from_file(input.file, &width, &height, &channels)
                            : stbi_info_from_memory(input.bytes.data(), static_cast<int>(input.bytes.size()), &width,
                                                    &height, &channels);
    // stb_image gives the height of a BMP stored top row first as it is
    // stored, negative.
    if (known && picture.format == "BMP" && height < 0) height = height == INT_MIN ? INT_MAX : -height;
    if (known) {
        if (auto problem = SizeProblem(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
            why = *problem;
            return false;
        }
    }
    // Over the pixel limit is the first reason; a claim the file cannot
    // hold the next.
    if (!claim.refusal.empty()) {
        why = claim.refusal;
        return false;
    }
    if (known) {
        if (before) before(static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    }
    stbi_uc* pixels = input.file ? stbi_load_from_file(input.file, &width, &height, &channels, 4)
                                 : stbi_load_from_memory(input.bytes.data(), static_cast<int>(input.bytes.size()),
                                                         &width, &height, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        why = "damaged or unsupported " + picture.format + " file" +
              (reason && *reason ? std::string(" (") + reason + ")" : std::string());
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    if (!claim.warning.empty()) picture.warnings.push_back(claim.warning);
    return true;
}

Picture Decode(const Input& input, std::span<const uint8_t> head, const BeforeDecoding& before)
{
    Picture picture;
    picture.format = FormatOf(head);
    if (picture.format.empty()) picture.format = OtherFormatOf(head);
    if (picture.format.empty()) throw PictureError(std::string("not a ") + PictureFormatsText + " file");
    std::string why;
    int orientation = 1;
    std::vector<uint8_t> icc;
    bool decoded = false;
    if (picture.format == "JPEG") {
        decoded = DecodeJpeg(input, picture, orientation, icc, why, before);
    } else if (picture.format == "PNG") {
        decoded = DecodePng(input, picture, orientation, icc, why, before);
    } else if (picture.format == "WEBP") {
        decoded = DecodeWebp(input, picture, orientation, icc, why, before);
    } else if (picture.format == "TIFF") {
        decoded = DecodeTiff(input, picture, orientation, icc, why, before);
    } else if (picture.format == "HEIC" || picture.format == "AVIF") {
        decoded = DecodeHeif(input, picture, icc, why, before);
    } else {
        decoded = DecodeStb(input, picture, why, before);
    }
    if (!decoded) throw PictureError(why);
    // A palette PNG made for the screen keeps its colours as they are.
    if (!icc.empty() && !picture.indexed) ToSrgb(picture, icc);
    // Only a picture whose Exif data says so is turned (a JPEG already as
    // it is decoded; HEIC and AVIF by libheif, as their own boxes say).
    if (orientation != 1) Orient(picture, orientation);
    if (picture.fullWidth == 0) {
        picture.fullWidth = picture.width;
        picture.fullHeight = picture.height;
    }
    return picture;
}

}  // namespace

std::string TooLargeText(uint64_t width, uint64_t height)
{
    return "too large (" + std::to_string(width) + " x " + std::to_string(height) + "; at most " +
           std::to_string(MaxPicturePixels) + " pixels)";
}

Picture DecodePicture(std::span<const uint8_t> bytes, const BeforeDecoding& before, const LeastSize& least)
{
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw PictureError("the file is too large");
    return Decode(Input{bytes, nullptr, bytes.size(), least}, bytes, before);
}

Picture LoadPicture(const std::filesystem::path& path, const BeforeDecoding& before, const LeastSize& least)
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
    uint8_t head[32] = {};
    std::span<const uint8_t> start(head, file->readAt(0, head));
    int descriptor = ::dup(file->descriptor());
    std::FILE* stream = descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr;
    if (!stream) {
        if (descriptor >= 0) ::close(descriptor);
        throw PictureError(std::string("cannot read the file: ") + std::strerror(errno));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(stream, std::fclose);
    std::rewind(stream);
    return Decode(Input{{}, stream, file->size(), least}, start, before);
}

}  // namespace authoring
