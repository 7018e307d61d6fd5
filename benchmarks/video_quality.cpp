// The picture quality of an exported video: each held frame (shown 0.25 s
// or more) against the PNG pictures of a folder (lanterna export -o DIR
// --scale N), as the PSNR of the closest one, and the least and the mean
// over the held frames.  Twice: against the 320x200 pictures scaled as the
// video scales them (what the encoder lost), and against the pictures of
// the video's size, each pixel repeated (what the smooth scaling changes as
// well).  With a third file, the lossless video of the same show (.mkv: the
// screen exactly as the video scales it), every frame against the frame of
// the same time in it: the held frames and the others (the transitions'
// steps), each as the least and the mean PSNR; the bytes of each kind of
// frame; and whether the fades stay smooth: how far a frame's mean
// brightness is from the screen's, and how many frames get darker while
// the screen gets brighter or the other way round.  The frames are read one at a time, so that a long video needs
// no more memory than a short one.  For docs/sharing.md:
//   lanterna_video_quality VIDEO DIR [LOSSLESS.mkv]
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <stb_image.h>

#include "../tests/support/video_read.h"
#include "authoring/video_writer.h"
#include "showfile/show_layout.h"

namespace {

// The least and the mean of a set of PSNRs, and the PSNR of all their
// pixels together (of the mean squared error).
struct Score {
    double least = 1e9, sum = 0, errors = 0;
    int count = 0;
    void add(double psnr)
    {
        least = std::min(least, psnr), sum += psnr, ++count;
        errors += 255.0 * 255.0 / std::pow(10.0, psnr / 10);
    }
    double mean() const { return count ? sum / count : 0; }
    double overall() const { return count ? 10 * std::log10(255.0 * 255.0 * count / errors) : 0; }
};

// The bytes of the video stream's frames shown at least held seconds (from
// a frame's time to the next frame's, or to the end), and of the others.
std::pair<int64_t, int64_t> PacketBytes(const char* path, double held)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return {0, 0};
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<std::pair<double, int>> packets;  // time, bytes
    AVPacket* packet = av_packet_alloc();
    while (index >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            packets.emplace_back(static_cast<double>(packet->pts) * av_q2d(format->streams[index]->time_base),
                                 packet->size);
        }
        av_packet_unref(packet);
    }
    const double end = static_cast<double>(format->duration) / AV_TIME_BASE;
    av_packet_free(&packet);
    avformat_close_input(&format);
    std::sort(packets.begin(), packets.end());
    int64_t heldBytes = 0, otherBytes = 0;
    for (size_t k = 0; k < packets.size(); ++k) {
        const double length = (k + 1 < packets.size() ? packets[k + 1].first : end) - packets[k].first;
        (length >= held ? heldBytes : otherBytes) += packets[k].second;
    }
    return {heldBytes, otherBytes};
}

