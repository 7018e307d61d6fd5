// lanterna export --video, read back with libavformat and libavcodec: the
// frames' times against lanterna timeline --json, each held slide one
// frame, the pictures against the exported PNGs, the formats' rules.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "../support/video_read.h"
#include "authoring/show_export.h"
#include "authoring/video_writer.h"
#include "fixtures.h"
#include "screen/screen_image.h"

namespace {

namespace fs = std::filesystem;
using authoringtest::Lanterna;
using testsupport::DecodedVideo;
using testsupport::Psnr;
using testsupport::ReadVideo;
using testsupport::ScratchDirectory;
using testsupport::VideoFrame;

// Three slides that each come in another way (a cut, a wipe, a fade from
// black) and are held 0.3 s; with cutsOnly each comes in at once.
fs::path BuildVideoShow(const ScratchDirectory& dir, bool cutsOnly = false, const std::string& last = "")
{
    authoringtest::Save(dir.path() / "photo.jpg", authoringtest::Gradient(400, 300, 1));
    authoringtest::Save(dir.path() / "flat.bmp", authoringtest::Solid(100, 100, {30, 60, 90}));
    authoringtest::Save(dir.path() / "other.png", authoringtest::Gradient(320, 240, 7));
    authoringtest::WriteText(dir.path() / "show.toml", R"(name = "MOVIE"
duration = 0.3
effect_in = "cut"
effect_out = "wipe-left"

[[slide]]
image = "photo.jpg"

[[slide]]
image = "flat.bmp"
effect_out = "cut"

[[slide]]
image = "other.png"
effect_in = "fade"
)" + std::string(cutsOnly ? "effect_out = \"cut\"\n" : "") +
                                                           last);
    if (cutsOnly) {
        std::string script = authoringtest::ReadText(dir.path() / "show.toml");
        for (std::string from : {"\"wipe-left\"", "\"fade\""})
            script.replace(script.find(from), from.size(), "\"cut\"");
        authoringtest::WriteText(dir.path() / "show.toml", script);
    }
    auto run = Lanterna(dir.path(), "build show.toml");
    EXPECT_EQ(run.code, 0) << run.err;
    return dir.path() / "MOVIE.EXE";
}

// The slide's picture on the screen as 0x00RRGGBB.
std::vector<uint32_t> SlideOnScreen(const authoring::SlideFrame& slide, int width, int height)
{
    screen::DacTable dac{};
    std::copy(slide.palette.begin(), slide.palette.end(), dac.begin());
    screen::ScreenImage picture;
    screen::RenderPicture(slide.pixels.data(), dac, picture);
    authoring::VideoScaler scaler(width, height);
    std::vector<uint32_t> pixels = scaler.scale(picture).pixels;
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

struct VideoCase {
    const char* file;
    const char* codec;  // libavcodec's decoder
    // Of a held slide against the picture the window shows: the lossy
    // formats halve the colour resolution (4:2:0), which costs the dithered
    // photo most.
    double leastPsnr;
};

// One 70 Hz frame, and the millisecond steps of Matroska's times.
constexpr double OneFrame = 1.0 / 70 + 0.0015;

TEST(ExportVideo, HoldsEachSlideOneFrameAtTheTimelinesTimes)
{
    ScratchDirectory dir;
    auto show = BuildVideoShow(dir);
    auto frames = authoring::ReadSlideFrames(show);
    ASSERT_EQ(frames.slides.size(), 3u);
    auto timeline = Lanterna(dir.path(), "timeline MOVIE.EXE --json");
    ASSERT_EQ(timeline.code, 0) << timeline.err;
    nlohmann::json times = nlohmann::json::parse(timeline.out);
    ASSERT_EQ(times["slides"].size(), 3u);
    const double start = times["slides"][0]["shown_at"];
    const double cycle = times["cycle_seconds"];

    for (const VideoCase& c :
         {VideoCase{"movie.mp4", "h264", 28}, VideoCase{"movie.webm", "vp9", 28}, VideoCase{"movie.mkv", "ffv1", 99}}) {
        SCOPED_TRACE(c.file);
        auto run = Lanterna(dir.path(), std::string("export MOVIE.EXE --scale 1 --video ") + c.file);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("(one cycle)"), std::string::npos) << run.out;
        DecodedVideo video = ReadVideo(dir.path() / c.file);
        EXPECT_EQ(video.codec, c.codec);
        ASSERT_EQ(video.width, 320);
        ASSERT_EQ(video.height, 240);
        ASSERT_FALSE(video.frames.empty());
        EXPECT_NEAR(video.frames[0].start, 0, 1e-9);
        // One cycle, to loop as the show does.
        EXPECT_NEAR(video.end, cycle, OneFrame);
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("slide " + std::to_string(k + 1));
            const auto& entry = times["slides"][k];
            const double comesInAt = static_cast<double>(entry["comes_in_at"]) - start;
            const double shownAt = static_cast<double>(entry["shown_at"]) - start;
            const double leavesAt = static_cast<double>(entry["leaves_at"]) - start;
            // The frame on the screen once the slide is fully shown (a
            // fade's last steps may change no colour: it can come sooner).
            auto held = std::find_if(video.frames.begin(), video.frames.end(), [&](const VideoFrame& frame) {
                return frame.start + frame.length > shownAt + OneFrame;
            });
            ASSERT_NE(held, video.frames.end());
            EXPECT_LE(held->start, shownAt + OneFrame);
            EXPECT_GE(held->start, comesInAt - OneFrame);
            // The whole stay is that one frame, until the next slide comes
            // in (loading it takes a moment after leaves_at), or after the
            // last slide the cycle's end.
            const double heldEnd = held->start + held->length;
            EXPECT_GE(heldEnd, leavesAt - OneFrame);
            if (k < 2) {
                EXPECT_LE(heldEnd, static_cast<double>(times["slides"][k + 1]["comes_in_at"]) - start + OneFrame);
            }
            EXPECT_GE(Psnr(SlideOnScreen(frames.slides[k], 320, 240), held->pixels), c.leastPsnr);
        }
    }
}

