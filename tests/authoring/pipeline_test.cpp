// The picture pipeline: fitting to the 4:3 screen, pictures made for the
// screen kept as they are, one palette for each keep_palette run, and DAC
// values that the VGA takes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../malformed/hostile_files.h"
#include "authoring/fit.h"
#include "authoring/picture.h"
#include "authoring/quantize.h"
#include "authoring/show_compiler.h"
#include "fixtures.h"
#include "showfile/show_layout.h"

namespace {

using authoring::ComputeFit;
using authoring::FitMode;
using authoringtest::Rgba;
using testsupport::ScratchDirectory;

// One row of the table: a picture size and a mode go in, and the last eight numbers are what
// ComputeFit must give back. The text in `what` becomes part of the test's name, so it has to be
// unique in the table and hold only letters, digits and underscores, as GoogleTest demands.
struct FitCase {
    const char* what;
    int width, height;
    FitMode mode;
    int x, y, w, h;                   // in the frame
    double left, top, right, bottom;  // of the picture
};

class Fitting : public testing::TestWithParam<FitCase> {};

// Letterbox for 1600x900: 320 columns make it 180 square pixels high, and 180 * 200 / 240 = 150
// rows, so 25 rows stay free above and below. Fill for the same picture: 900 rows at 4:3 need 1200
// columns, so (1600 - 1200) / 2 = 200 go on each side and columns 200 to 1400 remain. A 320x200
// picture is the exception to this sum: it takes the whole frame, though by the 4:3 rule
// letterboxing would squeeze it to about 167 rows.
TEST_P(Fitting, PlacesThePictureAsA43ScreenShowsIt)
{
    const FitCase& c = GetParam();
    auto fit = ComputeFit(c.width, c.height, c.mode);
    EXPECT_EQ(fit.x, c.x);
    EXPECT_EQ(fit.y, c.y);
    EXPECT_EQ(fit.width, c.w);
    EXPECT_EQ(fit.height, c.h);
    // The edges in the picture are fractional and come from divisions, so they get a tolerance;
    // the rectangle in the frame is in whole pixels and must match exactly.
    EXPECT_NEAR(fit.sourceLeft, c.left, 1e-9);
    EXPECT_NEAR(fit.sourceTop, c.top, 1e-9);
    EXPECT_NEAR(fit.sourceRight, c.right, 1e-9);
    EXPECT_NEAR(fit.sourceBottom, c.bottom, 1e-9);
}

// The frame stands for 320x240 square pixels: a 4:3 picture fills it, a
// square one is 240 columns by 200 rows (1.2 times as many columns as rows).
INSTANTIATE_TEST_SUITE_P(
    Table, Fitting,
    testing::Values(FitCase{"letterbox_4_3", 640, 480, FitMode::Letterbox, 0, 0, 320, 200, 0, 0, 640, 480},
                    FitCase{"letterbox_square", 480, 480, FitMode::Letterbox, 40, 0, 240, 200, 0, 0, 480, 480},
                    FitCase{"letterbox_16_9", 1600, 900, FitMode::Letterbox, 0, 25, 320, 150, 0, 0, 1600, 900},
                    FitCase{"letterbox_portrait", 600, 900, FitMode::Letterbox, 80, 0, 160, 200, 0, 0, 600, 900},
                    FitCase{"letterbox_320x240", 320, 240, FitMode::Letterbox, 0, 0, 320, 200, 0, 0, 320, 240},
                    FitCase{"letterbox_tiny", 4, 3, FitMode::Letterbox, 0, 0, 320, 200, 0, 0, 4, 3},
                    FitCase{"fill_4_3", 640, 480, FitMode::Fill, 0, 0, 320, 200, 0, 0, 640, 480},
                    FitCase{"fill_16_9", 1600, 900, FitMode::Fill, 0, 0, 320, 200, 200, 0, 1400, 900},
                    FitCase{"fill_portrait", 600, 900, FitMode::Fill, 0, 0, 320, 200, 0, 225, 600, 675},
                    FitCase{"stretch_16_9", 1600, 900, FitMode::Stretch, 0, 0, 320, 200, 0, 0, 1600, 900},
                    FitCase{"native_letterbox", 320, 200, FitMode::Letterbox, 0, 0, 320, 200, 0, 0, 320, 200},
                    FitCase{"native_fill", 320, 200, FitMode::Fill, 0, 0, 320, 200, 0, 0, 320, 200}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.what); });

// Wraps pixels drawn in memory as if they had been decoded, so the FitToFrame tests depend on no
// file and no decoder. The format is only a label here, and the fields not set keep their
// defaults.
authoring::Picture ToPicture(const Rgba& rgba)
{
    authoring::Picture picture;
    picture.width = rgba.width;
    picture.height = rgba.height;
    picture.format = "PNG";
    picture.rgba = rgba.data;
    return picture;
}

