// Built shows back out: the exported PNG pictures against the stored
// frames, the show played on the virtual PC, and the animated GIF of a
// cycle.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include <stb_image.h>

#include "../malformed/hostile_files.h"
#include "authoring/png_file.h"
#include "authoring/show_export.h"
#include "fixtures.h"
#include "gif_compose.h"
#include "hostplayer/timeline.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showfile/show_layout.h"
#include "showwriter/player_image.h"
#include "showwriter/regular_file.h"
#include "showwriter/show_builder.h"

namespace {

namespace fs = std::filesystem;
using authoringtest::Lanterna;
using testsupport::ScratchDirectory;

// A show of three slides, each kind of picture: a photo-like one and a
// flat one sharing a palette, and a palette picture made for the screen.
fs::path BuildShow(const ScratchDirectory& dir, const std::string& last = "")
{
    authoringtest::Save(dir.path() / "photo.jpg", authoringtest::Gradient(800, 600, 1));
    std::vector<uint8_t> card(FrameSize);
    for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<uint8_t>(i / 320 / 20);
    authoringtest::SaveIndexed(dir.path() / "card.png", card,
                               {{0, 0, 0},
                                {250, 0, 0},
                                {0, 250, 0},
                                {0, 0, 250},
                                {250, 250, 0},
                                {0, 250, 250},
                                {250, 0, 250},
                                {90, 90, 90},
                                {180, 180, 180},
                                {255, 255, 255}});
    authoringtest::Save(dir.path() / "flat.bmp", authoringtest::Solid(100, 100, {30, 60, 90}));
    authoringtest::WriteText(dir.path() / "show.toml", R"(name = "ROUND"
duration = 0.3
effect_in = "cut"
effect_out = "wipe-left"

[[slide]]
image = "photo.jpg"
keep_palette = true
effect_out = "dissolve-23"

[[slide]]
image = "flat.bmp"

[[slide]]
image = "card.png"
effect_in = "fade"
)" + last);
    auto run = Lanterna(dir.path(), "build show.toml");
    EXPECT_EQ(run.code, 0) << run.err;
    return dir.path() / "ROUND.EXE";
}

void ExpectSameFrames(const authoring::ShowFrames& a, const authoring::ShowFrames& b)
{
    EXPECT_EQ(a.problems, b.problems);
    ASSERT_EQ(a.slides.size(), b.slides.size());
    for (size_t i = 0; i < a.slides.size(); ++i) {
        EXPECT_EQ(a.slides[i].number, b.slides[i].number);
        EXPECT_EQ(a.slides[i].name, b.slides[i].name);
        EXPECT_EQ(a.slides[i].pixels, b.slides[i].pixels);
        EXPECT_EQ(a.slides[i].palette, b.slides[i].palette);
    }
}

// The frames as read from the file by its layout, which are those of its
// bytes in memory.
authoring::ShowFrames Frames(const fs::path& show)
{
    auto bytes = authoringtest::ReadBytes(show);
    authoring::ShowFrames frames = authoring::ReadSlideFrames(show);
    ExpectSameFrames(frames, authoring::ReadSlideFrames(bytes, show.string()));
    return frames;
}

// A show with a hole of 3 GB behind it: its frames are read by the layout,
// at once and in little memory.
// Every exported frame is a picture the player put on the screen in run.
void ExpectEverySlideOnTheScreen(const authoring::ShowFrames& frames, const testsupport::PlayerRun& run)
{
    std::set<uint32_t> shown;
    for (const vpc::Event& frame : run.of(vpc::EventKind::Frame)) shown.insert(frame.vramCrc);
    for (const auto& slide : frames.slides) {
        uint32_t crc = vpc::Crc32(slide.pixels.data(), slide.pixels.size());
        EXPECT_TRUE(shown.count(crc)) << "slide " << slide.number << " never on the screen";
    }
}

TEST(Export, ReadsAShowFileByItsLayoutWhateverItsSize)
{
    ScratchDirectory dir;
    fs::path show = BuildShow(dir);
    std::vector<uint8_t> bytes = authoringtest::ReadBytes(show);
    authoring::ShowFrames alone = authoring::ReadSlideFrames(bytes, show.string());
    hostile::MakeSparse(show, uint64_t{3} << 30, bytes);
    hostile::PeakMemory peak;
    auto started = std::chrono::steady_clock::now();
    authoring::ShowFrames frames = authoring::ReadSlideFrames(show);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.0);
    if (peak.available()) {
        EXPECT_LT(peak.growthKiB(), 8192);
    }
    ExpectSameFrames(frames, alone);
    EXPECT_THROW(authoring::ReadSlideFrames(dir.path() / "missing.EXE"), showwriter::FileReadError);
}

