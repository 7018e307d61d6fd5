// Video files of a show through FFmpeg's libraries; see video_writer.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/video_writer.h"

#include <algorithm>
#include <cctype>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/virtualpc/retrace.h"
#include "screen/layout.h"
#include "showfile/show_layout.h"

namespace authoring {

namespace {

struct FormatFacts {
    VideoFormat format;
    const char* extension;
    const char* name;
    const char* muxer;    // libavformat's name of the container
    const char* encoder;  // libavcodec's name of the encoder
    AVPixelFormat pixels;
    int defaultCrf, maximumCrf;  // 0, 0: lossless, no rate factor
};

// x264's CRF 23 (its own default) and libvpx's 32 keep photos within about
// 1 dB of the best the 4:2:0 colours allow, at a small part of the GIF's
// size (docs/sharing.md has the figures).  For H.264 that is the held
// slides' rate factor: the steps of a transition are coded coarser
// (TransitionQpOffset).
const FormatFacts Formats[] = {
    {VideoFormat::Mp4, ".mp4", "H.264 (.mp4)", "mp4", "libx264", AV_PIX_FMT_YUV420P, 23, 51},
    {VideoFormat::WebM, ".webm", "VP9 (.webm)", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, 32, 63},
    {VideoFormat::Mkv, ".mkv", "lossless FFV1 (.mkv)", "matroska", "ffv1", AV_PIX_FMT_BGR0, 0, 0},
};

const FormatFacts& FactsOf(VideoFormat format)
{
    for (const FormatFacts& facts : Formats) {
        if (facts.format == format) return facts;
    }
    throw std::logic_error("unknown video format");
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void Check(int code, const char* what)
{
    if (code < 0) throw VideoError(std::string("writing the video failed: ") + what + " (" + AvError(code) + ")");
}

// A frame shown for less than this many 70 Hz steps is a step of a
// transition (a fade's DAC write, a wipe's band); a longer one is a held
// slide.  About a quarter of a second: a slide shown for less is seen as
// briefly as a step and is coded as one; a transition's steps are far
// shorter but on a very slow machine.
constexpr int64_t HeldSteps = 17;

// How much coarser x264 codes a transition's steps than the held slides, in
// quantiser steps (8: a quantiser step 2.5 times as large).  Each step is
// seen for a 70th of a second, as the picture brightens or darkens, and
// costs less than half the bytes; what it loses is the dither's fine grain
// while the picture changes (docs/sharing.md: the steps of the photos'
// fades at 36.6 dB of PSNR, against 36.9 dB with an offset of 6, which
// makes the file 9 % larger, and 38.5 dB with preset slow, tune
// stillimage and no offset, which make it 2.6 times as large).  A held
// slide is coded a P frame: a reference, with the rate factor's full
// quality, so that what the transition left out is made good where the eye
// rests (docs/sharing.md has the sizes and the PSNR of both kinds of
// frame).
constexpr int TransitionQpOffset = 8;

// The screen's 32-bit pixels as libswscale names them (ARGB8888 in a
// native-endian word).
constexpr AVPixelFormat ScreenPixels = AV_PIX_FMT_RGB32;

}  // namespace

std::optional<VideoFormat> VideoFormatFor(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FormatFacts& facts : Formats) {
        if (extension == facts.extension) return facts.format;
    }
    return std::nullopt;
}

std::string_view VideoFormatName(VideoFormat format) { return FactsOf(format).name; }

void CheckVideoEncoder(VideoFormat format)
{
    const FormatFacts& facts = FactsOf(format);
    if (!avcodec_find_encoder_by_name(facts.encoder)) {
        throw VideoError(std::string("this FFmpeg (libavcodec ") + AV_STRINGIFY(LIBAVCODEC_VERSION) +
                         ") has no encoder " + facts.encoder + " for " + facts.name +
                         "; try another format (.mp4, .webm or .mkv)");
    }
    if (!av_guess_format(facts.muxer, nullptr, nullptr)) {
        throw VideoError(std::string("this FFmpeg (libavformat) cannot write ") + facts.name + " files");
    }
}

int DefaultCrf(VideoFormat format) { return FactsOf(format).defaultCrf; }
int MaximumCrf(VideoFormat format) { return FactsOf(format).maximumCrf; }

int64_t VideoStepAt(vpc::Micros at) { return static_cast<int64_t>((at * vpc::RetraceHz + 500000) / 1000000); }

// The window's two steps: whole-number blocks, then smoothly to the size.
struct VideoScaler::State {
    int width, height;
    screen::ScreenImage prescaled, smooth, out;
    SwsContext* sws = nullptr;
    ~State() { sws_freeContext(sws); }
};

VideoScaler::VideoScaler(int width, int height) : state_(std::make_unique<State>())
{
    if (width <= 0 || height <= 0) throw std::invalid_argument("bad video size");
    state_->width = width;
    state_->height = height;
    state_->out.width = width;
    state_->out.height = height;
    state_->out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), screen::Argb(0, 0, 0));
}

