// Loading pictures as they are meant to be seen: JPEG and PNG pictures
// turned and mirrored as their Exif Orientation tag says, the tag ignored
// when it is missing, out of range or damaged; CMYK and YCCK JPEGs in their
// RGB colours; pictures with an ICC colour profile (made here with Little
// CMS) in sRGB's colours; large JPEGs decoded at a reduced scale, fitted
// as at their full size.  The JPEGs are made here with libjpeg, the Exif
// data written by hand.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <stb_image_write.h>
#include <zlib.h>

#include "authoring/fit.h"
#include "authoring/picture.h"
#include "colour_profiles.h"
#include "fixtures.h"

namespace {

using authoring::FitMode;
using Colour = std::array<uint8_t, 3>;
using authoringtest::DisplayP3Profile;
using authoringtest::SrgbProfile;
using authoringtest::SwappedInksProfile;

// The stored picture: 3 x 2 blocks of 16x16 pixels, each of its own colour.
//   A B C
//   D E F
constexpr int Block = 16;
constexpr Colour A{255, 0, 0}, B{0, 255, 0}, C{0, 0, 255}, D{255, 255, 0}, E{255, 0, 255}, F{0, 255, 255};
constexpr Colour Blocks[2][3] = {{A, B, C}, {D, E, F}};

std::vector<uint8_t> StoredRgb()
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 2 * Block; ++y) {
        for (int x = 0; x < 3 * Block; ++x) {
            const Colour& colour = Blocks[y / Block][x / Block];
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
    }
    return rgb;
}

// What a test JPEG holds: pixels of width x height, each of as many
// components as the input colour space has, written at quality 100 in the
// colour space stored, with Adobe's marker when adobe, without chroma
// subsampling when fullChroma, and with the given ICC profile and APP1
// segment (none when empty).
struct JpegFixture {
    int width = 16;
    int height = 16;
    std::vector<uint8_t> pixels;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool adobe = false;
    bool fullChroma = false;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> app1;
};

std::vector<uint8_t> WriteJpeg(const JpegFixture& fixture)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(fixture.width);
    info.image_height = static_cast<JDIMENSION>(fixture.height);
    info.input_components =
        static_cast<int>(fixture.pixels.size() / (static_cast<size_t>(fixture.width) * fixture.height));
    info.in_color_space = fixture.input;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, fixture.stored);
    info.write_Adobe_marker = fixture.adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    if (fixture.fullChroma) {
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    if (!fixture.icc.empty())
        jpeg_write_icc_profile(&info, fixture.icc.data(), static_cast<unsigned>(fixture.icc.size()));
    if (!fixture.app1.empty()) {
        jpeg_write_marker(&info, JPEG_APP0 + 1, fixture.app1.data(), static_cast<unsigned>(fixture.app1.size()));
    }
    std::vector<uint8_t> pixels = fixture.pixels;
    const size_t rowBytes = static_cast<size_t>(fixture.width) * info.input_components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &pixels[info.next_scanline * rowBytes];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A JPEG of the blocks at quality 100 without chroma subsampling, with the
// given APP1 segment (none when empty).
std::vector<uint8_t> BlocksJpeg(const std::vector<uint8_t>& app1)
{
    JpegFixture fixture;
    fixture.width = 3 * Block;
    fixture.height = 2 * Block;
    fixture.pixels = StoredRgb();
    fixture.fullChroma = true;
    fixture.app1 = app1;
    return WriteJpeg(fixture);
}

void AppendBig32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG with a chunk of the given type and data put after its IHDR chunk.
std::vector<uint8_t> InsertChunk(std::vector<uint8_t> png, const char* type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunk;
    AppendBig32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    AppendBig32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    const size_t afterHeader = 8 + 25;  // the signature and the IHDR chunk
    png.insert(png.begin() + afterHeader, chunk.begin(), chunk.end());
    return png;
}

// A PNG of RGB pixels, as stb_image_write makes it.
std::vector<uint8_t> RgbPng(int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, width, height, 3, rgb.data(), width * 3);
    return png;
}

// A PNG of the blocks with an eXIf chunk of the given data (none when
// empty) after its IHDR chunk.
std::vector<uint8_t> BlocksPng(const std::vector<uint8_t>& exif)
{
    std::vector<uint8_t> png = RgbPng(3 * Block, 2 * Block, StoredRgb());
    return exif.empty() ? png : InsertChunk(png, "eXIf", exif);
}

