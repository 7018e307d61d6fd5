// Broken and hostile input files on the way into a show.  Tiny BMP and GIF
// files that claim huge pictures are refused before memory is taken for
// them; BMPs and GIFs cut short are decoded with a warning.  A BMP whose
// height is 0 (found by fuzz_picture; fuzz/regressions/fuzz_picture/
// bmp-height-0.bmp) decodes to a picture of no pixels; `lanterna build` then
// refuses the slide and writes nothing.  Scripts and pictures that are no
// regular files, are far too large or hold control characters are refused
// at once with the reason; damaged pictures are built with a warning.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "../support/command_run.h"
#include "../support/player_run.h"
#include "../support/process.h"
#include "authoring/gif_writer.h"
#include "authoring/picture.h"
#include "hostile_files.h"

namespace {

namespace fs = std::filesystem;

// Writes v with its lowest byte first, the order BMP headers use: 1804 (0x070C) becomes 0C 07 00
// 00. It overwrites bytes that are already there, so out must hold at least at + 4 bytes; there is
// no bounds check.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An 8-bit BMP of width x height with a grey palette and no pixel data.
std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height)
{
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes make 1078. The
    // fields left at 0 need no line of their own below.
    std::vector<uint8_t> bmp(54 + 1024, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    // The pixel offset equals the file's length, 1078, so the pixels would start exactly where the
    // file ends.
    Put32(bmp, 10, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 14, 40);
    Put32(bmp, 18, width);
    // The height goes in unchecked: 0 gives the picture of no pixels, and 10000 x 10000 gives one
    // over the pixel limit.
    Put32(bmp, 22, height);
    bmp[26] = 1;
    bmp[28] = 8;
    Put32(bmp, 46, 256);
    // Three equal colour bytes make entry i the grey of level i; the fourth byte of the entry
    // stays 0.
    for (int i = 0; i < 256; ++i) bmp[54 + i * 4] = bmp[55 + i * 4] = bmp[56 + i * 4] = static_cast<uint8_t>(i);
    return bmp;
}

// A 24-bit BMP header claiming width x height, followed by extra bytes of
// pixels (154 bytes in all for 100 extra).
std::vector<uint8_t> BmpClaim(int32_t width, int32_t height, size_t extra)
{
    // Everything starts as 0x80 and the next line clears the 54 header bytes, so only the pixels
    // keep the mid-grey value.
    std::vector<uint8_t> bmp(54 + extra, 0x80);
    std::fill_n(bmp.begin(), 54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The length field tells the truth; only the width and the height claim more than the file
    // holds. A refusal must therefore come from comparing the pixels' size with the file's.
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 10, 54);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, static_cast<uint32_t>(width));
    // A negative height marks a BMP stored from the top row down. The cast keeps its two's
    // complement bits: -8000 is written as 0xFFFFE0C0. A negative width gets through the same way,
    // but has no such meaning.
    Put32(bmp, 22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    return bmp;
}

// A 35-byte GIF whose screen and only frame claim width x height: a global
// table of two colours, one block of LZW data, the trailer.
std::vector<uint8_t> GifClaim(uint16_t width, uint16_t height)
{
    // GIF stores 16-bit numbers with the low byte first: 8192 (0x2000) becomes 00 20. The size
    // appears twice below, for the screen and for the frame, and both must agree so that the claim
    // is consistent.
    auto lo = [](uint16_t v) { return static_cast<uint8_t>(v & 0xFF); };
    auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
    return {'G',  'I', 'F',  '8',  '9', 'a',       lo(width), hi(width),  lo(height), hi(height),
            0x80, 0,   0,    0,    0,   0,         255,       255,        255,            // the colour table
            0x2C, 0,   0,    0,    0,   lo(width), hi(width), lo(height), hi(height), 0,  // the frame
            2,    2,   0x4C, 0x01, 0,                                                     // its LZW data
            0x3B};
}

// A real picture of width x height in a format of stb_image_write's
// (bmp) or the GIF writer's (gif), cut to its first keep bytes.
std::vector<uint8_t> CutPicture(const fs::path& path, int width, int height, const char* kind, double keep)
{
    // Here keep is a share of the file's length, not a number of bytes: 0.75 keeps the first three
    // quarters.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // The term i / 997 shifts the pattern slowly; without it the bytes would repeat every 256.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 7 + i / 997) & 255);
    std::vector<uint8_t> bytes;
    if (std::string(kind) == "bmp") {
        // The BMP writer used here writes to a file, so the bytes are read back from path, and the
        // whole picture stays there. The GIF branch works in memory and leaves path alone. A
        // caller must therefore pass a path other than that of the cut file.
        stbi_write_bmp(path.c_str(), width, height, 4, rgba.data());
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        authoring::GifPalette palette{};
        for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0};
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
        // The first byte of each RGBA pixel serves as its palette index; all 256 values are valid
        // because the palette has 256 entries.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i * 4];
        authoring::GifWriter gif(width, height);
        gif.addFrame(pixels, palette, 0);
        bytes = gif.finish(10);
    }
    // The product is rounded down to whole bytes. The cut takes no notice of the format's
    // structure, so it may fall in the middle of a row or a data block.
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * keep));
    return bytes;
}