TEST(ExportVideo, LosslessHeldFramesAreTheExportedPngsScaled)
{
    // At 1600x1200 each screen pixel is a block of 5x6: no smoothing, so
    // a held frame of the lossless video is the PNG that export --scale 5
    // writes, pixel for pixel.
    ScratchDirectory dir;
    auto show = BuildVideoShow(dir, true);
    auto run = Lanterna(dir.path(), "export MOVIE.EXE --scale 5 --video big.mkv -o pictures");
    ASSERT_EQ(run.code, 0) << run.err;
    DecodedVideo video = ReadVideo(dir.path() / "big.mkv");
    ASSERT_EQ(video.width, 1600);
    ASSERT_EQ(video.height, 1200);
    auto frames = authoring::ReadSlideFrames(show);
    for (const auto& slide : frames.slides) {
        SCOPED_TRACE(slide.number);
        int width = 0, height = 0, components = 0;
        fs::path png = dir.path() / "pictures" / authoring::SlideFileName(slide, 5);
        stbi_uc* rgb = stbi_load(png.c_str(), &width, &height, &components, 3);
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(width, 1600);
        ASSERT_EQ(height, 1200);
        std::vector<uint32_t> expected(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < expected.size(); ++i) {
            expected[i] = static_cast<uint32_t>(rgb[i * 3]) << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
        }
        stbi_image_free(rgb);
        bool held = std::any_of(video.frames.begin(), video.frames.end(), [&](const VideoFrame& frame) {
            return frame.length > 0.25 && frame.pixels == expected;
        });
        EXPECT_TRUE(held);
    }
}

// A picture of fine detail, another for each seed: waves of random
// directions and phases under a grain, as a dithered photo has.
std::vector<uint32_t> Detailed(int width, int height, unsigned seed)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    double fx[3], fy[3], phase[3];
    for (int c = 0; c < 3; ++c) fx[c] = next() / 32768.0 * 0.3, fy[c] = next() / 32768.0 * 0.3, phase[c] = next();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                double wave = 128 + 90 * std::sin(fx[c] * x + fy[c] * y + phase[c]) + static_cast<int>(next() % 16) - 8;
                pixel = pixel << 8 | static_cast<uint32_t>(std::clamp(wave, 0.0, 255.0));
            }
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
        }
    }
    return pixels;
}

