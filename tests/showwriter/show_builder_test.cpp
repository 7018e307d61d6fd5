#include "showwriter/show_builder.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "player_decode.h"
#include "showwriter/player_image.h"
#include "showwriter/show_reader.h"
#include "showwriter/stored_image.h"

namespace {

namespace fs = std::filesystem;
using showwriter::BuildShowFile;
using showwriter::Slide;

std::vector<Slide> ThreeSlides()
{
    Slide first = fixtures::SolidSlide("FIRST", 12);
    first.title = "A title of 25 characters.";
    first.effectIn = 1;
    first.effectOut = 11;
    first.durationSeconds = 18.2;
    first.options = "F";

    Slide second;
    second.name = "NINECHARS";
    second.title = "";
    second.pixels = fixtures::StripedFrame();   // stored raw
    for (size_t i = 0; i < second.palette.size(); ++i) second.palette[i] = static_cast<uint8_t>(63 - i % 64);
    second.effectIn = 300;
    second.keepPalette = true;
    second.durationSeconds = 0;
    second.options = "XF   ";

    Slide third = fixtures::SolidSlide("", 200);
    third.pixels[FrameWidth * 100 + 5] = 1;
    third.durationSeconds = 2.5;
    return {first, second, third};
}

TEST(BuildShowFile, ReadsBackThroughTheInspector)
{
    std::vector<Slide> slides = ThreeSlides();
    std::vector<uint8_t> file = BuildShowFile(showwriter::MinimalPlayerTemplate(), "PINEWOOD", slides);
    showwriter::ShowInfo info = showwriter::InspectShow(file, "PINEWOOD.EXE");

    EXPECT_TRUE(info.ok()) << info.problems.front().message;
    EXPECT_EQ(info.rootName, "PINEWOOD");
    EXPECT_TRUE(info.rootNameFromSlot);
    EXPECT_EQ(info.playerImageSize, showwriter::MinimalPlayerTemplate().size());
    EXPECT_EQ(info.countByte, 3);
    ASSERT_EQ(info.slides.size(), 3u);
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1));
        const auto& read = info.slides[i];
        EXPECT_EQ(read.name, slides[i].name);
        EXPECT_EQ(read.title, slides[i].title);
        EXPECT_EQ(read.options, slides[i].options);
        EXPECT_EQ(read.palette, slides[i].palette);
        EXPECT_EQ(read.effectIn, slides[i].effectIn);
        EXPECT_EQ(read.effectOut, slides[i].effectOut);
        EXPECT_EQ(read.keepPalette != 0, slides[i].keepPalette);
        EXPECT_EQ(read.modeNumber, ScreenModeNumber);
        EXPECT_EQ(read.duration, showwriter::EncodeReal48(slides[i].durationSeconds));
        auto image = std::span<const uint8_t>(file).subspan(static_cast<size_t>(read.dataOffset), read.dataSize);
        EXPECT_EQ(fixtures::PlayerDecode(image), slides[i].pixels);
    }
    EXPECT_EQ(info.slides[0].storage, showwriter::Storage::RunLength);
    EXPECT_EQ(info.slides[1].storage, showwriter::Storage::Raw);
}

TEST(BuildShowFile, LaysTheImagesOutBackToBackAfterTheCatalogue)
{
    std::vector<uint8_t> player = showwriter::MinimalPlayerTemplate();
    std::vector<uint8_t> file = BuildShowFile(player, "PINEWOOD", ThreeSlides());
    showwriter::ShowInfo info = showwriter::InspectShow(file, "PINEWOOD.EXE");
    ASSERT_EQ(info.slides.size(), 3u);

    uint64_t next = showwriter::FirstImageOffset(3);
    EXPECT_EQ(next, 25001u + 3 * 835);
    for (const auto& slide : info.slides) {
        EXPECT_EQ(static_cast<uint64_t>(slide.dataOffset), next) << "slide " << slide.number;
        next += slide.dataSize;
    }
    EXPECT_EQ(file.size(), next);
    // Zero bytes from the end of the player to the catalogue.
    for (size_t i = player.size(); i < CatalogueOffset; ++i) ASSERT_EQ(file[i], 0) << "byte " << i;
}