// Tiny files that claim huge pictures are refused before any memory is
// taken for the pixels; pictures cut short are decoded with a warning.
struct ClaimCase {
    // Also the name of the test, so it must be unique in the table and hold only characters
    // GoogleTest accepts in a name.
    const char* what;
    std::function<std::vector<uint8_t>(const fs::path& scratch)> make;
    // Decides which outcome is right: with text here the decoder must throw, and when it is empty
    // the decoder must return a picture, checked against warning.
    std::string refusal;       // a part of the error; none when it decodes
    std::string warning = "";  // a part of the only warning, when it decodes; none when empty
};

// GoogleTest finds this by argument-dependent lookup and shows the case by its name; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const ClaimCase& c, std::ostream* out) { *out << c.what; }

class PictureClaims : public testing::TestWithParam<ClaimCase> {};

// Gives the same bytes to both ways in, from memory and from a file, which must agree on refusal,
// message and warning.
TEST_P(PictureClaims, AreCheckedAgainstTheFileSize)
{
    const ClaimCase& c = GetParam();
    testsupport::ScratchDirectory dir;
    // Made before the memory measurement starts, so that neither these bytes nor the work of
    // building the picture count as growth. The scratch file is called "made" to keep it apart
    // from "picture", which is the input.
    const std::vector<uint8_t> bytes = c.make(dir.path() / "made");
    dir.write("picture", bytes);
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "from a file" : "from memory");
        // A new one for each round resets the peak, so the second way in is not charged for what
        // the first one took.
        hostile::PeakMemory memory;
        try {
            authoring::Picture picture =
                file ? authoring::LoadPicture(dir.path() / "picture") : authoring::DecodePicture(bytes);
            // Reached only when the decoder returned; without this line, a case that expects a
            // refusal would pass although nothing was thrown.
            EXPECT_TRUE(c.refusal.empty()) << "decoded, not refused";
            if (c.warning.empty()) {
                // The message after << is evaluated only when the check fails, so front() is not
                // called on an empty list.
                EXPECT_TRUE(picture.warnings.empty()) << picture.warnings.front();
            } else {
                // ASSERT rather than EXPECT, because the next line reads element 0. A failure here
                // leaves the test at once, without the second round.
                ASSERT_EQ(picture.warnings.size(), 1u);
                EXPECT_NE(picture.warnings[0].find(c.warning), std::string::npos) << picture.warnings[0];
            }
        } catch (const authoring::PictureError& error) {
            // Needed beside the search below: an empty refusal is found in any text, so a case
            // that should decode would otherwise pass when it is refused.
            EXPECT_FALSE(c.refusal.empty()) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
        // A picture that decodes may rightly take memory for its pixels, so only refusals are
        // measured. The limit is 16 MiB, while 8192 x 8192 pixels at 4 bytes each would take 256
        // MiB. Where the system does not let the peak be reset, the figure would include earlier
        // tests and is not used.
        if (memory.available() && !c.refusal.empty()) {
            EXPECT_LT(memory.growthKiB(), 16 * 1024) << "KiB taken before the refusal";
        }
    }
}

