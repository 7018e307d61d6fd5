// Reading a video file back for the tests and the measurements: every
// frame of its video stream decoded by libavcodec, in RGB, with its time and
// length, all at once or one at a time; and the PSNR of one picture against
// another.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_SUPPORT_VIDEO_READ_H
#define LANTERNA_TESTS_SUPPORT_VIDEO_READ_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace testsupport {

struct VideoFrame {
    double start = 0;              // seconds
    double length = 0;             // until the next frame, or the end
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

struct DecodedVideo {
    std::string codec;
    int width = 0, height = 0;
    double end = 0;  // the stream's length in seconds
    std::vector<VideoFrame> frames;
};

// The frames of a file's video stream one at a time, as they are decoded
// (in the order they are shown), in RGB, each with its start; for files too
// long to hold whole.  The length of each frame is left 0: it is known only
// from the next one.
class VideoReader {
public:
    explicit VideoReader(const std::filesystem::path& path)
    {
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(format_, nullptr);
        index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index_ < 0) return;
        stream_ = format_->streams[index_];
        const AVCodec* decoder = avcodec_find_decoder(stream_->codecpar->codec_id);
        if (!decoder) return;
        context_ = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(context_, stream_->codecpar);
        if (avcodec_open2(context_, decoder, nullptr) < 0) return;
        codec = decoder->name;
        width = context_->width;
        height = context_->height;
        end = static_cast<double>(format_->duration) / AV_TIME_BASE;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        open_ = true;
    }
    ~VideoReader()
    {
        sws_freeContext(convert_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
        avformat_close_input(&format_);
    }
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // The next frame into frame; false at the end (or when the file could
    // not be read).
    bool next(VideoFrame& frame)
    {
        while (open_) {
            if (avcodec_receive_frame(context_, frame_) == 0) {
                take(frame);
                return true;
            }
            if (flushed_) return false;
            if (av_read_frame(format_, packet_) >= 0) {
                if (packet_->stream_index == index_) avcodec_send_packet(context_, packet_);
                av_packet_unref(packet_);
            } else {
                avcodec_send_packet(context_, nullptr);
                flushed_ = true;
            }
        }
        return false;
    }

    std::string codec;
    int width = 0, height = 0;
    double end = 0;  // the stream's length in seconds

private:
    void take(VideoFrame& decoded)
    {
        decoded.start = static_cast<double>(frame_->best_effort_timestamp) * av_q2d(stream_->time_base);
        decoded.length = 0;
        decoded.pixels.resize(static_cast<size_t>(frame_->width) * static_cast<size_t>(frame_->height));
        convert_ = sws_getCachedContext(convert_, frame_->width, frame_->height,
                                        static_cast<AVPixelFormat>(frame_->format), frame_->width, frame_->height,
                                        AV_PIX_FMT_RGB32, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        uint8_t* to[] = {reinterpret_cast<uint8_t*>(decoded.pixels.data())};
        const int toStride[] = {frame_->width * 4};
        sws_scale(convert_, frame_->data, frame_->linesize, 0, frame_->height, to, toStride);
        for (uint32_t& pixel : decoded.pixels) pixel &= 0xFFFFFF;
    }

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* convert_ = nullptr;
    int index_ = -1;
    bool open_ = false, flushed_ = false;
};

// Every frame of the file's video stream as decoded, in RGB.
inline DecodedVideo ReadVideo(const std::filesystem::path& path)
{
    DecodedVideo video;
    VideoReader reader(path);
    video.codec = reader.codec;
    video.width = reader.width;
    video.height = reader.height;
    video.end = reader.end;
    VideoFrame frame;
    while (reader.next(frame)) video.frames.push_back(std::move(frame));
    std::sort(video.frames.begin(), video.frames.end(),
              [](const VideoFrame& a, const VideoFrame& b) { return a.start < b.start; });
    for (size_t k = 0; k < video.frames.size(); ++k) {
        video.frames[k].length =
            (k + 1 < video.frames.size() ? video.frames[k + 1].start : video.end) - video.frames[k].start;
    }
    return video;
}

// Peak signal-to-noise ratio of b against a over the three colours, in dB.
inline double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty()) return 0;
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            double d = static_cast<double>((a[i] >> shift) & 0xFF) - static_cast<double>((b[i] >> shift) & 0xFF);
            squares += d * d;
        }
    }
    if (squares == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * static_cast<double>(a.size()))));
}

}  // namespace testsupport

#endif