TEST(VideoWriter, CodesAHeldSlideFinerThanTheStepsOfATransition)
{
    // H.264 spends fewer bits on a frame shown for a 70th of a second than
    // on one held: the same kind of picture comes out clearly better held
    // (by 3 dB; 0.6 dB when both are coded alike).
    av_log_set_level(AV_LOG_ERROR);
    ScratchDirectory dir;
    constexpr int Width = 320, Height = 240, Steps = 8;
    std::vector<std::vector<uint32_t>> pictures;
    for (unsigned k = 0; k <= Steps; ++k) pictures.push_back(Detailed(Width, Height, k + 1));
    {
        authoring::VideoWriter video(dir.path() / "steps.mp4", authoring::VideoFormat::Mp4, Width, Height);
        for (int k = 0; k < Steps; ++k) video.addFrame(pictures[static_cast<size_t>(k)], k);
        video.addFrame(pictures[Steps], Steps);
        video.finish(Steps + 70);
    }
    DecodedVideo video = ReadVideo(dir.path() / "steps.mp4");
    ASSERT_EQ(video.frames.size(), static_cast<size_t>(Steps + 1));
    double steps = 0;
    for (size_t k = 0; k < Steps; ++k) {
        for (uint32_t& pixel : pictures[k]) pixel &= 0xFFFFFF;
        steps += Psnr(pictures[k], video.frames[k].pixels) / Steps;
    }
    EXPECT_NEAR(video.frames[Steps].length, 1.0, OneFrame);
    EXPECT_GT(Psnr(pictures[Steps], video.frames[Steps].pixels), steps + 1.5);
}

TEST(ExportVideo, RecordsTheCyclesAsked)
{
    ScratchDirectory dir;
    BuildVideoShow(dir);
    auto timeline = Lanterna(dir.path(), "timeline MOVIE.EXE --json");
    ASSERT_EQ(timeline.code, 0) << timeline.err;
    const double cycle = nlohmann::json::parse(timeline.out)["cycle_seconds"];
    auto run = Lanterna(dir.path(), "export MOVIE.EXE --scale 1 --cycles 2 --video two.mkv");
    ASSERT_EQ(run.code, 0) << run.err;
    DecodedVideo video = ReadVideo(dir.path() / "two.mkv");
    EXPECT_NEAR(video.end, 2 * cycle, OneFrame);
}

TEST(ExportVideo, AShowThatEndsItselfIsRecordedToItsEnd)
{
    ScratchDirectory dir;
    BuildVideoShow(dir, true, "ends_show = true\n");
    auto timeline = Lanterna(dir.path(), "timeline MOVIE.EXE --json");
    ASSERT_EQ(timeline.code, 0) << timeline.err;
    nlohmann::json times = nlohmann::json::parse(timeline.out);
    auto run = Lanterna(dir.path(), "export MOVIE.EXE --scale 1 --video end.mkv");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("(until the show ends itself)"), std::string::npos) << run.out;
    DecodedVideo video = ReadVideo(dir.path() / "end.mkv");
    ASSERT_FALSE(video.frames.empty());
    // The last slide stays until the player leaves the picture.
    const double start = times["slides"][0]["shown_at"];
    EXPECT_GE(video.end, static_cast<double>(times["slides"][2]["leaves_at"]) - start - OneFrame);
    EXPECT_LE(video.end, static_cast<double>(times["end"]["text_mode_at"]) - start + OneFrame);
}

struct RefusedVideo {
    const char* arguments;
    const char* message;
};

TEST(ExportVideo, RefusesWhatItCannotWrite)
{
    ScratchDirectory dir;
    BuildVideoShow(dir);
    authoringtest::WriteText(dir.path() / "notes.mp4", "not a video\n");
    for (const RefusedVideo& c :
         {RefusedVideo{"--video movie.avi", ".mp4 (H.264"}, RefusedVideo{"--video notes.mp4", "is not a video"},
          RefusedVideo{"--video movie.mp4 --crf 60", "takes 0..51"}}) {
        SCOPED_TRACE(c.arguments);
        auto run = Lanterna(dir.path(), std::string("export MOVIE.EXE ") + c.arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(authoringtest::ReadBytes(dir.path() / "notes.mp4").size(), 12u);
    EXPECT_FALSE(fs::exists(dir.path() / "movie.avi"));
    EXPECT_FALSE(fs::exists(dir.path() / "movie.mp4"));
}

}  // namespace