// The expected numbers follow from the helpers: 8192 x 8192 x 3 bytes is 201326592, and 54 + 5000
// bytes is 5054. BmpTopDownWhole is the counterpart that must pass without a warning: rows of 4 x
// 3 = 12 bytes, two of them, are exactly its 24 extra bytes. The same BMP cut to 0.75 decodes with
// a warning but cut to 0.33 is refused, so the reader has to draw its line between the two.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureClaims,
    testing::Values(
        ClaimCase{"Bmp154BytesClaiming8192x8192", [](const fs::path&) { return BmpClaim(8192, 8192, 100); },
                  "the BMP file claims 8192 x 8192 pixels but holds only 154 bytes (its pixels take 201326592 "
                  "bytes)"},
        ClaimCase{"BmpTopDownClaiming8000x8000", [](const fs::path&) { return BmpClaim(8000, -8000, 5000); },
                  "the BMP file claims 8000 x 8000 pixels but holds only 5054 bytes"},
        ClaimCase{"BmpTopDownWhole", [](const fs::path&) { return BmpClaim(4, -2, 2 * 12); }, "", ""},
        ClaimCase{"BmpOfNegativeWidth", [](const fs::path&) { return BmpClaim(-100, 10, 3000); },
                  "damaged BMP file (its width is -100)"},
        ClaimCase{"BmpCutToThreeQuarters", [](const fs::path& path) { return CutPicture(path, 200, 100, "bmp", 0.75); },
                  "", "the BMP file is cut short: it holds "},
        ClaimCase{"BmpCutToAThird", [](const fs::path& path) { return CutPicture(path, 200, 100, "bmp", 0.33); },
                  "the BMP file claims 200 x 100 pixels but holds only "},
        ClaimCase{"Gif35BytesClaiming8192x8192", [](const fs::path&) { return GifClaim(8192, 8192); },
                  "the GIF file claims 8192 x 8192 pixels but holds only 35 bytes (a GIF file holds at most 2731 "
                  "pixels a byte)"},
        ClaimCase{"GifCutToHalf", [](const fs::path& path) { return CutPicture(path, 200, 100, "gif", 0.5); }, "",
                  "the GIF file is cut short: its first frame's data ends early"}),
    [](const testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.what); });

TEST(MalformedPictures, BmpOfHeightZeroDecodesToNoPixelsOrFails)
{
    // Width 1804 with height 0: the size is plausible in one direction only, and the product is 0.
    std::vector<uint8_t> bmp = BmpHeader(1804, 0);
    try {
        authoring::Picture picture = authoring::DecodePicture(bmp);
        EXPECT_EQ(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4, picture.rgba.size());
        // The size check above holds for any consistent picture: 1804 x 1 with 7216 bytes would
        // pass it. This line demands that no pixels were made up.
        EXPECT_TRUE(picture.rgba.empty());
    } catch (const authoring::PictureError&) {
        SUCCEED();  // refusing it is as good
    }
}

