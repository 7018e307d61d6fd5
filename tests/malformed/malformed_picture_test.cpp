// Broken picture files on the way into a show.  A BMP whose height is 0
// (found by fuzz_picture; fuzz/regressions/fuzz_picture/bmp-height-0.bmp)
// decodes to a picture of no pixels; `lanterna build` then refuses the slide
// and writes nothing.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "../support/command_run.h"

#include "../support/player_run.h"
#include "authoring/picture.h"

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An 8-bit BMP of width x height with a grey palette and no pixel data.
std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bmp(54 + 1024, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 10, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 14, 40);
    Put32(bmp, 18, width);
    Put32(bmp, 22, height);
    bmp[26] = 1;
    bmp[28] = 8;
    Put32(bmp, 46, 256);
    for (int i = 0; i < 256; ++i) bmp[54 + i * 4] = bmp[55 + i * 4] = bmp[56 + i * 4] = static_cast<uint8_t>(i);
    return bmp;
}

TEST(MalformedPictures, BmpOfHeightZeroDecodesToNoPixelsOrFails)
{
    std::vector<uint8_t> bmp = BmpHeader(1804, 0);
    try {
        authoring::Picture picture = authoring::DecodePicture(bmp);
        EXPECT_EQ(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4, picture.rgba.size());
        EXPECT_TRUE(picture.rgba.empty());
    } catch (const authoring::PictureError&) {
        SUCCEED();   // refusing it is as good
    }
}

#ifdef LANTERNA_COMMAND
TEST(MalformedPictures, BuildRefusesAPictureOfNoPixelsAndWritesNothing)
{
    testsupport::ScratchDirectory dir;
    dir.write("zero.bmp", BmpHeader(1804, 0));
    {
        std::ofstream script(dir.path() / "show.toml");
        script << "name = \"ZERO\"\n[[slide]]\nimage = \"zero.bmp\"\n";
    }
    testsupport::Outcome run = testsupport::RunLanterna(dir.path(), "build show.toml -o ZERO.EXE");
    EXPECT_EQ(run.code, 2);
    const std::string& text = run.err;
    EXPECT_NE(text.find("zero.bmp"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing written"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZERO.EXE"));
}
#endif

}  // namespace