TEST(Export, ThePicturesAreTheStoredFramesWithTheirPalettesWidened)
{
    ScratchDirectory dir;
    auto show = BuildShow(dir);
    auto frames = Frames(show);
    ASSERT_EQ(frames.slides.size(), 3u);
    EXPECT_TRUE(frames.problems.empty());

    auto run = Lanterna(dir.path(), "export ROUND.EXE -o out --scale 5");
    ASSERT_EQ(run.code, 0) << run.err;
    for (const auto& slide : frames.slides) {
        auto png = authoringtest::ReadBytes(dir.path() / "out" / authoring::SlideFileName(slide));
        ASSERT_FALSE(png.empty()) << authoring::SlideFileName(slide);
        auto indexed = authoring::ReadIndexedPng(png);
        ASSERT_TRUE(indexed.has_value());
        EXPECT_EQ(indexed->indices, slide.pixels);
        ASSERT_EQ(indexed->palette.size(), 256u);
        for (size_t i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) {
                int dac = slide.palette[i * 3 + static_cast<size_t>(c)];
                int wide = c == 0 ? indexed->palette[i].r : c == 1 ? indexed->palette[i].g : indexed->palette[i].b;
                ASSERT_EQ(wide, (dac * 255 + 31) / 63) << "entry " << i;
            }
        }
        // As any viewer decodes it.
        int width = 0, height = 0, channels = 0;
        stbi_uc* rgb = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3);
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 200);
        for (size_t p = 0; p < FrameSize; p += 97) {
            uint8_t index = slide.pixels[p];
            EXPECT_EQ(rgb[p * 3], indexed->palette[index].r);
            EXPECT_EQ(rgb[p * 3 + 2], indexed->palette[index].b);
        }
        stbi_image_free(rgb);

        // The 4:3 copy: 1600x1200, each pixel 5 wide and 6 tall.
        auto big = authoring::ReadIndexedPng(
            authoringtest::ReadBytes(dir.path() / "out" / authoring::SlideFileName(slide, 5)));
        ASSERT_TRUE(big.has_value());
        ASSERT_EQ(big->width, 1600);
        ASSERT_EQ(big->height, 1200);
        EXPECT_EQ(big->palette, indexed->palette);
        for (int y = 0; y < 1200; y += 7) {
            for (int x = 0; x < 1600; x += 11) {
                ASSERT_EQ(big->indices[static_cast<size_t>(y) * 1600 + static_cast<size_t>(x)],
                          slide.pixels[static_cast<size_t>(y / 6) * 320 + static_cast<size_t>(x / 5)]);
            }
        }
    }
    // The screen picture came through untouched.
    auto card = authoring::ReadIndexedPng(authoringtest::ReadBytes(dir.path() / "card.png"));
    EXPECT_EQ(frames.slides[2].pixels, card->indices);

    // A second export replaces its own pictures, but nothing else of the
    // same name.
    auto again = Lanterna(dir.path(), "export ROUND.EXE -o out");
    EXPECT_EQ(again.code, 0) << again.err;
    authoringtest::WriteText(dir.path() / "out" / authoring::SlideFileName(frames.slides[0]), "notes");
    auto blocked = Lanterna(dir.path(), "export ROUND.EXE -o out");
    EXPECT_EQ(blocked.code, 2);
    EXPECT_NE(blocked.err.find("exists and is not a PNG picture; use --force"), std::string::npos) << blocked.err;
    EXPECT_EQ(Lanterna(dir.path(), "export ROUND.EXE -o out --force").code, 0);
}