// Exif data as a TIFF structure whose first directory holds only the
// Orientation tag (a SHORT), in little-endian ("II") or big-endian ("MM")
// order.
std::vector<uint8_t> OrientationTiff(int orientation, bool bigEndian = false)
{
    auto u16 = [&](std::vector<uint8_t>& out, unsigned value) {
        if (bigEndian) {
            out.insert(out.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
        } else {
            out.insert(out.end(), {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
        }
    };
    auto u32 = [&](std::vector<uint8_t>& out, unsigned value) {
        if (bigEndian) {
            u16(out, value >> 16), u16(out, value & 0xFFFF);
        } else {
            u16(out, value & 0xFFFF), u16(out, value >> 16);
        }
    };
    std::vector<uint8_t> tiff;
    tiff.insert(tiff.end(),
                bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    u16(tiff, 42);
    u32(tiff, 8);       // the first directory
    u16(tiff, 1);       // one entry
    u16(tiff, 0x0112);  // Orientation
    u16(tiff, 3);       // SHORT
    u32(tiff, 1);       // one value
    u16(tiff, static_cast<unsigned>(orientation));
    u16(tiff, 0);
    u32(tiff, 0);  // no next directory
    return tiff;
}

std::vector<uint8_t> ExifSegment(const std::vector<uint8_t>& tiff)
{
    std::vector<uint8_t> segment{'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

struct OrientationCase {
    const char* what;
    std::vector<uint8_t> tiff;  // none when empty
    int width, height;          // as loaded
    Colour topLeft, topRight;   // the blocks in those corners
    bool libpngWarns = false;   // of the eXIf chunk, as of any damage it sees
};

void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.what; }

std::vector<OrientationCase> OrientationCases()
{
    constexpr int W = 3 * Block, H = 2 * Block;
    return {
        {"NoExif", {}, W, H, A, C},
        {"AsStored1", OrientationTiff(1), W, H, A, C},
        {"MirroredLeftToRight2", OrientationTiff(2), W, H, C, A},
        {"TurnedHalfRound3", OrientationTiff(3), W, H, F, D},
        {"MirroredTopToBottom4", OrientationTiff(4), W, H, D, F},
        {"Transposed5", OrientationTiff(5), H, W, A, D},
        {"QuarterClockwise6", OrientationTiff(6), H, W, D, A},
        {"Transversed7", OrientationTiff(7), H, W, F, C},
        {"QuarterAnticlockwise8", OrientationTiff(8), H, W, C, F},
        {"BigEndian6", OrientationTiff(6, true), H, W, D, A},
        {"BigEndian3", OrientationTiff(3, true), W, H, F, D},
        {"ZeroIsAsStored", OrientationTiff(0), W, H, A, C},
        {"NineIsAsStored", OrientationTiff(9), W, H, A, C},
        {"HugeIsAsStored", OrientationTiff(0xFFFF), W, H, A, C},
        {"CutShortIsAsStored",
         [] {
             auto tiff = OrientationTiff(6);
             tiff.resize(12);  // the entry cut off in its middle
             return tiff;
         }(),
         W, H, A, C},
        {"NoTiffIsAsStored", {'n', 'o', 't', ' ', 'T', 'I', 'F', 'F', '!', '!'}, W, H, A, C, true},
        {"DirectoryPastTheEndIsAsStored",
         [] {
             auto tiff = OrientationTiff(6);
             tiff[4] = 0xF0;  // the first directory far past the end
             return tiff;
         }(),
         W, H, A, C},
        {"WrongTypeIsAsStored",
         [] {
             auto tiff = OrientationTiff(6);
             tiff[12] = 7;  // UNDEFINED, not SHORT
             return tiff;
         }(),
         W, H, A, C},
    };
}

enum class Container { Jpeg, Png, JpegFile, PngFile };

std::string ContainerName(Container container)
{
    switch (container) {
    case Container::Jpeg: return "Jpeg";
    case Container::Png: return "Png";
    case Container::JpegFile: return "JpegFile";
    default: return "PngFile";
    }
}

using OrientationParam = std::tuple<Container, OrientationCase>;

class Orientation : public testing::TestWithParam<OrientationParam> {};

// The block colour at the centre of the block in a corner of the loaded picture.
void ExpectBlock(const authoring::Picture& picture, int x, int y, const Colour& expected, const char* corner)
{
    const uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x) * 4];
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pixel[c], expected[c], 8) << corner << " channel " << c;
    }
}

TEST_P(Orientation, TurnsThePictureAsItsTagSays)
{
    const auto& [container, c] = GetParam();
    const bool jpeg = container == Container::Jpeg || container == Container::JpegFile;
    std::vector<uint8_t> bytes =
        jpeg ? BlocksJpeg(c.tiff.empty() ? std::vector<uint8_t>{} : ExifSegment(c.tiff)) : BlocksPng(c.tiff);
    authoring::Picture picture;
    if (container == Container::Jpeg || container == Container::Png) {
        picture = authoring::DecodePicture(bytes);
    } else {
        testsupport::ScratchDirectory dir;
        auto path = dir.path() / (jpeg ? "photo.jpg" : "photo.png");
        authoringtest::WriteBytes(path, bytes);
        picture = authoring::LoadPicture(path);
    }
    EXPECT_EQ(picture.format, jpeg ? "JPEG" : "PNG");
    if (jpeg || !c.libpngWarns) {
        EXPECT_TRUE(picture.warnings.empty()) << picture.warnings.front();
    } else {
        ASSERT_EQ(picture.warnings.size(), 1u);
        EXPECT_EQ(picture.warnings[0], "libpng warns: eXIf: incorrect byte-order specifier");
    }
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    ASSERT_EQ(picture.rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
    ExpectBlock(picture, Block / 2, Block / 2, c.topLeft, "top left");
    ExpectBlock(picture, c.width - Block / 2, Block / 2, c.topRight, "top right");
}

INSTANTIATE_TEST_SUITE_P(Table, Orientation,
                         testing::Combine(testing::Values(Container::Jpeg, Container::Png, Container::JpegFile,
                                                          Container::PngFile),
                                          testing::ValuesIn(OrientationCases())),
                         [](const testing::TestParamInfo<OrientationParam>& info) {
                             return ContainerName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).what;
                         });

// A palette PNG of 320x200 that the Exif data turns no longer keeps its
// stored indices: it is the turned picture that is fitted.
TEST(OrientationOfAPalettePicture, TurnedIsFittedNotKept)
{
    testsupport::ScratchDirectory dir;
    std::vector<uint8_t> indices(320 * 200, 1);
    indices[0] = 2;
    authoringtest::SaveIndexed(dir.path() / "screen.png", indices, {{0, 0, 0}, {10, 20, 30}, {200, 100, 50}});
    std::vector<uint8_t> bytes = authoringtest::ReadBytes(dir.path() / "screen.png");
    auto plain = authoring::DecodePicture(bytes);
    EXPECT_TRUE(plain.indexed.has_value());
    bytes = InsertChunk(bytes, "eXIf", OrientationTiff(3));
    auto turned = authoring::DecodePicture(bytes);
    EXPECT_FALSE(turned.indexed.has_value());
    ASSERT_EQ(turned.width, 320);
    ASSERT_EQ(turned.height, 200);
    // The marked corner is now at the bottom right.
    const uint8_t* last = &turned.rgba[(320 * 200 - 1) * 4];
    EXPECT_EQ((Colour{last[0], last[1], last[2]}), (Colour{200, 100, 50}));
}

struct CmykCase {
    const char* what;
    J_COLOR_SPACE stored;  // JCS_CMYK or JCS_YCCK
    bool adobe;            // with Adobe's APP14 marker, the inks inverted
    std::array<uint8_t, 4> ink;
    Colour rgb;
};

void PrintTo(const CmykCase& c, std::ostream* out) { *out << c.what; }

// A 16x16 JPEG of one colour: pixel holds the colour's components as
// stored (three of RGB, four of CMYK).
std::vector<uint8_t> SolidJpegOf(const std::vector<uint8_t>& pixel, J_COLOR_SPACE input, J_COLOR_SPACE stored,
                                 bool adobe, const std::vector<uint8_t>& icc)
{
    JpegFixture fixture;
    fixture.input = input;
    fixture.stored = stored;
    fixture.adobe = adobe;
    fixture.icc = icc;
    for (int i = 0; i < fixture.width * fixture.height; ++i)
        fixture.pixels.insert(fixture.pixels.end(), pixel.begin(), pixel.end());
    return WriteJpeg(fixture);
}

// A JPEG of one CMYK colour.  With Adobe's marker the inks are written
// inverted (255 for none), as Photoshop writes them.
std::vector<uint8_t> CmykJpeg(const CmykCase& c, const std::vector<uint8_t>& icc = {})
{
    std::vector<uint8_t> inks;
    for (uint8_t ink : c.ink) inks.push_back(c.adobe ? static_cast<uint8_t>(255 - ink) : ink);
    return SolidJpegOf(inks, JCS_CMYK, c.stored, c.adobe, icc);
}

class CmykJpegs : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykJpegs, AreLoadedInTheirRgbColours)
{
    const CmykCase& c = GetParam();
    authoring::Picture picture = authoring::DecodePicture(CmykJpeg(c));
    EXPECT_EQ(picture.format, "JPEG");
    EXPECT_TRUE(picture.warnings.empty());
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 16);
    for (size_t at : {size_t{0}, picture.rgba.size() / 2 + 32, picture.rgba.size() - 4}) {
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(picture.rgba[at + channel], c.rgb[channel], 3) << "channel " << channel << " at " << at;
        }
        EXPECT_EQ(picture.rgba[at + 3], 255);
    }
}

