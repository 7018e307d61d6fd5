// The picture quality of an exported video: each held frame (shown 0.25 s
// or more) against the PNG pictures of a folder (lanterna export -o DIR
// --scale N), as the PSNR of the closest one, and the least and the mean
// over the held frames.  Twice: against the 320x200 pictures scaled as the
// video scales them (what the encoder lost), and against the pictures of
// the video's size, each pixel repeated (what the smooth scaling changes as
// well).  For docs/sharing.md:
//   lanterna_video_quality VIDEO DIR
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <filesystem>
#include <vector>

#include <stb_image.h>

#include "../tests/support/video_read.h"
#include "authoring/video_writer.h"
#include "showfile/show_layout.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VIDEO DIR\n", argv[0]);
        return 2;
    }
    testsupport::DecodedVideo video = testsupport::ReadVideo(argv[1]);
    if (video.frames.empty()) {
        std::fprintf(stderr, "%s: no video frames\n", argv[1]);
        return 1;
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
    struct Score {
        double least = 1e9, sum = 0;
        void add(double psnr) { least = std::min(least, psnr), sum += psnr; }
    } ofScaled, ofRepeated;
    auto closest = [](const Pictures& pictures, const std::vector<uint32_t>& pixels, std::string* name) {
        double best = 0;
        for (const auto& [file, picture] : pictures) {
            double psnr = testsupport::Psnr(picture, pixels);
            if (psnr > best) best = psnr, *name = file;
        }
        return best;
    };
    int held = 0;
    std::printf("    start    length  scaled    repeated  picture\n");
    for (const auto& frame : video.frames) {
        if (frame.length < 0.25) continue;
        std::string name, other;
        double a = closest(scaled, frame.pixels, &name);
        double b = repeated.empty() ? 0 : closest(repeated, frame.pixels, &other);
        std::printf("%9.3f s %7.3f s %6.2f dB %6.2f dB  %s\n", frame.start, frame.length, a, b, name.c_str());
        ofScaled.add(a);
        ofRepeated.add(b);
        ++held;
    }
    if (held == 0) held = 1;
    std::printf(
        "%s: %s %dx%d, %zu frames, %.2f s; %d held: PSNR scaled least %.2f dB, mean %.2f dB; repeated "
        "least %.2f dB, mean %.2f dB\n",
        argv[1], video.codec.c_str(), video.width, video.height, video.frames.size(), video.end, held, ofScaled.least,
        ofScaled.sum / held, ofRepeated.least, ofRepeated.sum / held);
    return 0;
}
