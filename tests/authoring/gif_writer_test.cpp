// The GIF writer, read back with stb_image's GIF decoder: what a viewer
// shows frame by frame and for how long.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <stb_image.h>

#include <cstring>
#include <functional>

#include "authoring/gif_writer.h"
#include "gif_compose.h"

namespace {

using authoring::GifPalette;
using authoring::GifWriter;

// Checks a GIF writer by giving it indexed frames with start times in hundredths of a second,
// closing the file at an end time, and examining the bytes that come out. Hand-made pictures go
// through Decode, which gives whole frames and delays in milliseconds, so 5 hundredths reads as
// 50. The table of cases instead goes through gifcompose, which replays the file on one canvas and
// compares each hundredth of a second with the frames given. The streaming test needs no decoder:
// it compares a sink's bytes with a file kept in memory.
struct Decoded {
    int width = 0, height = 0, frames = 0;
    std::vector<uint8_t> rgba;  // frames x height x width x 4
    std::vector<int> delaysMs;
    // Frames lie one after another in rgba, so a pixel's row is counted from the top of the first
    // frame. Alpha is dropped and nothing is range-checked, which is why the tests assert the
    // frame count before calling this.
    std::array<uint8_t, 3> at(int frame, int x, int y) const
    {
        const uint8_t* p = rgba.data() + ((static_cast<size_t>(frame) * height + y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
};

Decoded Decode(const std::vector<uint8_t>& gif)
{
    Decoded decoded;
    int* delays = nullptr;
    int components = 0;
    // Asking for 4 components fixes the layout at four bytes a pixel, whatever is reported in
    // components.
    stbi_uc* pixels = stbi_load_gif_from_memory(gif.data(), static_cast<int>(gif.size()), &delays, &decoded.width,
                                                &decoded.height, &decoded.frames, &components, 4);
    // A failed decode leaves rgba empty and frames at 0, so the caller's assertion on the frame
    // count stops the test.
    if (!pixels) return decoded;
    decoded.rgba.assign(pixels, pixels + static_cast<size_t>(decoded.frames) * decoded.width * decoded.height * 4);
    decoded.delaysMs.assign(delays, delays + decoded.frames);
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return decoded;
}

// Entries past the listed colours stay zero. The list must not be longer than the palette, as the
// copy has no bound of its own.
GifPalette Palette(std::initializer_list<authoring::Rgb8> colours)
{
    GifPalette palette{};
    std::copy(colours.begin(), colours.end(), palette.begin());
    return palette;
}

TEST(GifWriter, KeepsTheUnchangedPixelsAndMergesFramesThatComeTooSoon)
{
    const GifPalette warm = Palette({{0, 0, 0}, {255, 0, 0}, {255, 200, 0}});
    GifWriter gif(8, 4);
    std::vector<uint8_t> first(32, 1), second(32, 2), third(32, 2);
    third[3 * 8 + 7] = 1;  // one pixel changes
    gif.addFrame(first, warm, 0);
    gif.addFrame(second, warm, 1);  // 1 cs later: shown in place of the first
    gif.addFrame(third, warm, 5);
    Decoded decoded = Decode(gif.finish(12));
    ASSERT_EQ(decoded.frames, 2);
    // The second frame takes over the first one's start at 0, so it shows until 5 and the third
    // from 5 to 12: 50 and 70 ms.
    EXPECT_EQ(decoded.delaysMs, (std::vector<int>{50, 70}));
    EXPECT_EQ(decoded.at(0, 0, 0), (std::array<uint8_t, 3>{255, 200, 0}));
    EXPECT_EQ(decoded.at(1, 0, 0), (std::array<uint8_t, 3>{255, 200, 0}));
    EXPECT_EQ(decoded.at(1, 7, 3), (std::array<uint8_t, 3>{255, 0, 0}));
}

// With a sink the file leaves frame by frame, byte for byte the file kept in
// memory, and nothing of it stays behind.
TEST(GifWriter, ASinkGetsTheFileAsEachFrameIsWritten)
{
    const GifPalette grey = Palette({{0, 0, 0}, {128, 128, 128}});
    auto frames = [&](GifWriter& gif) {
        for (int i = 0; i < 20; ++i) {
            std::vector<uint8_t> pixels(64 * 48, 0);
            // The grey pixel moves 50 places each time, so no frame repeats the one before and
            // each needs its own image.
            pixels[static_cast<size_t>(i * 50)] = 1;
            gif.addFrame(pixels, grey, static_cast<uint64_t>(i * 10));
        }
    };
    GifWriter kept(64, 48);
    frames(kept);
    std::vector<uint8_t> whole = kept.finish(300);

    std::vector<uint8_t> streamed;
    std::vector<size_t> pieces;
    GifWriter sunk(64, 48, 0, [&](std::span<const uint8_t> bytes) {
        // The span does not own its bytes, so they are copied out during the call.
        streamed.insert(streamed.end(), bytes.begin(), bytes.end());
        pieces.push_back(bytes.size());
    });
    frames(sunk);
    // Every frame written so far has gone to the sink (the last one waits
    // for its delay, the one before it for a repeat that would lengthen it).
    EXPECT_EQ(pieces.size(), 18u);
    EXPECT_EQ(sunk.bytesWritten(), streamed.size());
    EXPECT_TRUE(sunk.finish(300).empty());
    EXPECT_EQ(streamed, whole);
    EXPECT_EQ(sunk.bytesWritten(), whole.size());
}

TEST(GifWriter, APaletteChangeRecoloursTheWholePicture)
{
    GifWriter gif(4, 4);
    std::vector<uint8_t> pixels(16, 1);
    gif.addFrame(pixels, Palette({{0, 0, 0}, {10, 20, 30}}), 0);
    // The indices are the same as before and only the colour behind index 1 differs, so a writer
    // comparing indices alone would take this for a repeat.
    gif.addFrame(pixels, Palette({{0, 0, 0}, {200, 100, 50}}), 3);
    Decoded decoded = Decode(gif.finish(6));
    ASSERT_EQ(decoded.frames, 2);
    EXPECT_EQ(decoded.at(0, 3, 3), (std::array<uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(decoded.at(1, 3, 3), (std::array<uint8_t, 3>{200, 100, 50}));
}

TEST(GifWriter, AFrameLongerThanAGifDelayIsRepeated)
{
    GifWriter gif(2, 2);
    gif.addFrame(std::vector<uint8_t>(4, 1), Palette({{0, 0, 0}, {1, 2, 3}}), 0);
    Decoded decoded = Decode(gif.finish(70000));  // 700 s: more than 655.35 s
    ASSERT_EQ(decoded.frames, 2);
    // A GIF delay is a 16-bit count of hundredths, at most 65535, so 70000 needs two images. Only
    // their sum is checked, leaving the split to the writer.
    EXPECT_EQ(decoded.delaysMs[0] + decoded.delaysMs[1], 700000);
    EXPECT_EQ(decoded.at(1, 1, 1), (std::array<uint8_t, 3>{1, 2, 3}));
}

struct ComposeCase {
    const char* what;
    int width, height;
    std::function<std::vector<gifcompose::Shown>()> frames;
    uint64_t end;
    int images;  // GIF images the writer should need
};

std::vector<uint8_t> Filled(int count, uint8_t index)
{
    return std::vector<uint8_t>(static_cast<size_t>(count), index);
}

// Red and green follow the index, so a wrong index shows up as a wrong colour, and the blue of 7
// keeps even entry 0 apart from black.
GifPalette Greys()
{
    GifPalette palette{};
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), 7};
    return palette;
}

TEST(GifWriter, ComposesToTheFramesGivenAtEveryHundredthOfASecond)
{
    const GifPalette greys = Greys();
    GifPalette otherUnused = greys;
    otherUnused[200] = {1, 2, 3};  // no pixel below uses 200
    GifPalette darker = greys;
    for (auto& colour : darker) colour.r /= 2;
    // Takes the pixels by value, so calls can be nested and the picture passed in stays as it was.
    auto spot = [](std::vector<uint8_t> pixels, int at, uint8_t index) {
        pixels[static_cast<size_t>(at)] = index;
        return pixels;
    };
    // Every index from 0 to 255 in one picture, and the same shifted by one.
    std::vector<uint8_t> ramp(256), shifted(256);
    for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) shifted[static_cast<size_t>(i)] = static_cast<uint8_t>((i + 1) % 256);
    const ComposeCase cases[] = {
        {"a repeated frame lengthens the one before", 8, 8,
         [&] {
             return std::vector<gifcompose::Shown>{
                 {Filled(64, 5), greys, 0}, {Filled(64, 5), greys, 10}, {Filled(64, 5), greys, 20}};
         },
         40, 1},
        {"a palette that changed where no pixel looks is a repeat", 8, 8,
         [&] {
             return std::vector<gifcompose::Shown>{{Filled(64, 5), greys, 0}, {Filled(64, 5), otherUnused, 7}};
         },
         12, 1},
        {"a few pixels changed: their rectangle, the rest transparent", 16, 16,
         [&] {
             // Pixels 18 and 230 differ between the two pictures, at (2, 1) and (6, 14), so the
             // changed rectangle is 5 by 14 with only two changed pixels in it. Going back to the
             // first picture must draw index 9 there again, because the canvas keeps what was
             // drawn.
             auto first = spot(spot(Filled(256, 9), 17, 3), 200, 4);
             auto second = spot(spot(first, 18, 3), 230, 4);
             return std::vector<gifcompose::Shown>{{first, greys, 0}, {second, greys, 5}, {first, greys, 9}};
         },
         15, 3},
        {"changed pixels using every index: no transparent index is free", 16, 16,
         [&] {
             // Every pixel changes and the changed ones use all 256 indices between them.
             return std::vector<gifcompose::Shown>{{ramp, greys, 0}, {shifted, greys, 3}, {ramp, greys, 6}};
         },
         9, 3},
        {"colours and pixels change together, then back", 8, 8,
         [&] {
             // Halving red turns entry 40 from (40, 40, 7) into (20, 40, 7). The last step changes
             // no index, yet every pixel has to be redrawn.
             return std::vector<gifcompose::Shown>{{Filled(64, 40), greys, 0},
                                                   {spot(Filled(64, 40), 9, 41), darker, 4},
                                                   {Filled(64, 40), darker, 8},
                                                   {Filled(64, 40), greys, 12}};
         },
         20, 4},
        {"frames too soon are merged into the next", 8, 8,
         [&] {
             // The third frame comes 1 after the second and takes its place at 4, so index 2 is
             // never shown and each image lasts 4 or 5: 0 to 4, then 4 to 9.
             return std::vector<gifcompose::Shown>{
                 {Filled(64, 1), greys, 0}, {Filled(64, 2), greys, 4}, {Filled(64, 3), greys, 5}};
         },
         9, 2},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<gifcompose::Shown> frames = c.frames();
        GifWriter gif(c.width, c.height);
        for (const gifcompose::Shown& frame : frames) gif.addFrame(frame.pixels, frame.palette, frame.start);
        gifcompose::Composed composed = gifcompose::Compose(gif.finish(c.end));
        EXPECT_EQ(composed.images, c.images);
        ASSERT_EQ(composed.centis.size(), c.end);
        // The original list is passed, early frames included, because FirstDifference applies the
        // same MinimumDelay merging itself.
        EXPECT_EQ(gifcompose::FirstDifference(composed, frames, c.end), -1);
    }
}

TEST(GifWriter, RefusesFramesOfAnotherSize)
{
    GifWriter gif(4, 4);
    // A 4 by 4 picture needs 16 pixels, so 15 is one short. The refused frame does not count as
    // added, and finish is expected to throw too.
    EXPECT_THROW(gif.addFrame(std::vector<uint8_t>(15), GifPalette{}, 0), std::invalid_argument);
    EXPECT_THROW(gif.finish(1), std::runtime_error);
}

}  // namespace