VideoScaler::~VideoScaler() = default;

const screen::ScreenImage& VideoScaler::scale(const screen::ScreenImage& picture)
{
    State& s = *state_;
    screen::Layout layout = screen::LayoutFor(s.width, s.height, picture.width, picture.height, {});
    const int pw = picture.width * layout.prescaleX, ph = picture.height * layout.prescaleY;
    s.prescaled.width = pw;
    s.prescaled.height = ph;
    s.prescaled.pixels.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    for (int y = 0; y < ph; ++y) {
        const uint32_t* source = picture.pixels.data() + static_cast<size_t>(y / layout.prescaleY) * picture.width;
        uint32_t* row = s.prescaled.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(pw);
        for (int x = 0; x < pw; ++x) row[x] = source[x / layout.prescaleX];
    }
    const screen::ScreenImage* placed = &s.prescaled;
    if (layout.smooth || pw != layout.dest.w || ph != layout.dest.h) {
        s.sws = sws_getCachedContext(s.sws, pw, ph, ScreenPixels, layout.dest.w, layout.dest.h, ScreenPixels,
                                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!s.sws) throw VideoError("scaling the picture failed");
        s.smooth.width = layout.dest.w;
        s.smooth.height = layout.dest.h;
        s.smooth.pixels.resize(static_cast<size_t>(layout.dest.w) * static_cast<size_t>(layout.dest.h));
        const uint8_t* from[] = {reinterpret_cast<const uint8_t*>(s.prescaled.pixels.data())};
        const int fromStride[] = {pw * 4};
        uint8_t* to[] = {reinterpret_cast<uint8_t*>(s.smooth.pixels.data())};
        const int toStride[] = {layout.dest.w * 4};
        sws_scale(s.sws, from, fromStride, 0, ph, to, toStride);
        placed = &s.smooth;
    }
    if (layout.dest.x == 0 && layout.dest.y == 0 && layout.dest.w == s.width && layout.dest.h == s.height) {
        s.out.pixels = placed->pixels;
    } else {
        std::fill(s.out.pixels.begin(), s.out.pixels.end(), screen::Argb(0, 0, 0));
        for (int y = 0; y < layout.dest.h; ++y) {
            std::copy_n(placed->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(layout.dest.w),
                        layout.dest.w,
                        s.out.pixels.data() + static_cast<size_t>(layout.dest.y + y) * static_cast<size_t>(s.width) +
                            layout.dest.x);
        }
    }
    return s.out;
}

