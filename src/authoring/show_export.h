// Show files back out as pictures: each slide's frame with its palette (for
// PNG files), and a whole cycle of the show as the virtual PC's screen
// shows it (for an animated GIF).
//
// DAC values 0..63 are widened to 8 bits as (v * 255 + 31) / 63.  Scaled
// copies are N times as wide and 1.2 N times as tall (1600x1200 for N = 5),
// so that they look as the show does on a 4:3 screen; each pixel is
// repeated (nearest neighbour), which keeps them indexed.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_SHOW_EXPORT_H
#define LANTERNA_AUTHORING_SHOW_EXPORT_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/gif_writer.h"
#include "hostplayer/show_run.h"
#include "platform/virtualpc/events.h"
#include "showwriter/show_builder.h"

namespace authoring {

GifPalette WidenPalette(const showwriter::Palette& palette);

struct SlideFrame {
    int number = 0;
    std::string name;
    std::vector<uint8_t> pixels;  // 64000
    showwriter::Palette palette{};
};

struct ShowFrames {
    std::vector<SlideFrame> slides;     // the slides whose image decodes to a whole frame
    std::vector<std::string> problems;  // what InspectShow found, one line each
};

// Each slide's frame as the player loads and decodes it: the bytes LoadSlide
// reads (at most 65000 from the record's offset, as many as the file holds)
// decoded by the player core's own DecodeSlide, which stops at the Frame's
// end.  Slides whose image does not fill the Frame are left out.
ShowFrames ReadSlideFrames(std::span<const uint8_t> file, std::string_view fileName);

// The same from a show file, read by its layout as InspectShowFile reads
// it, and each image at its offset: never more than the catalogue and 65000
// bytes an image, whatever the file's size.  Throws std::runtime_error
// (showwriter::FileReadError) when it is no regular file or cannot be read.
ShowFrames ReadSlideFrames(const std::filesystem::path& path);

struct ScaledFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// scale 1.. : 320*scale x 240*scale, each row repeated to 1.2 * scale
// rows on the whole (at 2, two or three times, evenly spread: 640x480);
// with squarePixels 320*scale x 200*scale, each pixel a square block.
ScaledFrame ScaleFrame(std::span<const uint8_t> frame, int scale, bool squarePixels = false);

// "01-SUNSET.png", or "01-SUNSET-x5.png" for a scaled copy; characters that
// do not belong in a file name become '_'.
std::string SlideFileName(const SlideFrame& slide, int scale = 0);

// The GIF's size: 4:3 as the screen shows it, 320*scale x 240*scale (the
// default 2 gives 640x480), since browsers ignore a GIF's pixel aspect
// byte; or, with squarePixels, the screen's own pixels as N x N blocks,
// 320*scale x 200*scale, the aspect byte saying that they stand for pixels
// 1.2 times as tall as wide (for the viewers that read it).
inline constexpr int DefaultGifScale = 2;

// How a show is run to record it.
struct ScreenRecordOptions {
    uint32_t seed = 1;  // the player's random orders
    hostplayer::SpeedOptions speed;
    int cycles = 1;  // 1..: the cycles recorded
    // Progress ("recording slide 3/12"), once a display period.
    std::function<void(const std::string&)> status;
};

struct ShowRecord {
    vpc::Micros length = 0;   // virtual time covered
    bool wholeCycle = false;  // false: the show ended first (option X)
};

// Takes the screen as it is from at (virtual microseconds after the first
// slide was fully shown) on; last is true for the screen at the end of the
// last cycle, which is the first one again.
using ScreenSink = std::function<void(const vpc::ScreenView& screen, vpc::Micros at, bool last)>;

// Runs the prepared show on the virtual PC from slide 1 fully shown until
// it is fully shown again after options.cycles cycles, or until the show
// ends, and hands sink the screen then and at every retrace start at which
// the picture or the DAC changed (in mode 13h; the frames in between are
// the same).  The GIF and the video are made of these.  Throws
// std::runtime_error when the show does not run.
ShowRecord RecordShowScreens(const hostplayer::PreparedShow& show, const ScreenRecordOptions& options,
                             const ScreenSink& sink);

struct GifOptions {
    int scale = DefaultGifScale;  // 1..
    bool squarePixels = false;
    uint32_t seed = 1;  // the player's random orders
    hostplayer::SpeedOptions speed;
    int cycles = 1;
    // Where the GIF goes as it is made; without one it is kept in
    // GifRecording::bytes.
    GifWriter::Sink sink;
    std::function<void(const std::string&)> status;
};

struct GifRecording {
    std::vector<uint8_t> bytes;  // the GIF, when no sink took it
    uint64_t size = 0;           // its bytes
    int frames = 0;              // GIF images written
    double seconds = 0;          // virtual seconds covered
    bool wholeCycle = false;     // false: the show ended first (option X)
};

// Records the show's screens (RecordShowScreens) as a GIF.  Throws
// std::runtime_error when the show does not run.
GifRecording RecordShowGif(const hostplayer::PreparedShow& show, const GifOptions& options);

}  // namespace authoring

#endif