// R = 255 (1 - C)(1 - K), G = 255 (1 - M)(1 - K), B = 255 (1 - Y)(1 - K).
INSTANTIATE_TEST_SUITE_P(
    Table, CmykJpegs,
    testing::Values(CmykCase{"CmykCyan", JCS_CMYK, false, {255, 0, 0, 0}, {0, 255, 255}},
                    CmykCase{"CmykOrangeGrey", JCS_CMYK, false, {0, 128, 255, 64}, {191, 95, 0}},
                    CmykCase{"CmykBlack", JCS_CMYK, false, {0, 0, 0, 255}, {0, 0, 0}},
                    CmykCase{"CmykPaper", JCS_CMYK, false, {0, 0, 0, 0}, {255, 255, 255}},
                    CmykCase{"AdobeCmykCyan", JCS_CMYK, true, {255, 0, 0, 0}, {0, 255, 255}},
                    CmykCase{"AdobeCmykOrangeGrey", JCS_CMYK, true, {0, 128, 255, 64}, {191, 95, 0}},
                    CmykCase{"AdobeYcckMagenta", JCS_YCCK, true, {0, 255, 0, 0}, {255, 0, 255}},
                    CmykCase{"AdobeYcckOrangeGrey", JCS_YCCK, true, {0, 128, 255, 64}, {191, 95, 0}},
                    CmykCase{"AdobeYcckPaper", JCS_YCCK, true, {0, 0, 0, 0}, {255, 255, 255}}),
    [](const testing::TestParamInfo<CmykCase>& info) { return std::string(info.param.what); });