struct VideoWriter::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;  // the pending frame, in the encoder's pixels
    AVPacket* packet = nullptr;
    SwsContext* convert = nullptr;
    AVDictionary* options = nullptr;
    // Each frame's length in steps, by its time, until its packet comes out
    // (the encoder keeps a few frames to look ahead).
    std::map<int64_t, int64_t> lengths;
    // H.264: the steps of a transition coarser, each held slide a P frame.
    bool transitionsCoarser = false;

    ~Codec()
    {
        av_dict_free(&options);
        sws_freeContext(convert);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

VideoWriter::VideoWriter(const std::filesystem::path& path, VideoFormat format, int width, int height,
                         std::optional<int> crf)
    : codec_(std::make_unique<Codec>()), width_(width), height_(height)
{
    if (width <= 0 || height <= 0 || width % 2 || height % 2) throw std::invalid_argument("bad video size");
    CheckVideoEncoder(format);
    const FormatFacts& facts = FactsOf(format);
    Codec& c = *codec_;
    const std::string name = path.string();
    Check(avformat_alloc_output_context2(&c.format, nullptr, facts.muxer, name.c_str()), "the container");
    const AVCodec* encoder = avcodec_find_encoder_by_name(facts.encoder);
    c.stream = avformat_new_stream(c.format, nullptr);
    c.context = avcodec_alloc_context3(encoder);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.stream || !c.context || !c.frame || !c.packet) throw VideoError("writing the video failed: out of memory");

    AVCodecContext* context = c.context;
    context->width = width;
    context->height = height;
    context->pix_fmt = facts.pixels;
    context->sample_aspect_ratio = AVRational{1, 1};
    // One step a VGA frame; frames come only when the screen changes.
    context->time_base = AVRational{1, static_cast<int>(vpc::RetraceHz)};
    context->framerate = AVRational{static_cast<int>(vpc::RetraceHz), 1};
    // A key frame every 250 frames written (a slide or a transition's step
    // each), not libavcodec's default of 12.
    context->gop_size = 250;
    // The screen's colours are sRGB; the lossy formats carry them as BT.601
    // YCbCr in the limited range, which is what libswscale makes.
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_IEC61966_2_1;
    context->colorspace = facts.pixels == AV_PIX_FMT_BGR0 ? AVCOL_SPC_RGB : AVCOL_SPC_SMPTE170M;
    context->color_range = facts.pixels == AV_PIX_FMT_BGR0 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (c.format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const int quality = crf.value_or(facts.defaultCrf);
    if (facts.maximumCrf > 0 && (quality < 0 || quality > facts.maximumCrf)) {
        throw std::invalid_argument("the CRF of " + std::string(facts.name) + " is 0.." +
                                    std::to_string(facts.maximumCrf));
    }
    AVDictionary*& options = c.options;
    switch (format) {
    case VideoFormat::Mp4:
        // Measured on shows of photos with fades (docs/sharing.md has the
        // table): nearly all of the bytes are the transitions' steps, one
        // for each change of the DAC at 70 Hz.  Preset veryslow (16
        // reference frames, 8 B-frames, the finest analysis) makes them 12
        // to 19 % smaller than slow at the same quality, in 1.2 to 1.4
        // times the time.  No tune: stillimage's stronger psychovisual settings
        // (psy-rd 2.0, AQ 1.2, less deblocking) spend 27 to 39 % more bits
        // keeping the grain of the 256-colour dither through the fades, for
        // 0.4 dB at most on a held slide.  x264's weighted prediction
        // (weightp 2, the preset's) stays: without it the fades cost 1.7
        // times as much.
        av_dict_set(&options, "preset", "veryslow", 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set_int(&options, "crf", quality, 0);
        break;
    case VideoFormat::WebM:
        context->bit_rate = 0;  // constant quality
        av_dict_set_int(&options, "crf", quality, 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "2", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        break;
    case VideoFormat::Mkv:
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
        context->gop_size = 1;
        break;
    }
    c.transitionsCoarser = format == VideoFormat::Mp4;
    Check(avcodec_open2(context, encoder, &options), "the encoder");
    Check(avcodec_parameters_from_context(c.stream->codecpar, context), "the stream");
    c.stream->time_base = context->time_base;

    Check(avio_open(&c.format->pb, name.c_str(), AVIO_FLAG_WRITE), "the file");
    AVDictionary* muxing = nullptr;
    // The index before the pictures, so that a page plays it while it loads.
    if (format == VideoFormat::Mp4) av_dict_set(&muxing, "movflags", "+faststart", 0);
    int written = avformat_write_header(c.format, &muxing);
    av_dict_free(&muxing);
    Check(written, "the header");

    c.frame->format = facts.pixels;
    c.frame->width = width;
    c.frame->height = height;
    c.frame->color_primaries = context->color_primaries;
    c.frame->color_trc = context->color_trc;
    c.frame->colorspace = context->colorspace;
    c.frame->color_range = context->color_range;
    Check(av_frame_get_buffer(c.frame, 0), "a frame");
    c.convert = sws_getContext(width, height, ScreenPixels, width, height, facts.pixels,
                               SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!c.convert) throw VideoError("writing the video failed: no conversion to the encoder's pixels");
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::receive()
{
    Codec& c = *codec_;
    for (;;) {
        int got = avcodec_receive_packet(c.context, c.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        Check(got, "encoding");
        auto length = c.lengths.find(c.packet->pts);
        if (length != c.lengths.end()) {
            c.packet->duration = length->second;
            c.lengths.erase(length);
        }
        av_packet_rescale_ts(c.packet, c.context->time_base, c.stream->time_base);
        c.packet->stream_index = c.stream->index;
        Check(av_interleaved_write_frame(c.format, c.packet), "writing a frame");
    }
}

void VideoWriter::send(bool flush)
{
    Codec& c = *codec_;
    if (flush) {
        Check(avcodec_send_frame(c.context, nullptr), "encoding");
    } else {
        c.frame->pts = pendingAt_;
        if (c.transitionsCoarser) {
            const bool held = c.lengths[pendingAt_] >= HeldSteps;
            // The first frame is a key frame whatever it is.
            c.frame->pict_type = held && written_ > 0 ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_NONE;
            // One region over the whole picture; libx264 turns its offset,
            // a part of the quantiser's range (0..51), into quantiser steps.
            av_frame_remove_side_data(c.frame, AV_FRAME_DATA_REGIONS_OF_INTEREST);
            if (!held) {
                AVFrameSideData* data =
                    av_frame_new_side_data(c.frame, AV_FRAME_DATA_REGIONS_OF_INTEREST, sizeof(AVRegionOfInterest));
                if (!data) throw VideoError("writing the video failed: out of memory");
                auto* region = reinterpret_cast<AVRegionOfInterest*>(data->data);
                *region = AVRegionOfInterest{};
                region->self_size = sizeof(AVRegionOfInterest);
                region->right = width_;
                region->bottom = height_;
                region->qoffset = AVRational{TransitionQpOffset, 51};
            }
        }
        Check(avcodec_send_frame(c.context, c.frame), "encoding");
        ++written_;
    }
    receive();
}

void VideoWriter::addFrame(std::span<const uint32_t> pixels, int64_t at)
{
    if (finished_) throw std::logic_error("the video is finished");
    if (pixels.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
        throw std::invalid_argument("a video frame does not match the video's size");
    }
    Codec& c = *codec_;
    if (havePending_ && at > pendingAt_) {
        c.lengths[pendingAt_] = at - pendingAt_;
        send(false);
    }
    // The encoder may still hold the frame sent last.
    Check(av_frame_make_writable(c.frame), "a frame");
    const uint8_t* from[] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    const int fromStride[] = {width_ * 4};
    sws_scale(c.convert, from, fromStride, 0, height_, c.frame->data, c.frame->linesize);
    if (!havePending_ || at > pendingAt_) pendingAt_ = at;
    havePending_ = true;
}

void VideoWriter::finish(int64_t end)
{
    if (finished_) throw std::logic_error("the video is finished");
    if (!havePending_) throw VideoError("writing the video failed: no frames");
    finished_ = true;
    Codec& c = *codec_;
    c.lengths[pendingAt_] = std::max<int64_t>(end - pendingAt_, 1);
    send(false);
    send(true);
    Check(av_write_trailer(c.format), "the end of the file");
    Check(avio_closep(&c.format->pb), "closing the file");
}

VideoRecording RecordShowVideo(const hostplayer::PreparedShow& show, const std::filesystem::path& path,
                               VideoFormat format, const VideoOptions& options)
{
    if (options.scale < 1) throw std::invalid_argument("the video's scale is 1 or more");
    CheckVideoEncoder(format);
    av_log_set_level(options.libraryMessages ? AV_LOG_INFO : AV_LOG_ERROR);
    const int width = FrameWidth * options.scale, height = FrameHeight * 6 / 5 * options.scale;
    VideoScaler scaler(width, height);
    VideoWriter video(path, format, width, height, options.crf);
    screen::ScreenImage picture;
    ShowRecord shown =
        RecordShowScreens(show, options.record, [&](const vpc::ScreenView& screen, vpc::Micros at, bool last) {
            // The end of a cycle is its start again: the video loops to it.
            if (last) return;
            screen::RenderScreen(screen, picture);
            video.addFrame(scaler.scale(picture).pixels, VideoStepAt(at));
        });
    video.finish(VideoStepAt(shown.length));
    VideoRecording recording;
    recording.frames = video.framesWritten();
    recording.seconds = static_cast<double>(shown.length) / 1e6;
    recording.wholeCycle = shown.wholeCycle;
    std::error_code error;
    recording.size = std::filesystem::file_size(path, error);
    return recording;
}

}  // namespace authoring