struct RefusalCase {
    const char* what;
    std::function<void(std::vector<Slide>&)> spoil;
    std::string rootName = "SHOW";
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class BuildShowFileRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(BuildShowFileRefuses, WhatDoesNotFit)
{
    std::vector<Slide> slides = ThreeSlides();
    GetParam().spoil(slides);
    EXPECT_THROW(BuildShowFile(showwriter::MinimalPlayerTemplate(), GetParam().rootName, slides),
                 std::invalid_argument)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildShowFileRefuses,
    testing::Values(
        RefusalCase{"no slides", [](auto& s) { s.clear(); }},
        RefusalCase{"71 slides", [](auto& s) { s.resize(71, s[0]); }},
        RefusalCase{"a name of 10 characters", [](auto& s) { s[1].name = "TENCHARSXX"; }},
        RefusalCase{"a title of 26 characters", [](auto& s) { s[1].title = std::string(26, 'T'); }},
        RefusalCase{"options of 6 characters", [](auto& s) { s[2].options = "XFXFXF"; }},
        RefusalCase{"a picture one pixel short", [](auto& s) { s[2].pixels.pop_back(); }},
        RefusalCase{"no picture", [](auto& s) { s[0].pixels.clear(); }},
        RefusalCase{"a palette value of 64", [](auto& s) { s[0].palette[767] = 64; }},
        RefusalCase{"a negative duration", [](auto& s) { s[0].durationSeconds = -1; }},
        RefusalCase{"an endless duration",
                    [](auto& s) { s[0].durationSeconds = std::numeric_limits<double>::infinity(); }},
        RefusalCase{"no duration", [](auto& s) { s[0].durationSeconds = std::nan(""); }},
        RefusalCase{"a duration beyond a Real48", [](auto& s) { s[0].durationSeconds = 1e40; }},
        RefusalCase{"a bad root name", [](auto&) {}, "TWO WORDS"}));

TEST(BuildShowFile, TakesSeventySlides)
{
    std::vector<Slide> slides(70, fixtures::SolidSlide("SAME", 1));
    std::vector<uint8_t> file = BuildShowFile(showwriter::MinimalPlayerTemplate(), "SEVENTY", slides);
    showwriter::ShowInfo info = showwriter::InspectShow(file, "SEVENTY.EXE");
    EXPECT_TRUE(info.ok());
    EXPECT_EQ(info.slides.size(), 70u);
}

TEST(LayOutShow, PlacesChunksInTurnAndCutsToTheFileSize)
{
    showwriter::ShowLayout layout;
    layout.playerImage = {'M', 'Z', 1, 2};
    layout.countByte = 9;
    layout.records.resize(1);
    layout.records[0].fill(0x11);
    layout.chunks = {{30000, {1, 2, 3}}, {30001, {7}}, {100, {0xAA}}};
    std::vector<uint8_t> file = showwriter::LayOutShow(layout);
    ASSERT_EQ(file.size(), 30003u);
    EXPECT_EQ(file[3], 2);
    EXPECT_EQ(file[100], 0xAA);
    EXPECT_EQ(file[CatalogueOffset], 9);
    EXPECT_EQ(file[CatalogueOffset + 1], 0x11);
    EXPECT_EQ(file[CatalogueOffset + 835], 0x11);
    EXPECT_EQ(file[CatalogueOffset + 836], 0);
    EXPECT_EQ(file[30000], 1);
    EXPECT_EQ(file[30001], 7);

    layout.fileSize = 25001;
    EXPECT_EQ(showwriter::LayOutShow(layout).size(), 25001u);
    layout.fileSize = 40000;
    EXPECT_EQ(showwriter::LayOutShow(layout).size(), 40000u);
}

// A fresh folder for each test that writes files.
class WriteFile : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(testing::TempDir()) / (std::string("showwriter-") + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::vector<uint8_t> Contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    size_t Entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

TEST_F(WriteFile, WritesANewFileAndLeavesNothingElse)
{
    std::vector<uint8_t> bytes = {1, 2, 3};
    showwriter::WriteFileAtomically(folder_ / "SHOW.EXE", bytes, false);
    EXPECT_EQ(Contents(folder_ / "SHOW.EXE"), bytes);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WriteFile, KeepsAnExistingFileUnlessToldToReplaceIt)
{
    fs::path path = folder_ / "SHOW.EXE";
    showwriter::WriteFileAtomically(path, std::vector<uint8_t>{1}, false);
    EXPECT_THROW(showwriter::WriteFileAtomically(path, std::vector<uint8_t>{2}, false), showwriter::FileExistsError);
    EXPECT_EQ(Contents(path), std::vector<uint8_t>{1});
    showwriter::WriteFileAtomically(path, std::vector<uint8_t>{3, 4}, true);
    EXPECT_EQ(Contents(path), (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WriteFile, FailsInAMissingFolder)
{
    EXPECT_THROW(showwriter::WriteFileAtomically(folder_ / "nowhere" / "SHOW.EXE", std::vector<uint8_t>{1}, false),
                 std::runtime_error);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(WriteFile, DoesNotReplaceAFolder)
{
    fs::create_directory(folder_ / "SHOW.EXE");
    EXPECT_THROW(showwriter::WriteFileAtomically(folder_ / "SHOW.EXE", std::vector<uint8_t>{1}, true),
                 std::runtime_error);
    EXPECT_TRUE(fs::is_directory(folder_ / "SHOW.EXE"));
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