// A JPEG of one RGB colour with the given ICC profile (none when empty).
std::vector<uint8_t> SolidJpeg(const Colour& colour, const std::vector<uint8_t>& icc)
{
    return SolidJpegOf(std::vector<uint8_t>(colour.begin(), colour.end()), JCS_RGB, JCS_YCbCr, false, icc);
}

// A 16x16 PNG of one colour with the given ICC profile in its iCCP chunk
// (none when empty).
std::vector<uint8_t> SolidPng(const Colour& colour, const std::vector<uint8_t>& icc)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), colour.begin(), colour.end());
    std::vector<uint8_t> png = RgbPng(16, 16, rgb);
    if (icc.empty()) return png;
    uLongf packedSize = compressBound(static_cast<uLong>(icc.size()));
    std::vector<uint8_t> chunk{'P', '3', 0, 0};  // the profile's name, and zlib's method
    chunk.resize(4 + packedSize);
    compress(chunk.data() + 4, &packedSize, icc.data(), static_cast<uLong>(icc.size()));
    chunk.resize(4 + packedSize);
    return InsertChunk(png, "iCCP", chunk);
}

struct ProfileCase {
    const char* what;
    std::vector<uint8_t> icc;  // none when empty
    Colour stored, rgb;        // as stored, and as loaded
    bool warns = false;        // that the profile cannot be read
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.what; }

class ColourProfiles : public testing::TestWithParam<std::tuple<bool, ProfileCase>> {};

