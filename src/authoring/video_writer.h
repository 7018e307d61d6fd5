// Video files of a show through FFmpeg's libraries (libavformat, libavcodec,
// libswscale): the container follows the file's extension, .mp4 (H.264 by
// libx264, yuv420p, the index first for streaming), .webm (VP9 by libvpx)
// or .mkv (lossless FFV1, the screen's colours as they are).
//
// The picture is scaled as the window scales it (screen::LayoutFor): first
// by whole numbers, nearest neighbour, to at least the video's size, then
// smoothly to it.  Time goes in steps of the VGA's 70 Hz frames
// (vpc::RetraceHz, the time base of every stream): a frame is written only
// when the screen changes, and lasts until the next change, so a slide
// held for ten seconds is one frame.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_VIDEO_WRITER_H
#define LANTERNA_AUTHORING_VIDEO_WRITER_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "authoring/show_export.h"
#include "screen/screen_image.h"

namespace authoring {

enum class VideoFormat { Mp4, WebM, Mkv };

// The format an output's extension asks for (.mp4, .webm, .mkv, in any
// case); nothing for another.
std::optional<VideoFormat> VideoFormatFor(const std::filesystem::path& path);

// "H.264 (.mp4)", for messages.
std::string_view VideoFormatName(VideoFormat format);

// What FFmpeg could not do: no such encoder in the libraries, a file that
// cannot be written.
class VideoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws VideoError, saying which encoder is missing, when the libraries
// cannot write format.
void CheckVideoEncoder(VideoFormat format);

// The quality setting of each lossy format (lower is better): x264's and
// libvpx's constant rate factor.  FFV1 is lossless and has none.
int DefaultCrf(VideoFormat format);
int MaximumCrf(VideoFormat format);

// The screen as the video shows it: 32-bit pixels (screen::ScreenImage's
// ARGB8888), width x height, made from the picture the way the window makes
// it.
class VideoScaler {
public:
    VideoScaler(int width, int height);
    ~VideoScaler();
    VideoScaler(const VideoScaler&) = delete;
    VideoScaler& operator=(const VideoScaler&) = delete;

    const screen::ScreenImage& scale(const screen::ScreenImage& picture);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The video size for a scale: 320*scale x 240*scale.
inline constexpr int DefaultVideoScale = 2;

class VideoWriter {
public:
    // Opens path for a video of width x height pixels; crf for the lossy
    // formats (nothing: DefaultCrf).
    VideoWriter(const std::filesystem::path& path, VideoFormat format, int width, int height,
                std::optional<int> crf = std::nullopt);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // A frame (width x height ARGB8888 pixels) shown from the 70 Hz frame
    // at on.  A frame for the same step as the one before replaces it.
    void addFrame(std::span<const uint32_t> pixels, int64_t at);
    // Ends the video at step end: the last frame lasts until then (at least
    // one step).
    void finish(int64_t end);

    int framesWritten() const { return written_; }

private:
    struct Codec;
    void send(bool flush);
    void receive();

    std::unique_ptr<Codec> codec_;
    int width_, height_;
    int written_ = 0;
    bool havePending_ = false;
    int64_t pendingAt_ = 0;
    bool finished_ = false;
};

struct VideoOptions {
    int scale = DefaultVideoScale;  // 1..
    std::optional<int> crf;
    ScreenRecordOptions record;
    // The encoder's own report on stderr (else only its errors).
    bool libraryMessages = false;
};

struct VideoRecording {
    int frames = 0;           // frames written
    double seconds = 0;       // virtual seconds covered
    bool wholeCycle = false;  // false: the show ended first (option X)
    uint64_t size = 0;        // the file's bytes
};

// The show's screens (RecordShowScreens) as a video at path; when the show
// loops, the last screen, which is the first again, is left out, so that
// the video loops as the show does.  Throws VideoError, or
// std::runtime_error when the show does not run.
VideoRecording RecordShowVideo(const hostplayer::PreparedShow& show, const std::filesystem::path& path,
                               VideoFormat format, const VideoOptions& options);

// The video's step (1/70 s) at which a time in virtual microseconds falls,
// rounded to the nearest.
int64_t VideoStepAt(vpc::Micros at);

}  // namespace authoring

#endif