#ifdef LANTERNA_COMMAND
// Runs the real command, whose path the macro LANTERNA_COMMAND gives, so this test and the rest of
// the file are built only where it is defined.
TEST(MalformedPictures, BuildRefusesAPictureOfNoPixelsAndWritesNothing)
{
    testsupport::ScratchDirectory dir;
    dir.write("zero.bmp", BmpHeader(1804, 0));
    {
        // The braces around this end the stream's life, which flushes and closes the script before
        // the build reads it.
        std::ofstream script(dir.path() / "show.toml");
        script << "name = \"ZERO\"\n[[slide]]\nimage = \"zero.bmp\"\n";
    }
    testsupport::Outcome run = testsupport::RunLanterna(dir.path(), "build show.toml -o ZERO.EXE");
    EXPECT_EQ(run.code, 1);  // the script is right, its picture is not
    const std::string& text = run.err;
    EXPECT_NE(text.find("zero.bmp"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing written"), std::string::npos) << text;
    // The message alone does not prove it, so the folder is checked as well.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZERO.EXE"));
}
// `lanterna build` on hostile inputs: each ends within seconds with its exit
// code (1 for a picture it cannot use, 2 for a script or any other input)
// and its reason on stderr, nothing raw from the input on the terminal, and
// a show file only when the build succeeds.
struct HostileBuild {
    // Becomes the test's name, so it may hold only letters, digits and underscores and must be
    // unique.
    std::string name;
    // Called inside the test, not when the table is built, so whatever it captures must still be
    // valid then. The path it returns may be relative to the scratch directory.
    std::function<std::string(const testsupport::ScratchDirectory&)> make;  // writes the inputs; the script's path
    // Also settles whether OUT.EXE must exist afterwards: with 0 it must, with any other code it
    // must not.
    int exitCode;
    std::string message;  // a part of stderr
};

void PrintTo(const HostileBuild& c, std::ostream* out) { *out << c.name; }

// The temporary stream is closed at the end of the statement, so the file is complete when this
// returns.
void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Leaves the whole picture at path and also returns its bytes. Some cases need just the file;
// others take the bytes, damage them and write them back. Any kind other than "png" gives a JPEG.
std::vector<uint8_t> Picture(const std::filesystem::path& path, int width, int height, const char* kind)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 7 + i / 997) & 255);
    std::string name = path.string();
    if (std::string(kind) == "png") {
        stbi_write_png(name.c_str(), width, height, 4, rgba.data(), width * 4);
    } else {
        stbi_write_jpg(name.c_str(), width, height, 4, rgba.data(), 90);
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string OneSlide = "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.png\"\n";

std::vector<HostileBuild> HostileBuildCases()
{
    std::vector<HostileBuild> cases;
    // Every kind yields two cases, one as the script itself and one as a slide's picture. The
    // lambdas capture kind by value: the list it comes from is gone after the loop, long before
    // the tests run.
    for (const hostile::NotAFile& kind : hostile::NotRegularFiles()) {
        // A folder is built as a folder of pictures: an empty one has none.
        cases.push_back(
            {"script_" + kind.name, [kind](const auto& dir) { return kind.make(dir.path() / "show.toml").string(); }, 2,
             kind.name == "folder" ? "holds no pictures (" + std::string(authoring::PictureFormatsText) + " files)"
                                   : "cannot read the show script: " + kind.reason});
        cases.push_back({"picture_" + kind.name,
                         [kind](const auto& dir) {
                             // The script names the path that make returns, not p.png, because for
                             // /dev/zero nothing is created in the folder.
                             fs::path picture = kind.make(dir.path() / "p.png");
                             Write(dir.path() / "show.toml",
                                   "name = \"HOSTILE\"\n[[slide]]\nimage = \"" + picture.string() + "\"\n");
                             return std::string("show.toml");
                         },
                         1, "cannot use the picture '"});
    }
    cases.push_back({"script_of_3_gb",
                     [](const auto& dir) {
                         // The 64-bit type matters: 3 x 2^30 = 3221225472 does not fit a 32-bit
                         // int. The file has no content but zero bytes, and the expected message
                         // speaks of its length alone.
                         hostile::MakeSparse(dir.path() / "show.toml", uint64_t{3} << 30);
                         return std::string("show.toml");
                     },
                     2, "cannot read the show script: it is 3221225472 bytes long; a show script is at most 4 MiB"});
    cases.push_back({"picture_of_3_gb",
                     [](const auto& dir) {
                         std::vector<uint8_t> png = Picture(dir.path() / "p.png", 64, 48, "png");
                         // The file begins with a complete, valid PNG and is then stretched with a
                         // hole, so its first bytes give no reason to refuse it; only its length
                         // does.
                         hostile::MakeSparse(dir.path() / "p.png", uint64_t{3} << 30, png);
                         Write(dir.path() / "show.toml", OneSlide);
                         return std::string("show.toml");
                     },
                     1, "the file is 3221225472 bytes long; a picture file is at most 512 MiB"});
    cases.push_back({"picture_over_the_pixel_limit",
                     [](const auto& dir) {
                         // 10000 x 10000 is 100000000 pixels, above the limit of 67108864. The
                         // file holds no pixels at all, yet the expected reason is the limit, so
                         // that check has to come before the one against the file's size.
                         dir.write("p.bmp", BmpHeader(10000, 10000));
                         Write(dir.path() / "show.toml", "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.bmp\"\n");
                         return std::string("show.toml");
                     },
                     1, "p.bmp): too large (10000 x 10000; at most 67108864 pixels)"});
    cases.push_back({"bmp_of_154_bytes_claiming_8192x8192",
                     [](const auto& dir) {
                         // 8192 x 8192 is exactly 67108864 pixels, which the limit still allows,
                         // so the refusal has to come from the file's size.
                         dir.write("p.bmp", BmpClaim(8192, 8192, 100));
                         Write(dir.path() / "show.toml", "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.bmp\"\n");
                         return std::string("show.toml");
                     },
                     1, "p.bmp): the BMP file claims 8192 x 8192 pixels but holds only 154 bytes"});
    cases.push_back({"gif_of_35_bytes_claiming_8192x8192",
                     [](const auto& dir) {
                         dir.write("p.gif", GifClaim(8192, 8192));
                         Write(dir.path() / "show.toml", "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.gif\"\n");
                         return std::string("show.toml");
                     },
                     1, "p.gif): the GIF file claims 8192 x 8192 pixels but holds only 35 bytes"});
    cases.push_back({"bmp_cut_short",
                     [](const auto& dir) {
                         // The whole picture stays beside it as made.bmp; the script names only
                         // the cut p.bmp.
                         dir.write("p.bmp", CutPicture(dir.path() / "made.bmp", 400, 300, "bmp", 0.8));
                         Write(dir.path() / "show.toml", "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.bmp\"\n");
                         return std::string("show.toml");
                     },
                     0, "show.toml:3: warning: slide 1: the picture 'p.bmp' (p.bmp): the BMP file is cut short"});
    cases.push_back({"gif_cut_short",
                     [](const auto& dir) {
                         // For a GIF the path is not used, so no made.gif appears.
                         dir.write("p.gif", CutPicture(dir.path() / "made.gif", 400, 300, "gif", 0.5));
                         Write(dir.path() / "show.toml", "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.gif\"\n");
                         return std::string("show.toml");
                     },
                     0, "show.toml:3: warning: slide 1: the picture 'p.gif' (p.gif): the GIF file is cut short"});
    cases.push_back(
        {"jpeg_cut_short",
         [](const auto& dir) {
             std::vector<uint8_t> jpeg = Picture(dir.path() / "p.jpg", 400, 300, "jpg");
             // The first half keeps the JPEG's start, so the picture can be recognised and its
             // damage shows only later in the data.
             jpeg.resize(jpeg.size() / 2);
             dir.write("p.jpg", jpeg);
             Write(dir.path() / "show.toml", "name = \"HOSTILE\"\n[[slide]]\nimage = \"p.jpg\"\n");
             return std::string("show.toml");
         },
         0, "show.toml:3: warning: slide 1: the picture 'p.jpg' (p.jpg): the JPEG data is damaged or cut short"});
    cases.push_back({"png_without_its_end",
                     [](const auto& dir) {
                         std::vector<uint8_t> png = Picture(dir.path() / "p.png", 400, 300, "png");
                         // The last 12 bytes are the IEND chunk: 4 of length, 4 of type, no data
                         // and 4 of checksum. All the picture data is still there, and the warning
                         // is due to the missing end alone.
                         png.resize(png.size() - 12);
                         dir.write("p.png", png);
                         Write(dir.path() / "show.toml", OneSlide);
                         return std::string("show.toml");
                     },
                     0, "show.toml:3: warning: slide 1: the picture 'p.png' (p.png): the PNG file is cut short"});
    // Mixed case on purpose: the name must be recognised however it is written, and the message
    // must give it in capitals, "con" as CON.
    for (const char* device : {"con", "NUL", "Com3", "lpt1", "CLOCK$", "aux", "prn"}) {
        std::string upper = device;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string name = upper;
        // CLOCK$ becomes CLOCK in the test's name, where GoogleTest does not accept a '$'; the
        // expected message keeps it, because it uses upper.
        name.erase(std::remove(name.begin(), name.end(), '$'), name.end());
        cases.push_back({"root_name_" + name,
                         [device](const auto& dir) {
                             // A good picture, so that the show's name is the only thing to object
                             // to.
                             Picture(dir.path() / "p.png", 64, 48, "png");
                             Write(dir.path() / "show.toml",
                                   "name = \"" + std::string(device) + "\"\n[[slide]]\nimage = \"p.png\"\n");
                             return std::string("show.toml");
                         },
                         2, "is the DOS device " + upper});
    }
    cases.push_back({"duration_below_a_tick",
                     [](const auto& dir) {
                         Picture(dir.path() / "p.png", 64, 48, "png");
                         Write(dir.path() / "show.toml", OneSlide + "duration = 1e-300\n");
                         return std::string("show.toml");
                     },
                     0, "show.toml:4: warning: slide 1: duration 1e-300 is shorter than one tick"});
    cases.push_back({"control_characters_in_the_script",
                     [](const auto& dir) {
                         Picture(dir.path() / "p.png", 64, 48, "png");
                         Write(dir.path() / "show.toml",
                               OneSlide + "title = \"\\u001B]0;PWN\\u0007\"\n\"\\u001B[2J\" = 1\n");
                         return std::string("show.toml");
                     },
                     2, "title \"\\x1B]0;PWN\\x07\" holds characters other than printable ASCII"});
    return cases;
}

class HostileBuilds : public testing::TestWithParam<HostileBuild> {};

TEST_P(HostileBuilds, EndAtOnceWithTheReason)
{
    const HostileBuild& c = GetParam();
    testsupport::ScratchDirectory dir;
    // Must come before the launch, since it writes the inputs; dir has to outlive the run.
    std::string script = c.make(dir);
    testsupport::LaunchOptions options;
    options.argv = {LANTERNA_COMMAND, "build", script, "-o", "OUT.EXE"};
    // The relative names show.toml and OUT.EXE are resolved here.
    options.directory = dir.path();
    options.standardOutput = testsupport::Output::Collect();
    options.standardError = testsupport::Output::Collect();
    auto started = std::chrono::steady_clock::now();
    // Two limits work together: after 60 s the run counts as hung, while a build that does end but
    // takes 20 s or more fails the check on seconds.
    testsupport::RunResult run = testsupport::Run(options, std::chrono::seconds(60));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // ASSERT, because the exit code and the output of a run that timed out would say nothing about
    // the case.
    ASSERT_FALSE(run.timedOut) << "the build hung";
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(run.status.shellCode(), c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // PrintToString escapes the bytes, so a failure does not send to the terminal the very
    // characters the check is about. Bytes of 0x7F and above count as raw too, so messages must be
    // plain ASCII.
    EXPECT_FALSE(hostile::HasRawControlBytes(run.errors)) << testing::PrintToString(run.errors);
    EXPECT_FALSE(hostile::HasRawControlBytes(run.output)) << testing::PrintToString(run.output);
    // Checks both directions: a refused input leaves no show, and a build that only warned has
    // written one.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "OUT.EXE"), c.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileBuilds, testing::ValuesIn(HostileBuildCases()),
                         [](const auto& info) { return info.param.name; });
#endif

}  // namespace