TEST_P(ColourProfiles, ConvertThePictureToSrgb)
{
    const auto& [jpeg, c] = GetParam();
    authoring::Picture picture =
        authoring::DecodePicture(jpeg ? SolidJpeg(c.stored, c.icc) : SolidPng(c.stored, c.icc));
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 16);
    if (c.warns) {
        ASSERT_FALSE(picture.warnings.empty());
    } else {
        EXPECT_TRUE(picture.warnings.empty()) << picture.warnings.front();
    }
    for (size_t at : {size_t{0}, picture.rgba.size() - 4}) {
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(picture.rgba[at + channel], c.rgb[channel], 3) << "channel " << channel;
        }
        EXPECT_EQ(picture.rgba[at + 3], 255);
    }
}

// Display P3 to sRGB: the linear P3 colour through P3's and sRGB's
// matrices (both of white D65), clipped to sRGB's range.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourProfiles,
    testing::Combine(testing::Bool(),
                     testing::Values(ProfileCase{"NoProfile", {}, {220, 80, 60}, {220, 80, 60}},
                                     ProfileCase{"P3Red", DisplayP3Profile(), {220, 80, 60}, {238, 65, 48}},
                                     ProfileCase{"P3Blue", DisplayP3Profile(), {90, 140, 200}, {73, 142, 205}},
                                     ProfileCase{
                                         "P3GreenBeyondSrgb", DisplayP3Profile(), {60, 180, 120}, {0, 183, 114}},
                                     ProfileCase{"Srgb", SrgbProfile(), {220, 80, 60}, {220, 80, 60}})),
    [](const testing::TestParamInfo<std::tuple<bool, ProfileCase>>& info) {
        return std::string(std::get<0>(info.param) ? "Jpeg_" : "Png_") + std::get<1>(info.param).what;
    });

// A profile that Little CMS cannot read leaves the colours as stored, with
// a warning; the JPEG's APP2 chunks are not checked by libjpeg beyond their
// numbering.
TEST(ColourProfiles, ADamagedJpegProfileIsAWarning)
{
    std::vector<uint8_t> damaged = DisplayP3Profile();
    std::fill(damaged.begin(), damaged.begin() + 64, uint8_t{0xAB});  // the header
    authoring::Picture picture = authoring::DecodePicture(SolidJpeg({220, 80, 60}, damaged));
    ASSERT_EQ(picture.warnings.size(), 1u);
    EXPECT_EQ(picture.warnings[0], "the picture's ICC colour profile is damaged: its colours are taken as sRGB");
    EXPECT_NEAR(picture.rgba[0], 220, 3);
    EXPECT_NEAR(picture.rgba[1], 80, 3);
    EXPECT_NEAR(picture.rgba[2], 60, 3);
}

class CmykJpegsWithAProfile : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykJpegsWithAProfile, AreConvertedThroughIt)
{
    const CmykCase& c = GetParam();
    authoring::Picture picture = authoring::DecodePicture(CmykJpeg(c, SwappedInksProfile()));
    EXPECT_TRUE(picture.warnings.empty()) << picture.warnings.front();
    ASSERT_EQ(picture.width, 16);
    for (size_t at : {size_t{0}, picture.rgba.size() - 4}) {
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(picture.rgba[at + channel], c.rgb[channel], 4) << "channel " << channel;
        }
        EXPECT_EQ(picture.rgba[at + 3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CmykJpegsWithAProfile,
                         testing::Values(CmykCase{"CmykCyanInk", JCS_CMYK, false, {255, 0, 0, 0}, {255, 0, 255}},
                                         CmykCase{"CmykMagentaInk", JCS_CMYK, false, {0, 255, 0, 0}, {0, 255, 255}},
                                         CmykCase{"AdobeCmykCyanInk", JCS_CMYK, true, {255, 0, 0, 0}, {255, 0, 255}},
                                         CmykCase{"AdobeYcckYellowInk", JCS_YCCK, true, {0, 0, 255, 0}, {255, 255, 0}},
                                         CmykCase{"AdobeYcckPaper", JCS_YCCK, true, {0, 0, 0, 0}, {255, 255, 255}},
                                         CmykCase{"AdobeYcckBlack", JCS_YCCK, true, {0, 0, 0, 255}, {0, 0, 0}}),
                         [](const testing::TestParamInfo<CmykCase>& info) { return std::string(info.param.what); });

// A large JPEG is decoded at the smallest of libjpeg's scales (n / 8) that
// leaves the fit twice the pixels it samples each way (the axes swapped for
// a picture the Exif data turns a quarter), counts those pixels for the
// decode budget, and fits to what the full size gives.
struct ScaledCase {
    const char* what;
    int width, height;  // stored
    int orientation;
    FitMode fit;
    int decodedWidth, decodedHeight;  // upright
};

void PrintTo(const ScaledCase& c, std::ostream* out) { *out << c.what; }

class ScaledJpegs : public testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledJpegs, DecodeSmallerAndFitTheSame)
{
    const ScaledCase& c = GetParam();
    // Smooth light with some detail, as a photo has.
    JpegFixture fixture;
    fixture.width = c.width;
    fixture.height = c.height;
    fixture.pixels.resize(static_cast<size_t>(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            uint8_t* pixel = &fixture.pixels[(static_cast<size_t>(y) * c.width + x) * 3];
            pixel[0] = static_cast<uint8_t>(x * 255 / c.width);
            pixel[1] = static_cast<uint8_t>(128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0));
            pixel[2] = static_cast<uint8_t>((x / 64 + y / 64) % 2 ? 200 : 40);
        }
    }
    if (c.orientation != 1) fixture.app1 = ExifSegment(OrientationTiff(c.orientation));
    const std::vector<uint8_t> bytes = WriteJpeg(fixture);