TEST(Export, ScaledFramesAreAspectCorrected)
{
    std::vector<uint8_t> frame(FrameSize);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / 320);
    struct Case {
        int scale;
        bool squarePixels;
        int least, most;  // times each row is repeated
    };
    for (Case c :
         {Case{1, false, 1, 2}, Case{2, false, 2, 3}, Case{5, false, 6, 6}, Case{1, true, 1, 1}, Case{3, true, 3, 3}}) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.squarePixels ? " square" : " 4:3"));
        auto scaled = authoring::ScaleFrame(frame, c.scale, c.squarePixels);
        EXPECT_EQ(scaled.width, 320 * c.scale);
        EXPECT_EQ(scaled.height, (c.squarePixels ? 200 : 240) * c.scale);
        // Every row of the frame is there, in order, each as often as the
        // others to one row, and every five rows take 6 x scale rows (4:3).
        std::vector<int> repeats(200);
        int last = -1;
        for (int y = 0; y < scaled.height; ++y) {
            const uint8_t* row = scaled.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(scaled.width);
            ASSERT_GE(row[0], last);
            last = row[0];
            ++repeats[row[0]];
            EXPECT_EQ(row[scaled.width - 1], row[0]);
        }
        for (int r = 0; r < 200; ++r) {
            EXPECT_GE(repeats[r], c.least) << r;
            EXPECT_LE(repeats[r], c.most) << r;
            if (!c.squarePixels && r % 5 == 4) {
                EXPECT_EQ(repeats[r] + repeats[r - 1] + repeats[r - 2] + repeats[r - 3] + repeats[r - 4], 6 * c.scale)
                    << r;
            }
        }
        // Columns: each pixel scale times.
        EXPECT_EQ(scaled.pixels[static_cast<size_t>(c.scale) - 1], frame[0]);
    }
}

TEST(Play, EverySlideAppearsOnTheVirtualPcsScreen)
{
    ScratchDirectory dir;
    auto show = BuildShow(dir);
    auto frames = Frames(show);
    ASSERT_EQ(frames.slides.size(), 3u);

    vpc::MachineConfig config;
    config.maxSeconds = 20;
    config.seed = 7;
    auto run = testsupport::RunPlayerIn(dir.path(), testsupport::Slot("ROUND"), config);
    EXPECT_EQ(run.exitCode, 0);
    ExpectEverySlideOnTheScreen(frames, run);
}

