// Loading WebP, TIFF, HEIC and AVIF pictures: the right pixels (exact for
// lossless WebP and TIFF), turned as their orientation says exactly once,
// CMYK TIFFs in their RGB colours, ICC profiles applied, and a folder build
// and `init` that take one picture of every format.  The pictures are made
// here with libwebp, libtiff and libheif.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "authoring/picture.h"
#include "colour_profiles.h"
#include "fixtures.h"

namespace formats_test {
namespace {

namespace fs = std::filesystem;
using Colour = std::array<uint8_t, 3>;

// The stored picture: 3 x 2 blocks of 32x32 pixels, each of its own colour
// (large enough for the lossy codecs' blocks to keep their colours).
//   A B C
//   D E F
constexpr int Block = 32;
constexpr int Width = 3 * Block, Height = 2 * Block;
constexpr Colour A{255, 0, 0}, B{0, 255, 0}, C{0, 0, 255}, D{255, 255, 0}, E{255, 0, 255}, F{0, 255, 255};
constexpr Colour Blocks[2][3] = {{A, B, C}, {D, E, F}};

std::vector<uint8_t> StoredRgba()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const Colour& colour = Blocks[y / Block][x / Block];
            rgba.insert(rgba.end(), {colour[0], colour[1], colour[2], 255});
        }
    }
    return rgba;
}

// Exif data as a little-endian TIFF structure whose first directory holds
// only the Orientation tag.
std::vector<uint8_t> OrientationExif(int orientation)
{
    return {'I',  'I',  42, 0, 8, 0, 0, 0,  // the header; the first directory at 8
            1,    0,                        // one entry
            0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<uint8_t>(orientation), 0, 0, 0,  // Orientation, a SHORT
            0,    0,    0,  0};                                                         // no next directory
}

// The same after JPEG's "Exif\0\0" header, as some writers put it.
std::vector<uint8_t> ExifWithHeader(int orientation)
{
    std::vector<uint8_t> exif{'E', 'x', 'i', 'f', 0, 0}, tiff = OrientationExif(orientation);
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    return exif;
}

// ---- Writers ---------------------------------------------------------

struct WebpFixture {
    bool lossless = true;
    std::vector<uint8_t> exif;  // the EXIF chunk, none when empty
    std::vector<uint8_t> icc;   // the ICCP chunk, none when empty
};