    uint64_t counted = 0;
    authoring::Picture scaled = authoring::DecodePicture(
        bytes, [&](uint64_t pixels) { counted = pixels; },
        [&](int width, int height) { return authoring::LeastSizeForFit(width, height, c.fit); });
    const bool swaps = c.orientation >= 5;
    EXPECT_EQ(scaled.width, c.decodedWidth);
    EXPECT_EQ(scaled.height, c.decodedHeight);
    EXPECT_EQ(scaled.fullWidth, swaps ? c.height : c.width);
    EXPECT_EQ(scaled.fullHeight, swaps ? c.width : c.height);
    EXPECT_EQ(counted, static_cast<uint64_t>(c.decodedWidth) * c.decodedHeight);

    authoring::Picture full = authoring::DecodePicture(bytes);
    ASSERT_EQ(full.width, scaled.fullWidth);
    ASSERT_EQ(full.decodedScale, 1.0);
    const std::vector<uint8_t> fromScaled = authoring::FitToFrame(std::move(scaled), c.fit, {});
    const std::vector<uint8_t> fromFull = authoring::FitToFrame(std::move(full), c.fit, {});
    ASSERT_EQ(fromScaled.size(), fromFull.size());
    double sum = 0;
    int largest = 0;
    for (size_t i = 0; i < fromFull.size(); ++i) {
        const int difference = std::abs(fromScaled[i] - fromFull[i]);
        sum += difference;
        largest = std::max(largest, difference);
    }
    EXPECT_LT(sum / static_cast<double>(fromFull.size()), 1.0);
    EXPECT_LE(largest, 24);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaledJpegs,
                         testing::Values(
                             // 640x400 wanted: 3/8.
                             ScaledCase{"LetterboxLandscape", 2048, 1536, 1, FitMode::Letterbox, 768, 576},
                             // Upright 1536x2048, 180x200 in the frame: 360x400 wanted, 2/8 of
                             // the stored 2048x1536 (512x384) turned.
                             ScaledCase{"LetterboxPortraitTurned", 2048, 1536, 6, FitMode::Letterbox, 384, 512},
                             ScaledCase{"LetterboxPortraitTransposed", 2048, 1536, 5, FitMode::Letterbox, 384, 512},
                             // A panorama filled: a third of its width shown, so 1920x400 wanted.
                             ScaledCase{"FillPanorama", 4000, 1000, 1, FitMode::Fill, 2000, 500},
                             // Upright 1000x4000 filled: its whole width into 320, 750 of its
                             // rows into 200: 640x2134 wanted, 6/8 of it.
                             ScaledCase{"FillPanoramaTurned", 4000, 1000, 8, FitMode::Fill, 750, 3000},
                             ScaledCase{"StretchLandscape", 2048, 1536, 3, FitMode::Stretch, 768, 576},
                             // No scale leaves twice the fit's pixels: decoded whole.
                             ScaledCase{"SmallIsWhole", 600, 450, 1, FitMode::Letterbox, 600, 450}),
                         [](const testing::TestParamInfo<ScaledCase>& info) { return std::string(info.param.what); });

}  // namespace