// Images as other tools may leave them, each exported as the player loads
// and decodes it: at most 65000 bytes from the offset, as many as the file
// holds, and no more than a Frame.
TEST(Export, DecodesEachImageAsThePlayerLoadsIt)
{
    auto runs = [](size_t pairs, uint8_t length, uint8_t colour) {
        std::vector<uint8_t> stream;
        for (size_t i = 0; i < pairs; ++i) stream.insert(stream.end(), {length, colour});
        return stream;
    };
    std::vector<std::vector<uint8_t>> images(4);
    images[0] = runs(251, 255, 5);  // 64005 pixels: one Frame of colour 5
    // 32500 single pixels fill the 65000 bytes the player reads; the runs
    // behind them would make a whole Frame, but are never read.
    images[1] = runs(32500, 1, 7);
    auto more = runs(200, 255, 8);
    images[1].insert(images[1].end(), more.begin(), more.end());
    // Raw, 65535 bytes: the player reads 64998 pixels and shows 64000.
    images[2].assign(65535, 0);
    images[2][0] = RawMarker0;
    images[2][1] = RawMarker1;
    for (size_t i = 2; i < images[2].size(); ++i) images[2][i] = static_cast<uint8_t>(i * 13 / 7);
    images[3] = runs(251, 255, 9);  // its size runs 100 bytes past the end of the file

    showwriter::ShowLayout layout;
    layout.playerImage = showwriter::ConfigurePlayer(showwriter::MinimalPlayerTemplate(), "ODD");
    uint64_t next = showwriter::FirstImageOffset(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        showwriter::SlideRecord record;
        record.name = "S" + std::to_string(i + 1);
        for (size_t c = 0; c < record.palette.size(); ++c) record.palette[c] = static_cast<uint8_t>(c % 64);
        record.duration = showwriter::EncodeReal48(0.3);
        record.dataOffset = static_cast<int32_t>(next);
        record.dataSize = static_cast<uint16_t>(images[i].size() + (i == 3 ? 100 : 0));
        layout.records.push_back(showwriter::EncodeRecord(record));
        layout.chunks.push_back({next, images[i]});
        next += images[i].size();
    }
    ScratchDirectory dir;
    authoringtest::WriteBytes(dir.path() / "ODD.EXE", showwriter::LayOutShow(layout));
    auto frames = Frames(dir.path() / "ODD.EXE");

    ASSERT_EQ(frames.slides.size(), 3u);
    EXPECT_EQ(frames.slides[0].number, 1);
    EXPECT_EQ(frames.slides[0].pixels, std::vector<uint8_t>(FrameSize, 5));
    EXPECT_EQ(frames.slides[1].number, 3);
    EXPECT_TRUE(std::equal(frames.slides[1].pixels.begin(), frames.slides[1].pixels.end(), images[2].begin() + 2));
    EXPECT_EQ(frames.slides[2].number, 4);
    EXPECT_EQ(frames.slides[2].pixels, std::vector<uint8_t>(FrameSize, 9));

    // And the player shows each of them.
    vpc::MachineConfig config;
    config.maxSeconds = 10;
    auto run = testsupport::RunPlayerIn(dir.path(), testsupport::Slot("ODD"), config);
    ExpectEverySlideOnTheScreen(frames, run);
}

struct Gif {
    int width = 0, height = 0, frames = 0;
    std::vector<uint8_t> rgb;  // frames x 320 x 200 x 4
    std::vector<int> delaysMs;
    std::vector<uint8_t> frame(int k) const
    {
        size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        return {rgb.begin() + static_cast<long>(size * static_cast<size_t>(k)),
                rgb.begin() + static_cast<long>(size * static_cast<size_t>(k + 1))};
    }
};

Gif ReadGif(const fs::path& path)
{
    auto bytes = authoringtest::ReadBytes(path);
    Gif gif;
    int* delays = nullptr;
    int components = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays, &gif.width,
                                                &gif.height, &gif.frames, &components, 4);
    if (!pixels) return gif;
    gif.rgb.assign(pixels, pixels + static_cast<size_t>(gif.frames) * static_cast<size_t>(gif.width * gif.height) * 4);
    gif.delaysMs.assign(delays, delays + gif.frames);
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return gif;
}

// The slide as the screen shows it, as RGBA.
std::vector<uint8_t> Screen(const authoring::SlideFrame& slide)
{
    auto palette = authoring::WidenPalette(slide.palette);
    std::vector<uint8_t> rgba(FrameSize * 4);
    for (size_t i = 0; i < FrameSize; ++i) {
        auto colour = palette[slide.pixels[i]];
        rgba[i * 4] = colour.r, rgba[i * 4 + 1] = colour.g, rgba[i * 4 + 2] = colour.b, rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

TEST(ExportGif, RecordsOneCycleAtItsPace)
{
    ScratchDirectory dir;
    auto show = BuildShow(dir);
    auto frames = Frames(show);
    auto run = Lanterna(dir.path(), "export ROUND.EXE --gif cycle.gif --square-pixels");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("(one cycle)"), std::string::npos) << run.out;

    Gif gif = ReadGif(dir.path() / "cycle.gif");
    ASSERT_GT(gif.frames, 3);
    ASSERT_EQ(gif.width, 320);
    ASSERT_EQ(gif.height, 200);
    // From slide 1 fully shown to slide 1 fully shown again, so it loops.
    EXPECT_EQ(gif.frame(0), Screen(frames.slides[0]));
    EXPECT_EQ(gif.frame(gif.frames - 1), Screen(frames.slides[0]));
    for (const auto& slide : frames.slides) {
        bool seen = false;
        for (int k = 0; k < gif.frames && !seen; ++k) seen = gif.frame(k) == Screen(slide);
        EXPECT_TRUE(seen) << "slide " << slide.number;
    }
    // Its delays add up to the cycle (each frame's start rounded to 1/100 s).
    int totalMs = 0;
    for (int delay : gif.delaysMs) {
        EXPECT_GE(delay, 20);
        totalMs += delay;
    }
    auto timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(show), {}, 1);
    EXPECT_NEAR(totalMs / 1000.0, timeline.cycleSeconds, 0.025);
}