// Reads one pixel of a fitted frame, which is packed as three bytes per pixel in rows of 320: (40,
// 100) starts at byte (100 * 320 + 40) * 3 = 96120. Nothing checks the range, so x must be 0 to
// 319 and y 0 to 199.
std::array<int, 3> At(const std::vector<uint8_t>& frame, int x, int y)
{
    const uint8_t* p = frame.data() + (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
    return {p[0], p[1], p[2]};
}

// The whole picture becomes 240 columns by 200 rows, and the disc spans 600 / 800 of it each way,
// which gives the 180 and 150 expected below.
TEST(FitToFrame, ALetterboxedDiscIsTwelveTenthsAsWideAsTall)
{
    // A disc of diameter 600 on an 800x800 picture: 180 columns, 150 rows.
    Rgba disc = authoringtest::Draw(800, 800, [](int x, int y) {
        // Adding 0.5 measures from the centre of each pixel. The middle of an 800-pixel side lies
        // between pixels 399 and 400, so without it the disc would sit half a pixel off centre.
        bool inside = std::hypot(x + 0.5 - 400, y + 0.5 - 400) < 300;
        return inside ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{0, 0, 0, 255};
    });
    // The background has no green, like the black round the disc, so the green channel alone tells
    // the white disc from everything else in the scan below.
    auto frame = authoring::FitToFrame(ToPicture(disc), FitMode::Letterbox, {200, 0, 0});
    // The bounds start inside out, so the first disc pixel sets all four. If no pixel were found,
    // the width would come out as -1 - 320 + 1 = -320 and the test would fail.
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Scaling blends the rim of the disc with the black; a pixel counts once it is about
            // half white. That rounding is why the measured size may be off by one.
            if (At(frame, x, y)[1] > 127) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_NEAR(right - left + 1, 180, 1);
    EXPECT_NEAR(bottom - top + 1, 150, 1);
    // The bars beside the 240-column picture are the background.
    EXPECT_EQ(At(frame, 39, 100), (std::array<int, 3>{200, 0, 0}));
    // The picture takes columns 40 to 279, as 40 + 240 = 280. Its first and last columns must be
    // pure black, so the background may not bleed into the picture at the seam.
    EXPECT_EQ(At(frame, 40, 100), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(At(frame, 279, 100), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(At(frame, 280, 100), (std::array<int, 3>{200, 0, 0}));
}

// The colour borders land at (533 - 200) * 320 / 1200 = 88.8 and (1067 - 200) * 320 / 1200 =
// 231.2. The samples keep about four columns away from them, so blending by the scaler does not
// matter. Column 93 shows that the cut was made: with all 1600 columns squeezed in, red would
// reach to 106.6 and cover it.
TEST(FitToFrame, FillCutsTheOverflowEvenly)
{
    // Thirds of red, green and blue across 1600x900: 200 columns are cut on
    // each side, so red covers 333 of the 1200 shown (89 of 320 columns).
    Rgba thirds = authoringtest::Draw(1600, 900, [](int x, int) {
        uint8_t r = x < 533 ? 255 : 0, g = x >= 533 && x < 1067 ? 255 : 0, b = x >= 1067 ? 255 : 0;
        return std::array<uint8_t, 4>{r, g, b, 255};
    });
    auto frame = authoring::FitToFrame(ToPicture(thirds), FitMode::Fill, {});
    EXPECT_EQ(At(frame, 0, 0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(frame, 85, 199), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(frame, 93, 100), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(At(frame, 227, 100), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(At(frame, 235, 100), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(At(frame, 319, 0), (std::array<int, 3>{0, 0, 255}));
}

// A 9:1 picture letterboxed would fill only about 30 rows, so any bar left over would show the
// green background in the first and last rows. The colours meet at row 100 and each source row
// covers 20 frame rows, so rows 80 and 120 lie a full source row away from the border.
TEST(FitToFrame, StretchFillsTheFrameWhateverTheShape)
{
    Rgba halves = authoringtest::Draw(90, 10, [](int, int y) {
        return y < 5 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
    });
    auto frame = authoring::FitToFrame(ToPicture(halves), FitMode::Stretch, {0, 255, 0});
    EXPECT_EQ(At(frame, 0, 0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(frame, 319, 80), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(frame, 0, 120), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(At(frame, 319, 199), (std::array<int, 3>{0, 0, 255}));
}

TEST(FitToFrame, TransparencyShowsTheBackground)
{
    // The clear half is white under its zero alpha, so a frame made without regard to alpha would
    // show white there and not the background. At 320x200 the picture is not scaled, which lets
    // the test look at the neighbouring columns 159 and 160 without blending.
    Rgba clear = authoringtest::Draw(320, 200, [](int x, int) {
        return std::array<uint8_t, 4>{255, 255, 255, static_cast<uint8_t>(x < 160 ? 0 : 255)};
    });
    auto frame = authoring::FitToFrame(ToPicture(clear), FitMode::Letterbox, {10, 20, 30});
    EXPECT_EQ(At(frame, 0, 0), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(At(frame, 159, 199), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(At(frame, 160, 0), (std::array<int, 3>{255, 255, 255}));
}

// Three ways to fail must all end in the same exception type: bytes of no picture format, a PNG
// that stops after its signature and the length of its first chunk, and a path that does not
// exist.
TEST(Picture, RefusesWhatIsNotAPicture)
{
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_THROW(authoring::DecodePicture(text), authoring::PictureError);
    std::vector<uint8_t> cut = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    EXPECT_THROW(authoring::DecodePicture(cut), authoring::PictureError);
    EXPECT_THROW(authoring::LoadPicture("/nonexistent.png"), authoring::PictureError);
}

// Headers that claim 10000 x 10000 pixels (100 million, above the limit of
// 64 Mi) with no pixel data behind them: refused from the header, before the
// decoder allocates or walks the claimed size.
std::vector<uint8_t> LittleEndian(std::vector<uint8_t> bytes, uint32_t value, int size)
{
    // The lowest byte goes first: 10000 is 0x2710, so size 2 appends 0x10 and then 0x27. The size
    // may be at most 4, since a 32-bit value cannot be shifted by 32 or more. The vector is passed
    // by value, so callers must assign the result.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

// A 14-byte file header and a 40-byte info header make 54 bytes, which is also the pixel data
// offset: the pixels would start exactly where the file ends.
std::vector<uint8_t> HugeBmpHeader()
{
    std::vector<uint8_t> bmp = {'B', 'M'};
    bmp = LittleEndian(bmp, 54, 4);  // file size (not checked)
    bmp = LittleEndian(bmp, 0, 4);
    bmp = LittleEndian(bmp, 54, 4);  // pixel data offset
    bmp = LittleEndian(bmp, 40, 4);  // BITMAPINFOHEADER
    bmp = LittleEndian(bmp, 10000, 4);
    bmp = LittleEndian(bmp, 10000, 4);
    bmp = LittleEndian(bmp, 1, 2);   // planes
    bmp = LittleEndian(bmp, 24, 2);  // bits per pixel
    // Six more zero fields of four bytes complete the 40-byte info header; the first is the
    // compression, where 0 means plain pixels.
    for (int i = 0; i < 6; ++i) bmp = LittleEndian(bmp, 0, 4);
    return bmp;
}

// GIF keeps its screen size in 16-bit little-endian fields. The three zero bytes after it say that
// no global colour table follows, and 0x3B is the trailer, so the file ends without a single image
// block.
std::vector<uint8_t> HugeGifHeader()
{
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    gif = LittleEndian(gif, 10000, 2);
    gif = LittleEndian(gif, 10000, 2);
    gif.insert(gif.end(), {0, 0, 0, 0x3B});
    return gif;
}

// The checksum that PNG puts at the end of each chunk, worked out bit by bit, which is fast enough
// for a few short chunks. It has to be right: with a wrong one a decoder could refuse the file for
// its checksum, and the test compares the exact reason.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the lowest bit is set and zero when it is not, so
        // the polynomial is applied only when a 1 is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> HugePngHeader()
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Takes a chunk as its four type letters followed by its data. The length field counts the
    // data alone, hence the 4 taken off: IHDR comes with 17 bytes and is written with length 13.
    // The checksum covers type and data but not the length, and both numbers are stored highest
    // byte first.
    auto append = [&png](std::vector<uint8_t> chunk) {
        for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>((chunk.size() - 4) >> (8 * i)));
        png.insert(png.end(), chunk.begin(), chunk.end());
        uint32_t crc = Crc32(chunk.data(), chunk.size());
        for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    };
    // The bytes 0, 0, 0x27, 0x10 are 10000, for the width and then the height. Depth 8 and colour
    // type 6 claim four bytes per pixel, about 400 MB once decoded. The IDAT after it is empty.
    append({'I', 'H', 'D', 'R', 0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10, 8, 6, 0, 0, 0});
    append({'I', 'D', 'A', 'T'});
    append({'I', 'E', 'N', 'D'});
    return png;
}

// Segment lengths are big-endian and count their own two bytes: 17 for SOF0 is 2 + 1 + 2 + 2 + 1 +
// 3 * 3, and 12 for SOS is 2 + 1 + 3 * 2 + 3. Whoever changes the number of components must change
// both. There are no quantization or Huffman tables, so the scan could not be decoded.
std::vector<uint8_t> HugeJpegHeader()
{
    // SOI, a baseline SOF0 of 10000 x 10000 with 3 components, and the
    // start of a scan (SOS), where the header ends.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0,    17,   8, 0x27, 0x10, 0x27, 0x10, 3,
                                 1,    0x11, 0,    2,    0x11, 0,    3, 0x11, 0,    0xFF, 0xDA, 0,
                                 12,   3,    1,    0x00, 2,    0x11, 3, 0x11, 0,    63,   0};
    return jpeg;
}

// All four formats must give the very same text. A message of a decoder's own would mean that the
// size was noticed later, or by other code.
TEST(Picture, RefusesAClaimAboveTheSizeLimitFromItsHeader)
{
    const std::string expected = "too large (10000 x 10000; at most 67108864 pixels)";
    for (const auto& [format, bytes] : {std::pair{"BMP", HugeBmpHeader()}, std::pair{"GIF", HugeGifHeader()},
                                        std::pair{"PNG", HugePngHeader()}, std::pair{"JPEG", HugeJpegHeader()}}) {
        try {
            authoring::DecodePicture(bytes);
            // Reached only when nothing was thrown; without it, a decoder that accepted the header
            // would pass the test.
            ADD_FAILURE() << format << " of 10000x10000 pixels was accepted";
        } catch (const authoring::PictureError& error) {
            EXPECT_EQ(std::string(error.what()), expected) << format;
        }
    }
    // The limit is exactly 8192 x 8192, and one more column exceeds it by 8192 pixels. Nothing is
    // decoded here; only the wording is compared.
    EXPECT_EQ(authoring::TooLargeText(8193, 8192), "too large (8193 x 8192; at most 67108864 pixels)");
}

// Declared ahead of its body, which stands with the palette tests, because the damaged picture
// test below already compiles a show.
authoring::ShowScript Script(const ScratchDirectory& dir, const std::string& slides);

// A picture path that names no regular file is refused at once with what
// it is: /dev/zero or a FIFO would be read (or waited on) for ever.
class PictureNotAFile : public testing::TestWithParam<hostile::NotAFile> {};

TEST_P(PictureNotAFile, IsRefusedAtOnceWithWhatItIs)
{
    ScratchDirectory dir;
    // The path to load is the one that make() returns, which need not be the one it was given.
    std::filesystem::path path = GetParam().make(dir.path() / "picture.png");
    // The guard has to exist before the load starts, as a load that waits for ever would never
    // reach a check after it.
    hostile::HangGuard guard(30);
    try {
        authoring::LoadPicture(path);
        ADD_FAILURE() << "loaded";
    } catch (const authoring::PictureError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PictureNotAFile, testing::ValuesIn(hostile::NotRegularFiles()),
                         [](const auto& info) { return info.param.name; });

// A picture file above the limit is refused from its size, unread; one
// below it is read only as far as its decoder goes.
TEST(Picture, AFileAboveTheLimitIsRefusedUnread)
{
    ScratchDirectory dir;
    // A small valid PNG, saved and read back as bytes, becomes the content of each big file below.
    // The file at the limit can therefore load, and its width of 64 shows that this content was
    // what got decoded.
    std::vector<uint8_t> png = authoringtest::ReadBytes([&] {
        authoringtest::Save(dir.path() / "small.png", authoringtest::Gradient(64, 48));
        return dir.path() / "small.png";
    }());
    struct Case {
        uint64_t size;
        const char* message;  // nothing: it loads
    };
    // One byte above the limit, far above it, and exactly at it: the limit itself is allowed. 3
    // GiB also exceeds what a signed 32-bit size can hold, and the shift is done in 64 bits
    // because it would overflow an int.
    for (Case c : {Case{authoring::MaxPictureFileBytes + 1, "a picture file is at most 512 MiB"},
                   Case{uint64_t{3} << 30, "a picture file is at most 512 MiB"},
                   Case{authoring::MaxPictureFileBytes, nullptr}}) {
        auto path = hostile::MakeSparse(dir.path() / "big.png", c.size, png);
        // Created after the file is made and just before the load, so that building the file does
        // not count towards the growth.
        hostile::PeakMemory peak;
        try {
            authoring::Picture picture = authoring::LoadPicture(path);
            EXPECT_EQ(c.message, nullptr) << c.size;
            EXPECT_EQ(picture.width, 64);
        } catch (const authoring::PictureError& error) {
            // This must be an ASSERT: the next line adds the message to a string, which is
            // undefined for a null pointer.
            ASSERT_NE(c.message, nullptr) << error.what();
            EXPECT_EQ(std::string(error.what()), "the file is " + std::to_string(c.size) + " bytes long; " + c.message);
        }
        // Where the peak cannot be measured the memory check is left out. Where it can, 4 MiB is
        // far below the 512 MiB that reading the whole file at the limit would take.
        if (peak.available()) {
            EXPECT_LT(peak.growthKiB(), 4096) << c.size;
        }
    }
}

// A JPEG or PNG cut short, or with a damaged stretch the decoder gets past,
// decodes with a warning that says so; it is never passed over in silence.
struct DamagedPicture {
    const char* what;
    const char* file;     // saved from a gradient
    double keep;          // the part of the file kept,
    size_t drop;          // less this many bytes at its end
    const char* warning;  // a part of the warning
};

class DamagedPictures : public testing::TestWithParam<DamagedPicture> {};

// Each row is checked twice: by loading the file directly, and by compiling a show with it. Direct
// loading may warn or refuse, but a failed ASSERT inside the try leaves the whole test, so the
// show is then not compiled.
TEST_P(DamagedPictures, DecodeWithAWarning)
{
    const DamagedPicture& c = GetParam();
    ScratchDirectory dir;
    authoringtest::Save(dir.path() / c.file, authoringtest::Gradient(320, 240, 5));
    std::vector<uint8_t> bytes = authoringtest::ReadBytes(dir.path() / c.file);
    // The share is taken first and rounded down, then the bytes are dropped: 10000 bytes with keep
    // 0.98 become 9800, and with keep 1 and drop 2 they become 9998. The kept part must be at
    // least as long as the drop, since the unsigned subtraction would wrap to a huge size.
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep) - c.drop);
    authoringtest::WriteBytes(dir.path() / c.file, bytes);
    try {
        authoring::Picture picture = authoring::LoadPicture(dir.path() / c.file);
        ASSERT_EQ(picture.warnings.size(), 1u);
        EXPECT_NE(picture.warnings[0].find(c.warning), std::string::npos) << picture.warnings[0];
    } catch (const authoring::PictureError& error) {
        // Refusing it is as good, as long as the reason is given.
        EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
    }
    // In a show: a warning line that names the picture, or an error.
    auto compiled = authoring::CompileShow(Script(dir, "[[slide]]\nimage = \"" + std::string(c.file) + "\"\n"));
    ASSERT_FALSE(compiled.diagnostics.empty()) << "a damaged picture passed in silence";
    EXPECT_NE(compiled.diagnostics[0].text().find("show.toml:3: "), std::string::npos)
        << compiled.diagnostics[0].text();
    EXPECT_NE(compiled.diagnostics[0].text().find(std::string("the picture '") + c.file + "'"), std::string::npos)
        << compiled.diagnostics[0].text();
}

// The drops match the ends of the formats. A JPEG end marker is 2 bytes. An empty IEND chunk is
// 12: length, type and checksum of 4 each. Dropping 16 also takes the 4-byte checksum of the chunk
// before it.
INSTANTIATE_TEST_SUITE_P(Table, DamagedPictures,
                         testing::Values(DamagedPicture{"jpeg_cut_in_half", "p.jpg", 0.5, 0, "JPEG"},
                                         DamagedPicture{"jpeg_without_its_end_marker", "p.jpg", 1, 2, "JPEG"},
                                         DamagedPicture{"jpeg_without_its_last_bytes", "p.jpg", 0.98, 0, "JPEG"},
                                         DamagedPicture{"png_cut_in_half", "p.png", 0.5, 0, "PNG"},
                                         DamagedPicture{"png_without_iend", "p.png", 1, 12, "before its IEND"},
                                         DamagedPicture{"png_without_its_last_crc", "p.png", 1, 16, "before its IEND"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Picture, ReadsEveryInputFormat)
{
    ScratchDirectory dir;
    Rgba gradient = authoringtest::Gradient(64, 48);
    for (const char* name : {"p.png", "p.jpg", "p.bmp", "p.gif"}) {
        authoringtest::Save(dir.path() / name, gradient);
        auto picture = authoring::LoadPicture(dir.path() / name);
        EXPECT_EQ(picture.width, 64) << name;
        EXPECT_EQ(picture.height, 48) << name;
        EXPECT_EQ(picture.rgba.size(), 64u * 48u * 4u) << name;
        // GIF stores palette indices, yet at 64x48 none are handed on: whatever the format, the
        // picture comes as four bytes per pixel, 12288 in all.
        EXPECT_FALSE(picture.indexed.has_value()) << name;
    }
}

// ---- palettes ----------------------------------------------------------------

struct GroupCase {
    const char* what;
    // Entry i says whether the palette stays when slide i gives way to the next one, so it joins
    // slide i to its successor and not to the slide before.
    std::vector<bool> keep;
    // Empty means that no slide ends the show; otherwise it needs one entry per slide.
    std::vector<bool> ends;
    // The expected group of each slide, numbered from 0 in the order in which the groups first
    // appear.
    std::vector<int> groups;
};

class PaletteGroups : public testing::TestWithParam<GroupCase> {};

// In "wraps_round" only the third slide keeps its palette, and its successor is the first, so it
// joins group 0 and the result is 0, 1, 0. In "ends_the_show" the first slide keeps its palette
// too, but the show stops after it, so the second slide starts group 1.
TEST_P(PaletteGroups, FollowTheChangesThatKeepThePalette)
{
    const GroupCase& c = GetParam();
    std::vector<authoring::ScriptSlide> slides(c.keep.size());
    for (size_t i = 0; i < slides.size(); ++i) {
        slides[i].keepPalette = c.keep[i];
        // The test for an empty list has to come first, since most rows leave it empty and
        // indexing it would read out of range.
        slides[i].endsShow = !c.ends.empty() && c.ends[i];
    }
    EXPECT_EQ(authoring::PaletteGroups(slides), c.groups);
}

INSTANTIATE_TEST_SUITE_P(Table, PaletteGroups,
                         testing::Values(GroupCase{"none_kept", {false, false, false}, {}, {0, 1, 2}},
                                         GroupCase{"first_two", {true, false, false}, {}, {0, 0, 1}},
                                         GroupCase{"a_run_of_three", {true, true, false, false}, {}, {0, 0, 0, 1}},
                                         GroupCase{"last_two", {false, true, false}, {}, {0, 1, 1}},
                                         // The last slide's palette goes on to slide 1 in the next cycle.
                                         GroupCase{"wraps_round", {false, false, true}, {}, {0, 1, 0}},
                                         GroupCase{"all_kept", {true, true, true}, {}, {0, 0, 0}},
                                         GroupCase{"one_slide", {true}, {}, {0}},
                                         // After an "X" slide the show ends: nothing is passed on.
                                         GroupCase{"ends_the_show", {true, false}, {true, false}, {0, 1}}),
                         [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.what); });

// A script in dir over pictures already saved there.
authoring::ShowScript Script(const ScratchDirectory& dir, const std::string& slides)
{
    authoringtest::WriteText(dir.path() / "show.toml", "name = \"TEST\"\n" + slides);
    auto result = authoring::ParseShowScript(dir.path() / "show.toml");
    EXPECT_TRUE(result.ok()) << (result.diagnostics.empty() ? "" : result.diagnostics[0].text());
    // After a script that does not parse, the failure is already recorded and the caller gets an
    // empty script, so the result is not dereferenced when there is none.
    return result.ok() ? *result.script : authoring::ShowScript{};
}

// A palette is a flat run of red, green and blue values, so entry n starts at n * 3 and entry 0 is
// the first three.
bool BlackFirst(const showwriter::Palette& palette) { return palette[0] == 0 && palette[1] == 0 && palette[2] == 0; }

TEST(Palettes, APalettePictureForTheScreenKeepsItsPixelsAndPalette)
{
    ScratchDirectory dir;
    // 8-bit values that show the rounding to 6 bits: 2 -> 0, 3 -> 1,
    // 129 -> 32, 130 -> 32, 134 -> 33, 255 -> 63.
    std::vector<authoring::Rgb8> palette = {{0, 0, 0},    {2, 3, 129},  {130, 134, 255}, {255, 255, 255},
                                            {10, 200, 7}, {99, 1, 254}, {64, 64, 64}};
    std::vector<uint8_t> indices(FrameSize);
    // Each row holds one index and all seven occur: row 0 is all 0, row 8 is all 1. Any
    // renumbering of the palette would therefore show up in the comparison of the pixels.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 7 + i / 320) % palette.size());
    authoringtest::SaveIndexed(dir.path() / "card.png", indices, palette);

    auto compiled = authoring::CompileShow(Script(dir, "[[slide]]\nimage = \"card.png\"\n"));
    ASSERT_TRUE(compiled.ok());
    const auto& slide = compiled.slides[0];
    EXPECT_EQ(slide.pixels, indices);
    for (size_t i = 0; i < palette.size(); ++i) {
        // Rounded to the nearest step and not cut off: 129 * 63 / 255 is 31.87 and must give 32,
        // where cutting off would give 31.
        EXPECT_EQ(slide.palette[i * 3], std::lround(palette[i].r * 63 / 255.0)) << i;
        EXPECT_EQ(slide.palette[i * 3 + 1], std::lround(palette[i].g * 63 / 255.0)) << i;
        EXPECT_EQ(slide.palette[i * 3 + 2], std::lround(palette[i].b * 63 / 255.0)) << i;
    }
    // Red 130 and green 134 of entry 2 once more as plain numbers, so that the check does not rest
    // on the formula alone.
    EXPECT_EQ(slide.palette[3 * 2 + 0], 32);
    EXPECT_EQ(slide.palette[3 * 2 + 1], 33);
    EXPECT_EQ(compiled.reports[0].method, authoring::PaletteMethod::Kept);
    EXPECT_EQ(compiled.reports[0].quality, 100);
}

TEST(Palettes, AScreenSizedPictureOfFewColoursKeepsThemExactly)
{
    ScratchDirectory dir;
    Rgba stripes = authoringtest::Draw(320, 200, [](int x, int y) {
        // 16 levels of red times 8 of green make 128 colours. Blue is 100 throughout, so black is
        // not among them and has to be added.
        return std::array<uint8_t, 4>{static_cast<uint8_t>(x / 20 * 16), static_cast<uint8_t>(y / 25 * 32), 100, 255};
    });
    authoringtest::Save(dir.path() / "stripes.png", stripes);
    auto compiled = authoring::CompileShow(Script(dir, "[[slide]]\nimage = \"stripes.png\"\n"));
    ASSERT_TRUE(compiled.ok());
    const auto& slide = compiled.slides[0];
    EXPECT_EQ(compiled.reports[0].method, authoring::PaletteMethod::Exact);
    EXPECT_TRUE(BlackFirst(slide.palette));  // black added in front: 128 colours leave room
    for (int y = 0; y < 200; y += 7) {
        for (int x = 0; x < 320; x += 3) {
            // The order of the palette is left open, so each sample is looked up through it and
            // compared by colour. The index is widened to int before it is multiplied, so index *
            // 3 cannot wrap at 256.
            uint8_t index = slide.pixels[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)];
            EXPECT_EQ(slide.palette[index * 3], authoring::To6Bit(static_cast<uint8_t>(x / 20 * 16)));
            EXPECT_EQ(slide.palette[index * 3 + 1], authoring::To6Bit(static_cast<uint8_t>(y / 25 * 32)));
            EXPECT_EQ(slide.palette[index * 3 + 2], authoring::To6Bit(100));
        }
    }
}

// The first two slides keep their palette, which ties slides 1 to 3 together. The third does not
// pass it on, so slide 4 forms a group alone, and it does not keep its own for slide 1 either.
TEST(Palettes, SlidesJoinedByKeepPaletteShareOnePalette)
{
    ScratchDirectory dir;
    authoringtest::Save(dir.path() / "a.png", authoringtest::Gradient(640, 480, 0));
    authoringtest::Save(dir.path() / "b.jpg", authoringtest::Gradient(800, 600, 3));
    authoringtest::Save(dir.path() / "c.bmp", authoringtest::Solid(400, 300, {250, 20, 40}));
    authoringtest::Save(dir.path() / "d.png", authoringtest::Gradient(500, 500, 5));
    auto compiled = authoring::CompileShow(Script(dir,
                                                  "[[slide]]\nimage = \"a.png\"\nkeep_palette = true\n"
                                                  "[[slide]]\nimage = \"b.jpg\"\nkeep_palette = true\n"
                                                  "[[slide]]\nimage = \"c.bmp\"\n"
                                                  "[[slide]]\nimage = \"d.png\"\ndither = 0\n"));
    ASSERT_TRUE(compiled.ok());
    ASSERT_EQ(compiled.slides.size(), 4u);
    EXPECT_EQ(compiled.groups, 2);
    EXPECT_EQ(compiled.slides[0].palette, compiled.slides[1].palette);
    EXPECT_EQ(compiled.slides[1].palette, compiled.slides[2].palette);
    EXPECT_NE(compiled.slides[2].palette, compiled.slides[3].palette);
    EXPECT_NE(compiled.slides[0].pixels, compiled.slides[1].pixels);
    for (const auto& slide : compiled.slides) {
        // The VGA DAC takes 6 bits per channel, so 63 is the highest value allowed.
        EXPECT_TRUE(std::all_of(slide.palette.begin(), slide.palette.end(), [](uint8_t v) { return v <= 63; }));
        EXPECT_TRUE(BlackFirst(slide.palette));
        EXPECT_EQ(slide.pixels.size(), 64000u);
    }
    for (const auto& report : compiled.reports) {
        EXPECT_EQ(report.method, authoring::PaletteMethod::Quantized);
        EXPECT_GE(report.quality, 0);
        EXPECT_LE(report.quality, 100);
    }
    EXPECT_EQ(compiled.reports[0].groupSize, 3);
    EXPECT_EQ(compiled.reports[3].groupSize, 1);

    // The solid slide: every pixel one colour, near its own even in the
    // shared palette (6-bit 62, 5, 10).
    std::set<uint8_t> used(compiled.slides[2].pixels.begin(), compiled.slides[2].pixels.end());
    ASSERT_EQ(used.size(), 1u);
    const auto& palette = compiled.slides[2].palette;
    uint8_t index = *used.begin();
    // 250, 20 and 40 scale to 61.8, 4.9 and 9.9. One step either way is allowed, because the
    // palette also has to serve the two gradients.
    EXPECT_NEAR(palette[index * 3], 62, 1);
    EXPECT_NEAR(palette[index * 3 + 1], 5, 1);
    EXPECT_NEAR(palette[index * 3 + 2], 10, 1);
}

// Three colours and two more make five in all, which fit one palette without loss, hence Exact.
// Index 0 means black in one file and blue in the other, so at least one picture has to be
// renumbered; the test therefore compares colours and not indices.
TEST(Palettes, ScreenPicturesWithDifferentPalettesInOneRunAreMerged)
{
    ScratchDirectory dir;
    std::vector<uint8_t> left(FrameSize), right(FrameSize);
    for (size_t i = 0; i < FrameSize; ++i) {
        left[i] = static_cast<uint8_t>(i % 3);
        right[i] = static_cast<uint8_t>(i % 2);
    }
    authoringtest::SaveIndexed(dir.path() / "l.png", left, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
    authoringtest::SaveIndexed(dir.path() / "r.png", right, {{0, 0, 255}, {255, 255, 0}});
    auto compiled = authoring::CompileShow(
        Script(dir, "[[slide]]\nimage = \"l.png\"\nkeep_palette = true\n[[slide]]\nimage = \"r.png\"\n"));
    ASSERT_TRUE(compiled.ok());
    EXPECT_EQ(compiled.reports[0].method, authoring::PaletteMethod::Exact);
    EXPECT_EQ(compiled.slides[0].palette, compiled.slides[1].palette);
    const auto& palette = compiled.slides[0].palette;
    auto colour = [&](uint8_t index) {
        return std::array<int, 3>{palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]};
    };
    EXPECT_EQ(colour(compiled.slides[0].pixels[1]), (std::array<int, 3>{63, 0, 0}));
    EXPECT_EQ(colour(compiled.slides[1].pixels[0]), (std::array<int, 3>{0, 0, 63}));
    EXPECT_EQ(colour(compiled.slides[1].pixels[1]), (std::array<int, 3>{63, 63, 0}));
}

TEST(Palettes, WarnsWhenAKeptPaletteDoesNotStartWithBlack)
{
    ScratchDirectory dir;
    std::vector<uint8_t> pixels(FrameSize, 1);
    // Entry 0 is white and no pixel uses it, since all are index 1, which is black. The warning
    // depends on the palette alone, and it does not stop the show from compiling.
    authoringtest::SaveIndexed(dir.path() / "p.png", pixels, {{255, 255, 255}, {0, 0, 0}});
    auto compiled = authoring::CompileShow(Script(dir, "[[slide]]\nimage = \"p.png\"\n"));
    ASSERT_TRUE(compiled.ok());
    ASSERT_EQ(compiled.diagnostics.size(), 1u);
    EXPECT_FALSE(compiled.diagnostics[0].error);
    EXPECT_NE(compiled.diagnostics[0].text().find("show.toml:3: warning: slide 1: palette entry 0"), std::string::npos)
        << compiled.diagnostics[0].text();
}

TEST(Palettes, PicturesThatCannotBeUsedAreErrorsAtTheirImageLine)
{
    ScratchDirectory dir;
    authoringtest::Save(dir.path() / "good.png", authoringtest::Gradient(320, 240));
    authoringtest::WriteText(dir.path() / "bad.jpg", "not a picture");
    auto compiled = authoring::CompileShow(Script(dir,
                                                  "[[slide]]\nimage = \"good.png\"\n"
                                                  "[[slide]]\nimage = \"missing.png\"\n"
                                                  "[[slide]]\nduration = 1\nimage = \"bad.jpg\"\n"));
    EXPECT_FALSE(compiled.ok());
    ASSERT_EQ(compiled.diagnostics.size(), 2u);
    EXPECT_EQ(compiled.diagnostics[0].line, 5);
    EXPECT_NE(compiled.diagnostics[0].message.find("slide 2: cannot use the picture 'missing.png'"), std::string::npos);
    EXPECT_NE(compiled.diagnostics[0].message.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(compiled.diagnostics[1].line, 8);
    EXPECT_NE(compiled.diagnostics[1].message.find(std::string("not a ") + authoring::PictureFormatsText + " file"),
              std::string::npos);
}

// A picture enlarged more than twice to fit, and a slide quantized below
// the quality threshold, are built with a warning at the image's line that
// says what to try.
struct Enlargement {
    int width, height;
    // The value written after fit in the script.
    const char* fit;
    bool warned;
    // The factor as the warning prints it, with one decimal; empty for rows without a warning.
    const char* factor;
};

TEST(Warnings, PicturesEnlargedMoreThanTwice)
{
    // The factors are 320 / width and 240 / height, in the square pixels of a 4:3 screen.
    // Letterboxing counts the smaller one; the fill and stretch rows count the larger. 159x119
    // gives 2.013 and 2.017, so it warns although the text says 2.0: the unrounded factor is
    // compared with 2.
    const Enlargement cases[] = {
        {160, 120, "letterbox", false, ""},    // exactly twice
        {159, 120, "letterbox", false, ""},    // 2.01 across but 2 down: the smaller counts
        {159, 119, "letterbox", true, "2.0"},  // 2.01 and 2.02
        {100, 75, "letterbox", true, "3.2"},  {320, 100, "letterbox", false, ""},  // as wide as the screen
        {320, 100, "fill", true, "2.4"},                                           // filled: 240 / 100
        {320, 100, "stretch", true, "2.4"},   {320, 200, "fill", false, ""},       // used pixel for pixel
        {2000, 20, "letterbox", false, ""},
    };
    for (const Enlargement& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.fit);
        ScratchDirectory dir;
        authoringtest::Save(dir.path() / "p.png", authoringtest::Gradient(c.width, c.height));
        auto compiled =
            authoring::CompileShow(Script(dir, std::string("[[slide]]\nimage = \"p.png\"\nfit = \"") + c.fit + "\"\n"));
        ASSERT_TRUE(compiled.ok());
        std::string warning;
        for (const auto& d : compiled.diagnostics) {
            // Enlarged gradients may bring other warnings too, so only the one about enlargement
            // is picked out.
            if (d.message.find("enlarged") != std::string::npos) warning = d.text();
        }
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        if (c.warned) {
            EXPECT_NE(warning.find("show.toml:3: warning: slide 1: the picture 'p.png'"), std::string::npos) << warning;
            EXPECT_NE(warning.find(std::to_string(c.width) + "x" + std::to_string(c.height) + " and enlarged " +
                                   c.factor + " times"),
                      std::string::npos)
                << warning;
            EXPECT_NE(warning.find("try a larger picture"), std::string::npos) << warning;
        }
    }
}

// Noise: every pixel its own colour, which 256 cannot come near.
Rgba Noise()
{
    return authoringtest::Draw(320, 240, [](int x, int y) {
        // The colour is a hash of the position, so the noise is the same in every run and the
        // quality figures do not vary. The unsigned products are meant to wrap at 32 bits.
        uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
        // Brings high bits down into the low ones, because the colour is taken from the lowest 24
        // bits only.
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        return std::array<uint8_t, 4>{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                                      static_cast<uint8_t>(h >> 16), 255};
    });
}

TEST(Warnings, QuantizationQualityBelowTheThreshold)
{
    ScratchDirectory dir;
    authoringtest::Save(dir.path() / "noise.png", Noise());
    authoringtest::Save(dir.path() / "smooth.png", authoringtest::Gradient(320, 240));
    // Slides 1 and 2 each have a palette of their own, and slide 3 passes its palette on to slide
    // 4. The same two pictures thus appear both alone and sharing.
    auto compiled = authoring::CompileShow(Script(dir,
                                                  "[[slide]]\nimage = \"smooth.png\"\n"
                                                  "[[slide]]\nimage = \"noise.png\"\ndither = 0.5\n"
                                                  "[[slide]]\nimage = \"smooth.png\"\nkeep_palette = true\n"
                                                  "[[slide]]\nimage = \"noise.png\"\n"));
    ASSERT_TRUE(compiled.ok());
    ASSERT_EQ(compiled.reports.size(), 4u);
    EXPECT_GE(compiled.reports[0].quality, authoring::QualityWarning);
    std::vector<std::string> warnings;
    for (const auto& d : compiled.diagnostics) {
        if (d.message.find("quantization quality") != std::string::npos) warnings.push_back(d.text());
    }
    // Slide 2 alone: its picture, and its dithering below 1; slides 3 and 4
    // share a palette, which the noise spoils: slide 4 is the one warned
    // about, by its own figures.
    ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find("show.toml:5: warning: slide 2: the picture 'noise.png' keeps quantization quality "),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("(below 40)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("try a picture with fewer colours or smoother areas, or more dithering (dither = 1)"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("warning: slide 4: the picture 'noise.png'"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[1].find("try giving it a palette of its own"), std::string::npos) << warnings[1];
    // Slide 4 sets no dither of its own, so more dithering is not among the things to try.
    EXPECT_EQ(warnings[1].find("dither = 1"), std::string::npos) << warnings[1];
}

// Under a shared palette each slide has its own figures: the noise that
// spoils the palette is the slide warned about, by its own quality and
// error, and the grey ramp beside it keeps a quality of its own.
TEST(Warnings, ASharedPaletteNamesTheSlideThatSuffers)
{
    ScratchDirectory dir;
    authoringtest::Save(dir.path() / "noise.png", Noise());
    authoringtest::Save(dir.path() / "grey.png", authoringtest::Draw(320, 240, [](int x, int) {
                            // Scales the columns so that both ends are reached: 0 gives 0, 160
                            // gives 127 and 319 gives 255.
                            const auto level = static_cast<uint8_t>(x * 255 / 319);
                            return std::array<uint8_t, 4>{level, level, level, 255};
                        }));
    auto compiled = authoring::CompileShow(Script(dir,
                                                  "[[slide]]\nimage = \"grey.png\"\nkeep_palette = true\n"
                                                  "[[slide]]\nimage = \"noise.png\"\n"));
    ASSERT_TRUE(compiled.ok());
    ASSERT_EQ(compiled.reports.size(), 2u);
    const auto& grey = compiled.reports[0];
    const auto& noise = compiled.reports[1];
    EXPECT_EQ(grey.groupSize, 2);
    // The group figure is the same in both reports, while the quality of each slide lies on its
    // own side of it: the noise at or below, the ramp at or above.
    EXPECT_EQ(grey.groupQuality, noise.groupQuality);
    EXPECT_GE(grey.quality, authoring::QualityWarning);
    EXPECT_LT(noise.quality, authoring::QualityWarning);
    EXPECT_LE(noise.quality, noise.groupQuality);
    EXPECT_GE(grey.quality, grey.groupQuality);
    // The wide margin makes sure that each report carries an error of its own; one figure copied
    // to both would fail here.
    EXPECT_GT(grey.decibels, noise.decibels + 10);
    std::vector<std::string> warnings;
    for (const auto& d : compiled.diagnostics) {
        if (d.message.find("quantization quality") != std::string::npos) warnings.push_back(d.text());
    }
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    const std::string start = "show.toml:6: warning: slide 2: the picture 'noise.png' keeps quantization quality " +
                              std::to_string(noise.quality) + " (below 40) in 256 colours (";
    EXPECT_NE(warnings[0].find(start), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(" dB; quality " + std::to_string(noise.groupQuality) + " for the group as a whole)"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("try giving it a palette of its own"), std::string::npos) << warnings[0];
}

}  // namespace
