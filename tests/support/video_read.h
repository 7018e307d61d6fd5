// Reading a video file back for the tests and the measurements: every
// frame of its video stream decoded by libavcodec, in RGB, with its time and
// length; and the PSNR of one picture against another.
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

// Every frame of the file's video stream as decoded, in RGB.
inline DecodedVideo ReadVideo(const std::filesystem::path& path)
{
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return video;
    avformat_find_stream_info(format, nullptr);
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return video;
    }
    AVStream* stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(context, stream->codecpar);
    avcodec_open2(context, decoder, nullptr);
    video.codec = decoder->name;
    video.width = context->width;
    video.height = context->height;
    video.end = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* convert = nullptr;
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            VideoFrame decoded;
            decoded.start = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            decoded.pixels.resize(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height));
            convert = sws_getCachedContext(
                convert, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
            uint8_t* to[] = {reinterpret_cast<uint8_t*>(decoded.pixels.data())};
            const int toStride[] = {frame->width * 4};
            sws_scale(convert, frame->data, frame->linesize, 0, frame->height, to, toStride);
            for (uint32_t& pixel : decoded.pixels) pixel &= 0xFFFFFF;
            video.frames.push_back(std::move(decoded));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(context, nullptr);
    take();
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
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