// The longest show a build accepts, 70 slides of 3600 s, is recorded
// through its whole cycle: held slides longer than one GIF delay (655.35 s)
// are frames of their own, and nothing is stopped as hung.
TEST(ExportGif, TheLongestShowABuildAcceptsIsRecordedWhole)
{
    ScratchDirectory dir;
    std::vector<showwriter::Slide> slides;
    for (int i = 0; i < 70; ++i) {
        showwriter::Slide slide;
        slide.name = "S" + std::to_string(i + 1);
        slide.pixels.assign(FrameSize, static_cast<uint8_t>(i + 1));
        slide.durationSeconds = 3600;
        slide.keepPalette = true;
        slides.push_back(slide);
    }
    auto show = dir.write("LONG.EXE", showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "LONG", slides));
    authoring::GifOptions options;
    options.squarePixels = true;
    options.scale = 1;
    uint64_t bytes = 0;
    options.sink = [&bytes](std::span<const uint8_t> written) { bytes += written.size(); };
    authoring::GifRecording recording = authoring::RecordShowGif(hostplayer::PrepareShowRun(show), options);
    EXPECT_TRUE(recording.wholeCycle);
    // Slides a midnight falls in end early; the cycle is still past the
    // two virtual days after which a run was once stopped.
    EXPECT_GT(recording.seconds, hostplayer::HaltAfterSeconds);
    EXPECT_LT(recording.seconds, 70 * 3601.0);
    EXPECT_EQ(recording.size, bytes);
}

TEST(ExportGif, AShowThatEndsItselfIsRecordedToItsEnd)
{
    ScratchDirectory dir;
    auto show = BuildShow(dir, "ends_show = true\n");
    auto run = Lanterna(dir.path(), "export ROUND.EXE --gif end.gif --scale 2");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("(until the show ends itself)"), std::string::npos) << run.out;
    Gif gif = ReadGif(dir.path() / "end.gif");
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
}

TEST(ExportGif, ComposesToTheScreensAtEveryHundredthOfASecond)
{
    // Fades, a dissolve and a wipe, through the writer that stores only
    // what changed: a viewer composing the GIF shows at every 1/100 s the
    // screen the virtual PC showed then.
    ScratchDirectory dir;
    auto show = BuildShow(dir);
    hostplayer::PreparedShow prepared = hostplayer::PrepareShowRun(show);
    authoring::GifOptions options;
    options.squarePixels = true;
    options.scale = 1;
    authoring::GifRecording recording = authoring::RecordShowGif(prepared, options);

    std::vector<gifcompose::Shown> screens;
    auto centis = [](vpc::Micros at) { return (at + 5000) / 10000; };
    authoring::ShowRecord shown =
        authoring::RecordShowScreens(prepared, {}, [&](const vpc::ScreenView& screen, vpc::Micros at, bool) {
            showwriter::Palette dac;
            std::copy(screen.dac.begin(), screen.dac.end(), dac.begin());
            screens.push_back({{screen.memory.begin(), screen.memory.end()}, authoring::WidenPalette(dac), centis(at)});
        });
    ASSERT_GT(screens.size(), 10u);
    gifcompose::Composed composed = gifcompose::Compose(recording.bytes);
    ASSERT_GE(composed.centis.size(), centis(shown.length));
    EXPECT_EQ(gifcompose::FirstDifference(composed, screens, composed.centis.size()), -1);
    EXPECT_LT(composed.images, static_cast<int>(screens.size()));
}