// The mean brightness of a picture (0x00RRGGBB), 0..255: BT.601's luma.
double Brightness(const std::vector<uint32_t>& pixels)
{
    double sum = 0;
    for (uint32_t pixel : pixels)
        sum += 0.299 * (pixel >> 16 & 0xFF) + 0.587 * (pixel >> 8 & 0xFF) + 0.114 * (pixel & 0xFF);
    return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s VIDEO DIR [LOSSLESS.mkv]\n", argv[0]);
        return 2;
    }
    constexpr double Held = 0.25;  // seconds: a frame shown this long is a held slide
    testsupport::VideoReader video(argv[1]);
    if (video.width == 0) {
        std::fprintf(stderr, "%s: no video stream\n", argv[1]);
        return 1;
    }
    std::unique_ptr<testsupport::VideoReader> lossless;
    if (argc == 4) {
        lossless = std::make_unique<testsupport::VideoReader>(argv[3]);
        if (lossless->width != video.width || lossless->height != video.height) {
            std::fprintf(stderr, "%s: not a video of %dx%d\n", argv[3], video.width, video.height);
            return 1;
        }
    }
    using Pictures = std::vector<std::pair<std::string, std::vector<uint32_t>>>;
    Pictures scaled, repeated;
    authoring::VideoScaler scaler(video.width, video.height);
    for (const auto& entry : fs::directory_iterator(argv[2])) {
        if (entry.path().extension() != ".png") continue;
        int width = 0, height = 0, components = 0;
        stbi_uc* rgb = stbi_load(entry.path().c_str(), &width, &height, &components, 3);
        if (!rgb) continue;
        screen::ScreenImage picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            picture.pixels[i] = screen::Argb(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        }
        if (width == video.width && height == video.height) {
            for (uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
            repeated.emplace_back(entry.path().filename().string(), std::move(picture.pixels));
        } else if (width == FrameWidth && height == FrameHeight) {
            std::vector<uint32_t> pixels = scaler.scale(picture).pixels;
            for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
            scaled.emplace_back(entry.path().filename().string(), std::move(pixels));
        }
        stbi_image_free(rgb);
    }
    if (scaled.empty()) {
        std::fprintf(stderr, "%s: no PNG picture of 320x200\n", argv[2]);
        return 1;
    }
    Score ofScaled, ofRepeated, heldExactly, changing;
    auto closest = [](const Pictures& pictures, const std::vector<uint32_t>& pixels, std::string* name) {
        double best = 0;
        for (const auto& [file, picture] : pictures) {
            double psnr = testsupport::Psnr(picture, pixels);
            if (psnr > best) best = psnr, *name = file;
        }
        return best;
    };
    // Each frame is judged when the next one (or the end) gives its length.
    testsupport::VideoFrame frame, next, exact;
    int frames = 0;
    bool mismatch = false;
    // The fades' smoothness: the brightness of the frame before, in the
    // video and on the screen.
    double shownBefore = -1, exactBefore = -1, offBy = 0;
    int against = 0;
    std::printf("    start    length  scaled    repeated  picture\n");
    auto judge = [&](const testsupport::VideoFrame& shown) {
        ++frames;
        if (lossless) {
            if (!lossless->next(exact) || std::fabs(exact.start - shown.start) > 0.0015) {
                mismatch = true;
            } else {
                double psnr = testsupport::Psnr(exact.pixels, shown.pixels);
                (shown.length >= Held ? heldExactly : changing).add(psnr);
                const double a = Brightness(shown.pixels), b = Brightness(exact.pixels);
                offBy = std::max(offBy, std::fabs(a - b));
                // A quarter of a level against the screen's way is a flicker.
                if (shownBefore >= 0 &&
                    ((b >= exactBefore && a < shownBefore - 0.25) || (b <= exactBefore && a > shownBefore + 0.25))) {
                    ++against;
                }
                shownBefore = a, exactBefore = b;
            }
        }
        if (shown.length < Held) return;
        std::string name, other;
        double a = closest(scaled, shown.pixels, &name);
        double b = repeated.empty() ? 0 : closest(repeated, shown.pixels, &other);
        std::printf("%9.3f s %7.3f s %6.2f dB %6.2f dB  %s\n", shown.start, shown.length, a, b, name.c_str());
        ofScaled.add(a);
        ofRepeated.add(b);
    };
    bool have = video.next(frame);
    while (have) {
        const bool more = video.next(next);
        frame.length = (more ? next.start : video.end) - frame.start;
        judge(frame);
        std::swap(frame, next);
        have = more;
    }
    std::printf(
        "%s: %s %dx%d, %d frames, %.2f s; %d held: PSNR scaled least %.2f dB, mean %.2f dB; repeated "
        "least %.2f dB, mean %.2f dB\n",
        argv[1], video.codec.c_str(), video.width, video.height, frames, video.end, ofScaled.count, ofScaled.least,
        ofScaled.mean(), ofRepeated.least, ofRepeated.mean());
    if (lossless) {
        if (mismatch) {
            std::fprintf(stderr, "%s: its frames are not those of %s\n", argv[3], argv[1]);
            return 1;
        }
        auto [heldBytes, otherBytes] = PacketBytes(argv[1], Held);
        std::printf(
            "against %s: %d held frames, least %.2f dB, mean %.2f dB, %lld bytes; %d changing, least %.2f dB, "
            "all together %.2f dB, %lld bytes\n",
            argv[3], heldExactly.count, heldExactly.least, heldExactly.mean(), static_cast<long long>(heldBytes),
            changing.count, changing.least, changing.overall(), static_cast<long long>(otherBytes));
        std::printf("brightness: at most %.2f of 255 from the screen's; %d frames move against it\n", offBy, against);
    }
    return 0;
}