std::vector<uint8_t> WebpOf(const std::vector<uint8_t>& rgba, int width, int height, const WebpFixture& fixture)
{
    uint8_t* out = nullptr;
    size_t size = fixture.lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                                   : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 95, &out);
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    if (fixture.exif.empty() && fixture.icc.empty()) return bytes;
    WebPData image{bytes.data(), bytes.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    for (auto [name, data] : {std::pair{"EXIF", &fixture.exif}, std::pair{"ICCP", &fixture.icc}}) {
        if (data->empty()) continue;
        WebPData chunk{data->data(), data->size()};
        EXPECT_EQ(WebPMuxSetChunk(mux, name, &chunk, 1), WEBP_MUX_OK);
    }
    WebPData assembled;
    EXPECT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

std::vector<uint8_t> BlocksWebp(const WebpFixture& fixture) { return WebpOf(StoredRgba(), Width, Height, fixture); }

// An animated WebP (lossless) of two frames: the blocks, then white.
std::vector<uint8_t> AnimatedBlocksWebp()
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(Width, Height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    std::vector<uint8_t> frames[2] = {StoredRgba(), std::vector<uint8_t>(Width * Height * 4, 255)};
    int timestamp = 0;
    for (auto& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = Width;
        picture.height = Height;
        WebPPictureImportRGBA(&picture, frame.data(), Width * 4);
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += 500;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

// sRGB's profile padded to 64 KiB: the header that tells the size no
// longer lies within the first few KiB of the file.
std::vector<uint8_t> LargeSrgbProfile()
{
    std::vector<uint8_t> icc = authoringtest::SrgbProfile();
    icc.resize(64 * 1024, 0);
    return icc;
}

// What a test TIFF holds: its samples as stored (samples a pixel of bits
// each), how they are stored, and its tags.
struct TiffFixture {
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t samples = 3;
    uint16_t bits = 8;
    uint16_t compression = COMPRESSION_NONE;
    int orientation = 0;  // no tag when 0
    std::vector<uint8_t> icc;
};

// The TIFF of width x height pixels whose samples (bits / 8 bytes each, in
// the host's order) are given, written by libtiff.
std::vector<uint8_t> TiffOf(const std::vector<uint8_t>& samples, int width, int height, const TiffFixture& fixture)
{
    testsupport::ScratchDirectory dir;
    const fs::path path = dir.path() / "picture.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, fixture.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fixture.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fixture.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, fixture.compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8u);
    if (fixture.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (fixture.samples == 4 && fixture.photometric == PHOTOMETRIC_RGB) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (fixture.orientation) TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<uint16_t>(fixture.orientation));
    if (!fixture.icc.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(fixture.icc.size()), fixture.icc.data());
    }
    const size_t row = static_cast<size_t>(width) * fixture.samples * fixture.bits / 8;
    std::vector<uint8_t> line(row);
    for (int y = 0; y < height; ++y) {
        std::memcpy(line.data(), samples.data() + y * row, row);
        EXPECT_EQ(TIFFWriteScanline(tiff, line.data(), static_cast<uint32_t>(y), 0), 1);
    }
    TIFFClose(tiff);
    return authoringtest::ReadBytes(path);
}

// The blocks in the TIFF's samples: RGB (or RGBA) of 8 or 16 bits, or
// grey (each block's red).
std::vector<uint8_t> BlocksTiff(TiffFixture fixture)
{
    std::vector<uint8_t> rgba = StoredRgba(), samples;
    for (size_t at = 0; at < rgba.size(); at += 4) {
        for (int s = 0; s < fixture.samples; ++s) {
            const uint8_t value = fixture.photometric == PHOTOMETRIC_MINISBLACK ? rgba[at] : rgba[at + s];
            if (fixture.bits == 16) {
                const uint16_t wide = static_cast<uint16_t>(value * 257);
                samples.resize(samples.size() + 2);
                std::memcpy(&samples[samples.size() - 2], &wide, 2);
            } else {
                samples.push_back(value);
            }
        }
    }
    return TiffOf(samples, Width, Height, fixture);
}

struct HeifFixture {
    heif_compression_format format = heif_compression_HEVC;
    heif_orientation orientation = heif_orientation_normal;  // irot and imir boxes
    std::vector<uint8_t> exif;                               // none when empty
    uint16_t primaries = 0;                                  // of an nclx colour box; libheif's default when 0
    std::vector<uint8_t> rgba = StoredRgba();                // Width x Height
};

std::vector<uint8_t> BlocksHeif(const HeifFixture& fixture)
{
    std::vector<uint8_t> bytes;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_error error = heif_context_get_encoder_for_format(context, fixture.format, &encoder);
    EXPECT_EQ(error.code, heif_error_Ok) << error.message;
    if (error.code != heif_error_Ok) {
        heif_context_free(context);
        return bytes;
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(Width, Height, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, Width, Height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < Height; ++y) std::memcpy(plane + y * stride, fixture.rgba.data() + y * Width * 4, Width * 4);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->save_alpha_channel = 0;
    options->image_orientation = fixture.orientation;
    heif_color_profile_nclx* nclx = nullptr;
    if (fixture.primaries) {
        nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, fixture.primaries);
        heif_nclx_color_profile_set_transfer_characteristics(nclx, heif_transfer_characteristic_IEC_61966_2_1);
        heif_nclx_color_profile_set_matrix_coefficients(nclx, heif_matrix_coefficients_ITU_R_BT_601_6);
        nclx->full_range_flag = 1;
        // The box is written from the picture's own profile, and only
        // without libheif's workaround for macOS, which leaves it out.
        heif_image_set_nclx_color_profile(image, nclx);
        options->output_nclx_profile = nclx;
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_image_handle* handle = nullptr;
    error = heif_context_encode_image(context, image, encoder, options, &handle);
    EXPECT_EQ(error.code, heif_error_Ok) << error.message;
    if (!fixture.exif.empty()) {
        error =
            heif_context_add_exif_metadata(context, handle, fixture.exif.data(), static_cast<int>(fixture.exif.size()));
        EXPECT_EQ(error.code, heif_error_Ok) << error.message;
    }
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                           auto* to = static_cast<std::vector<uint8_t>*>(out);
                           to->insert(to->end(), static_cast<const uint8_t*>(data),
                                      static_cast<const uint8_t*>(data) + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    error = heif_context_write(context, &writer, &bytes);
    EXPECT_EQ(error.code, heif_error_Ok) << error.message;
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    if (nclx) heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// ---- The table ---------------------------------------------------------

// A fixture of defaults, changed as change says (if given).
template <typename Fixture>
Fixture Made(void (*change)(Fixture&))
{
    Fixture fixture;
    if (change) change(fixture);
    return fixture;
}

struct FormatCase {
    const char* what;
    const char* format;  // as Picture::format says it
    std::function<std::vector<uint8_t>()> make;
    int width, height;                // as loaded
    Colour topLeft, topRight;         // the blocks in those corners
    int tolerance;                    // of each channel at a block's centre
    bool exact = false;               // every pixel as stored (orientation 1, lossless)
    heif_compression_format needs{};  // the libheif encoder the case needs, if any
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.what; }

std::vector<FormatCase> FormatCases()
{
    constexpr int W = Width, H = Height;
    auto webp = [](void (*change)(WebpFixture&)) { return [fixture = Made(change)] { return BlocksWebp(fixture); }; };
    auto tiff = [](void (*change)(TiffFixture&)) { return [fixture = Made(change)] { return BlocksTiff(fixture); }; };
    auto heif = [](void (*change)(HeifFixture&)) { return [fixture = Made(change)] { return BlocksHeif(fixture); }; };
    return {
        {"WebpLossless", "WEBP", webp({}), W, H, A, C, 0, true},
        {"WebpLossy", "WEBP", webp([](auto& s) { s.lossless = false; }), W, H, A, C, 12},
        {"WebpExif3", "WEBP", webp([](auto& s) { s.exif = OrientationExif(3); }), W, H, F, D, 0},
        {"WebpExif6", "WEBP", webp([](auto& s) { s.exif = OrientationExif(6); }), H, W, D, A, 0},
        {"WebpExif8", "WEBP", webp([](auto& s) { s.exif = OrientationExif(8); }), H, W, C, F, 0},
        {"WebpExif2WithExifHeader", "WEBP", webp([](auto& s) { s.exif = ExifWithHeader(2); }), W, H, C, A, 0},
        {"WebpAnimatedFirstFrame", "WEBP", AnimatedBlocksWebp, W, H, A, C, 0, true},
        {"WebpLargeProfile", "WEBP", webp([](auto& s) { s.icc = LargeSrgbProfile(); }), W, H, A, C, 0, true},
        {"WebpSrgbProfile", "WEBP", webp([](auto& s) { s.icc = authoringtest::SrgbProfile(); }), W, H, A, C, 0, true},
        {"TiffRgb", "TIFF", tiff({}), W, H, A, C, 0, true},
        {"TiffRgbLzw", "TIFF", tiff([](auto& s) { s.compression = COMPRESSION_LZW; }), W, H, A, C, 0, true},
        {"TiffRgbDeflate", "TIFF", tiff([](auto& s) { s.compression = COMPRESSION_ADOBE_DEFLATE; }), W, H, A, C, 0,
         true},
        {"TiffRgbPackBits", "TIFF", tiff([](auto& s) { s.compression = COMPRESSION_PACKBITS; }), W, H, A, C, 0, true},
        {"TiffRgba", "TIFF", tiff([](auto& s) { s.samples = 4; }), W, H, A, C, 0, true},
        {"TiffRgb16Bits", "TIFF", tiff([](auto& s) { s.bits = 16; }), W, H, A, C, 0, true},
        // Grey of each block's red: A white, C black.
        {"TiffGrey",
         "TIFF",
         tiff([](auto& s) { s.photometric = PHOTOMETRIC_MINISBLACK, s.samples = 1; }),
         W,
         H,
         {255, 255, 255},
         {0, 0, 0},
         0},
        {"TiffOrientation1", "TIFF", tiff([](auto& s) { s.orientation = 1; }), W, H, A, C, 0, true},
        {"TiffOrientation2", "TIFF", tiff([](auto& s) { s.orientation = 2; }), W, H, C, A, 0},
        {"TiffOrientation3", "TIFF", tiff([](auto& s) { s.orientation = 3; }), W, H, F, D, 0},
        {"TiffOrientation4", "TIFF", tiff([](auto& s) { s.orientation = 4; }), W, H, D, F, 0},
        {"TiffOrientation5", "TIFF", tiff([](auto& s) { s.orientation = 5; }), H, W, A, D, 0},
        {"TiffOrientation6", "TIFF", tiff([](auto& s) { s.orientation = 6; }), H, W, D, A, 0},
        {"TiffOrientation7", "TIFF", tiff([](auto& s) { s.orientation = 7; }), H, W, F, C, 0},
        {"TiffOrientation8", "TIFF", tiff([](auto& s) { s.orientation = 8; }), H, W, C, F, 0},
        {"Heic", "HEIC", heif({}), W, H, A, C, 24, false, heif_compression_HEVC},
        // irot and imir turn it; the Exif tag that says the same is not
        // applied a second time.
        {"HeicTurned6", "HEIC", heif([](auto& s) { s.orientation = heif_orientation_rotate_90_cw; }), H, W, D, A, 24,
         false, heif_compression_HEVC},
        {"HeicTurned6WithExif6", "HEIC", heif([](auto& s) {
             s.orientation = heif_orientation_rotate_90_cw;
             s.exif = ExifWithHeader(6);
         }),
         H, W, D, A, 24, false, heif_compression_HEVC},
        {"HeicMirrored2", "HEIC", heif([](auto& s) { s.orientation = heif_orientation_flip_horizontally; }), W, H, C, A,
         24, false, heif_compression_HEVC},
        {"Avif", "AVIF", heif([](auto& s) { s.format = heif_compression_AV1; }), W, H, A, C, 24, false,
         heif_compression_AV1},
        {"AvifTurned8", "AVIF", heif([](auto& s) {
             s.format = heif_compression_AV1;
             s.orientation = heif_orientation_rotate_270_cw;
         }),
         H, W, C, F, 24, false, heif_compression_AV1},
    };
}

// The colour at the centre of the block in a corner of the loaded picture.
void ExpectBlock(const authoring::Picture& picture, int x, int y, const Colour& expected, int tolerance,
                 const char* corner)
{
    const uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c], tolerance) << corner << " channel " << c;
}

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, DecodeToTheirPixelsTurnedOnce)
{
    const FormatCase& c = GetParam();
    if (c.needs != heif_compression_undefined && !heif_have_encoder_for_format(c.needs)) {
        GTEST_SKIP() << "libheif has no encoder for this format here";
    }
    const std::vector<uint8_t> bytes = c.make();
    ASSERT_FALSE(bytes.empty());
    testsupport::ScratchDirectory dir;
    authoringtest::WriteBytes(dir.path() / "picture", bytes);
    // From memory and from a file (read as it is decoded): the same.
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "from a file" : "from memory");
        authoring::Picture picture =
            file ? authoring::LoadPicture(dir.path() / "picture") : authoring::DecodePicture(bytes);
        EXPECT_EQ(picture.format, c.format);
        EXPECT_TRUE(picture.warnings.empty()) << picture.warnings.front();
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        ASSERT_EQ(picture.rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
        ExpectBlock(picture, Block / 2, Block / 2, c.topLeft, c.tolerance, "top left");
        ExpectBlock(picture, c.width - Block / 2, Block / 2, c.topRight, c.tolerance, "top right");
        if (c.exact) {
            EXPECT_TRUE(picture.rgba == StoredRgba()) << "the pixels differ from those stored";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Formats, testing::ValuesIn(FormatCases()),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.what); });

// CMYK TIFFs: the inks converted as libtiff's RGBA reader does (red =
// (1 - cyan) x (1 - black), ...), or through the file's CMYK profile.
struct CmykCase {
    const char* what;
    std::array<uint8_t, 4> inks;
    Colour rgb;
    bool profile = false;  // through SwappedInksProfile
    bool wide = false;     // 16-bit inks, as image editors write for print
};

void PrintTo(const CmykCase& c, std::ostream* out) { *out << c.what; }

class CmykTiffs : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykTiffs, AreLoadedInTheirRgbColours)
{
    const CmykCase& c = GetParam();
    std::vector<uint8_t> inks;
    for (int i = 0; i < 16 * 16; ++i) {
        for (uint8_t ink : c.inks) {
            if (c.wide) {
                const uint16_t sample = static_cast<uint16_t>(ink * 257);
                const auto* bytes = reinterpret_cast<const uint8_t*>(&sample);
                inks.insert(inks.end(), bytes, bytes + 2);
            } else {
                inks.push_back(ink);
            }
        }
    }
    TiffFixture fixture;
    fixture.bits = c.wide ? 16 : 8;
    fixture.photometric = PHOTOMETRIC_SEPARATED;
    fixture.samples = 4;
    fixture.compression = COMPRESSION_LZW;
    if (c.profile) fixture.icc = authoringtest::SwappedInksProfile();
    authoring::Picture picture = authoring::DecodePicture(TiffOf(inks, 16, 16, fixture));
    EXPECT_EQ(picture.format, "TIFF");
    EXPECT_TRUE(picture.warnings.empty()) << picture.warnings.front();
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 16);
    for (size_t at : {size_t{0}, picture.rgba.size() - 4}) {
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(picture.rgba[at + channel], c.rgb[channel], c.profile ? 4 : 1) << "channel " << channel;
        }
        EXPECT_EQ(picture.rgba[at + 3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CmykTiffs,
                         testing::Values(CmykCase{"Paper", {0, 0, 0, 0}, {255, 255, 255}},
                                         CmykCase{"Red", {0, 255, 255, 0}, {255, 0, 0}},
                                         CmykCase{"Black", {0, 0, 0, 255}, {0, 0, 0}},
                                         CmykCase{"CyanHalfBlack", {255, 0, 0, 128}, {0, 127, 127}},
                                         CmykCase{"ProfileCyanInk", {255, 0, 0, 0}, {255, 0, 255}, true},
                                         CmykCase{"ProfileMagentaInk", {0, 255, 0, 0}, {0, 255, 255}, true},
                                         CmykCase{"Wide", {0, 255, 255, 0}, {255, 0, 0}, false, true},
                                         CmykCase{"WideCyanHalfBlack", {255, 0, 0, 128}, {0, 127, 127}, false, true},
                                         CmykCase{"WideProfileCyanInk", {255, 0, 0, 0}, {255, 0, 255}, true, true}),
                         [](const testing::TestParamInfo<CmykCase>& info) { return std::string(info.param.what); });

// An RGB picture with a Display P3 profile (or a HEIC with P3's primaries
// in its nclx colour box) comes out in sRGB's colours, as a P3 PNG or JPEG
// does: the same red as Little CMS converts it to.
TEST(FormatProfiles, AreConvertedToSrgb)
{
    const Colour stored{220, 80, 60};
    const std::vector<uint8_t> p3 = authoringtest::DisplayP3Profile();
    Colour expected{};
    {
        cmsHPROFILE from = cmsOpenProfileFromMem(p3.data(), static_cast<cmsUInt32Number>(p3.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        cmsDoTransform(transform, stored.data(), expected.data(), 1);
        cmsDeleteTransform(transform);
        cmsCloseProfile(from);
        cmsCloseProfile(srgb);
    }
    ASSERT_NE(expected, stored);
    std::vector<uint8_t> rgba, rgb;
    for (int i = 0; i < 16 * 16; ++i) {
        rgba.insert(rgba.end(), {stored[0], stored[1], stored[2], 255});
        rgb.insert(rgb.end(), stored.begin(), stored.end());
    }
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } pictures[] = {
        {"WebP", WebpOf(rgba, 16, 16, WebpFixture{true, {}, p3})},
        {"TIFF", TiffOf(rgb, 16, 16,
                        [&] {
                            TiffFixture fixture;
                            fixture.icc = p3;
                            return fixture;
                        }())},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.what);
        authoring::Picture loaded = authoring::DecodePicture(picture.bytes);
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
        ASSERT_EQ(loaded.width, 16);
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(loaded.rgba[channel], expected[channel], 1);
    }
    // A HEIC whose nclx colour box gives Display P3's primaries (with
    // sRGB's transfer), as phones write them: lossy, so within a few steps.
    if (heif_have_encoder_for_format(heif_compression_HEVC)) {
        SCOPED_TRACE("HEIC with an nclx box");
        HeifFixture fixture;
        fixture.primaries = heif_color_primaries_SMPTE_EG_432_1;
        fixture.rgba.clear();
        for (int i = 0; i < Width * Height; ++i)
            fixture.rgba.insert(fixture.rgba.end(), {stored[0], stored[1], stored[2], 255});
        authoring::Picture loaded = authoring::DecodePicture(BlocksHeif(fixture));
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
        ASSERT_EQ(loaded.width, Width);
        const uint8_t* centre = &loaded.rgba[(Height / 2 * Width + Width / 2) * 4];
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(centre[channel], expected[channel], 4);
    }
}

// A folder of one picture of every format, with extensions in either case,
// is built whole, and `init` names every picture.
TEST(FormatsFolder, BuildsOnePictureOfEveryFormat)
{
    testsupport::ScratchDirectory dir;
    const fs::path folder = dir.path() / "pics";
    fs::create_directories(folder);
    auto rgba = authoringtest::Gradient(64, 48);
    authoringtest::Save(folder / "01.png", rgba);
    authoringtest::Save(folder / "02.jpg", rgba);
    fs::rename(folder / "02.jpg", folder / "02.JPG");
    authoringtest::Save(folder / "03.gif", rgba);
    authoringtest::Save(folder / "04.bmp", rgba);
    authoringtest::WriteBytes(folder / "05.webp", BlocksWebp({}));
    authoringtest::WriteBytes(folder / "06.TIF", BlocksTiff({}));
    authoringtest::WriteBytes(folder / "07.tiff",
                              BlocksTiff(Made<TiffFixture>([](auto& s) { s.compression = COMPRESSION_LZW; })));
    std::vector<std::string> names{"01.png", "02.JPG", "03.gif", "04.bmp", "05.webp", "06.TIF", "07.tiff"};
    if (heif_have_encoder_for_format(heif_compression_HEVC)) {
        authoringtest::WriteBytes(folder / "08.HEIC", BlocksHeif({}));
        authoringtest::WriteBytes(folder / "09.heif", BlocksHeif({}));
        names.insert(names.end(), {"08.HEIC", "09.heif"});
    }
    if (heif_have_encoder_for_format(heif_compression_AV1)) {
        authoringtest::WriteBytes(folder / "10.avif",
                                  BlocksHeif(Made<HeifFixture>([](auto& s) { s.format = heif_compression_AV1; })));
        names.push_back("10.avif");
    }
    auto run = authoringtest::Lanterna(dir.path(), "build pics -v");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("wrote PICS.EXE: " + std::to_string(names.size()) + " slides"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
    for (const char* format : {" PNG", " JPEG", " GIF", " BMP", " WEBP", " TIFF"}) {
        EXPECT_NE(run.err.find(format), std::string::npos) << format << " in\n" << run.err;
    }
    run = authoringtest::Lanterna(dir.path(), "init pics");
    ASSERT_EQ(run.code, 0) << run.err;
    std::string script = authoringtest::ReadText(folder / "show.toml");
    for (const std::string& name : names) {
        EXPECT_NE(script.find("image = \"" + name + "\""), std::string::npos) << name << " in\n" << script;
    }
}

// A picture cut short or damaged is never taken silently: what can be decoded comes
// with a warning, or the picture is refused with the reason.
struct CutCase {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
    std::string warning;       // a part of the only warning; none when refused
    std::string refusal = "";  // a part of the error when refused
    heif_compression_format needs = heif_compression_undefined;
    bool cut = true;  // cut to half its length (else damaged as it is made)
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.what; }

class CutShort : public testing::TestWithParam<CutCase> {};

TEST_P(CutShort, IsAWarningOrARefusal)
{
    const CutCase& c = GetParam();
    if (c.needs != heif_compression_undefined && !heif_have_encoder_for_format(c.needs)) {
        GTEST_SKIP() << "libheif has no encoder for this format here";
    }
    std::vector<uint8_t> bytes = c.make();
    if (c.cut) bytes.resize(bytes.size() / 2);
    testsupport::ScratchDirectory dir;
    authoringtest::WriteBytes(dir.path() / "picture", bytes);
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "from a file" : "from memory");
        try {
            authoring::Picture picture =
                file ? authoring::LoadPicture(dir.path() / "picture") : authoring::DecodePicture(bytes);
            ASSERT_EQ(picture.warnings.size(), 1u) << "no refusal: " << c.refusal;
            EXPECT_NE(picture.warnings[0].find(c.warning), std::string::npos) << picture.warnings[0];
            EXPECT_FALSE(c.warning.empty()) << picture.warnings[0];
        } catch (const authoring::PictureError& error) {
            EXPECT_FALSE(c.refusal.empty()) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutShort,
    testing::Values(
        CutCase{"WebpLossless", [] { return BlocksWebp({}); }, "the WebP data is cut short (0 of 64 rows decoded)"},
        CutCase{"WebpLossy", [] { return BlocksWebp(Made<WebpFixture>([](auto& s) { s.lossless = false; })); },
                "the WebP data is cut short ("},
        // libtiff writes the directory after the pixels.
        CutCase{"TiffRgb", [] { return BlocksTiff({}); }, "", "damaged or unsupported TIFF file (TIFFFetchDirectory: "},
        CutCase{"TiffLzwDamaged",
                [] {
                    auto tiff = BlocksTiff(Made<TiffFixture>([](auto& s) { s.compression = COMPRESSION_LZW; }));
                    std::fill_n(tiff.begin() + 16, 64, 0xFF);
                    return tiff;
                },
                "the TIFF data is damaged or cut short (", "", heif_compression_undefined, false},
        CutCase{"Heic", [] { return BlocksHeif({}); }, "", "damaged or unsupported HEIC file (", heif_compression_HEVC},
        CutCase{"Avif", [] { return BlocksHeif(Made<HeifFixture>([](auto& s) { s.format = heif_compression_AV1; })); },
                "", "damaged or unsupported AVIF file (", heif_compression_AV1}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace formats_test