TEST(ExportGif, AGifTooLargeToShareSuggestsAVideo)
{
    // Eleven slides of noise, each pixel any of 256 colours, cut from one
    // to the next: at 3200x2400 each is a whole frame of about 2 MB.
    ScratchDirectory dir;
    std::vector<authoring::Rgb8> palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13)});
    }
    std::string script = "name = \"NOISE\"\nduration = 0.2\neffect_in = \"cut\"\neffect_out = \"cut\"\n";
    uint32_t random = 1;
    for (int k = 0; k < 11; ++k) {
        std::vector<uint8_t> noise(FrameSize);
        for (uint8_t& index : noise) {
            random = random * 1103515245u + 12345u;
            index = static_cast<uint8_t>(random >> 24);
        }
        std::string name = "noise" + std::to_string(k) + ".png";
        authoringtest::SaveIndexed(dir.path() / name, noise, palette);
        script += "[[slide]]\nimage = \"" + name + "\"\n";
    }
    authoringtest::WriteText(dir.path() / "show.toml", script);
    ASSERT_EQ(Lanterna(dir.path(), "build show.toml").code, 0);
    struct Case {
        const char* scale;
        bool note;
    };
    for (const Case& c : {Case{"1", false}, Case{"10", true}}) {
        SCOPED_TRACE(c.scale);
        auto run = Lanterna(dir.path(), std::string("export NOISE.EXE --gif noise.gif --scale ") + c.scale);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(fs::file_size(dir.path() / "noise.gif") > 20'000'000, c.note)
            << fs::file_size(dir.path() / "noise.gif");
        EXPECT_EQ(run.err.find("--video noise.mp4") != std::string::npos, c.note) << run.err;
    }
}

// Browsers ignore a GIF's pixel aspect byte: by default the GIF is 4:3 in
// square pixels; --square-pixels keeps the screen's pixels and says in the
// byte that they are tall.
struct GifSize {
    const char* options;
    int width, height;
    int aspectByte;
    int scale;  // of ScaleFrame for the first frame
    bool squarePixels;
};

TEST(ExportGif, IsFourToThreeUnlessAskedForTheScreensPixels)
{
    ScratchDirectory dir;
    auto show = BuildShow(dir, "ends_show = true\n");
    auto frames = Frames(show);
    for (const GifSize& c :
         {GifSize{"", 640, 480, 0, 2, false}, GifSize{"--scale 1", 320, 240, 0, 1, false},
          GifSize{"--scale 3", 960, 720, 0, 3, false}, GifSize{"--square-pixels", 320, 200, 38, 1, true},
          GifSize{"--square-pixels --scale 2", 640, 400, 38, 2, true}}) {
        SCOPED_TRACE(c.options);
        auto run = Lanterna(dir.path(), std::string("export ROUND.EXE --gif out.gif ") + c.options);
        ASSERT_EQ(run.code, 0) << run.err;
        auto bytes = authoringtest::ReadBytes(dir.path() / "out.gif");
        ASSERT_GT(bytes.size(), 13u);
        EXPECT_EQ(bytes[6] | bytes[7] << 8, c.width);
        EXPECT_EQ(bytes[8] | bytes[9] << 8, c.height);
        EXPECT_EQ(bytes[12], c.aspectByte);
        Gif gif = ReadGif(dir.path() / "out.gif");
        ASSERT_GT(gif.frames, 0);
        auto scaled = authoring::ScaleFrame(frames.slides[0].pixels, c.scale, c.squarePixels);
        authoring::SlideFrame big = frames.slides[0];
        auto palette = authoring::WidenPalette(big.palette);
        std::vector<uint8_t> expected;
        for (uint8_t index : scaled.pixels) {
            expected.insert(expected.end(), {palette[index].r, palette[index].g, palette[index].b, 255});
        }
        EXPECT_EQ(gif.frame(0), expected);
    }
}

}  // namespace
