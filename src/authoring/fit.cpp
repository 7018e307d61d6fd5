// Fitting a picture into the 320x200 frame as the 4:3 screen shows it; see fit.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/fit.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include <stb_image_resize.h>

#include "showfile/show_layout.h"

namespace authoring {

namespace {

constexpr double AreaWidth = static_cast<double>(FrameWidth);                  // 320 square pixels
constexpr double AreaHeight = static_cast<double>(FrameHeight) * PixelAspect;  // 240 square pixels

int RoundedSize(double size, int limit) { return std::clamp(static_cast<int>(std::lround(size)), 1, limit); }

// Blends the picture onto the background in place: its RGB become what is
// shown, its alpha is left as it was (and is not used after this).
void Flatten(Picture& picture, Rgb8 background)
{
    size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    const uint8_t back[3] = {background.r, background.g, background.b};
    uint8_t* pixel = picture.rgba.data();
    for (size_t i = 0; i < count; ++i, pixel += 4) {
        unsigned alpha = pixel[3];
        if (alpha == 255) continue;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<uint8_t>((pixel[c] * alpha + back[c] * (255 - alpha) + 127) / 255);
        }
    }
}

// RGBA to RGB.
std::vector<uint8_t> DropAlpha(std::span<const uint8_t> rgba)
{
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) std::copy_n(rgba.data() + i, 3, rgb.data() + j);
    return rgb;
}

}  // namespace

bool IsNativeSize(int width, int height) { return width == FrameWidth && height == FrameHeight; }

FitGeometry ComputeFit(int width, int height, FitMode mode)
{
    if (width <= 0 || height <= 0) throw std::invalid_argument("a picture has at least one pixel");
    FitGeometry fit;
    fit.sourceRight = width;
    fit.sourceBottom = height;
    fit.width = FrameWidth;
    fit.height = FrameHeight;
    if (IsNativeSize(width, height) || mode == FitMode::Stretch) return fit;

    if (mode == FitMode::Letterbox) {
        double scale = std::min(AreaWidth / width, AreaHeight / height);
        fit.width = RoundedSize(width * scale, FrameWidth);
        fit.height = RoundedSize(height * scale / PixelAspect, FrameHeight);
        fit.x = (FrameWidth - fit.width) / 2;
        fit.y = (FrameHeight - fit.height) / 2;
    } else {
        double scale = std::max(AreaWidth / width, AreaHeight / height);
        double shownWidth = AreaWidth / scale;
        double shownHeight = AreaHeight / scale;
        fit.sourceLeft = (width - shownWidth) / 2;
        fit.sourceRight = fit.sourceLeft + shownWidth;
        fit.sourceTop = (height - shownHeight) / 2;
        fit.sourceBottom = fit.sourceTop + shownHeight;
    }
    return fit;
}

double FitEnlargement(int width, int height, FitMode mode)
{
    if (width <= 0 || height <= 0 || IsNativeSize(width, height)) return 1;
    double across = AreaWidth / width, down = AreaHeight / height;
    return mode == FitMode::Letterbox ? std::min(across, down) : std::max(across, down);
}

std::pair<int, int> LeastSizeForFit(int width, int height, FitMode mode)
{
    if (width <= 0 || height <= 0 || IsNativeSize(width, height)) return {width, height};
    FitGeometry fit = ComputeFit(width, height, mode);
    auto least = [](double frame, double shown, int full) {
        return std::clamp(static_cast<int>(std::ceil(DecodeOversampling * frame * full / shown - 1e-9)), 1, full);
    };
    return {least(fit.width, fit.sourceRight - fit.sourceLeft, width),
            least(fit.height, fit.sourceBottom - fit.sourceTop, height)};
}

std::vector<uint8_t> FitToFrame(const Picture& picture, FitMode mode, Rgb8 background)
{
    Picture copy = picture;
    return FitToFrame(std::move(copy), mode, background);
}

std::vector<uint8_t> FitToFrame(Picture&& picture, FitMode mode, Rgb8 background)
{
    if (picture.rgba.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4) {
        throw std::invalid_argument("the picture's pixels do not match its size");
    }
    Flatten(picture, background);
    // The fit is that of the full size; a picture decoded at a reduced scale
    // has its part shown scaled with it.
    const int fullWidth = picture.fullWidth > 0 ? picture.fullWidth : picture.width;
    const int fullHeight = picture.fullHeight > 0 ? picture.fullHeight : picture.height;
    const bool scaled = fullWidth != picture.width || fullHeight != picture.height;
    const double scale = scaled ? picture.decodedScale : 1.0;
    if (!scaled && IsNativeSize(picture.width, picture.height)) return DropAlpha(picture.rgba);

    // Resampled as four channels, the fourth (alpha, no longer used) along
    // with the others: each channel is filtered on its own, so the colours
    // come out as from three, and the picture needs no second copy.
    FitGeometry fit = ComputeFit(fullWidth, fullHeight, mode);
    auto across = [&](double x) { return static_cast<float>(std::min(x * scale / picture.width, 1.0)); };
    auto down = [&](double y) { return static_cast<float>(std::min(y * scale / picture.height, 1.0)); };
    std::vector<uint8_t> frame(static_cast<size_t>(FrameSize) * 4);
    for (size_t i = 0; i < FrameSize; ++i) {
        frame[i * 4] = background.r;
        frame[i * 4 + 1] = background.g;
        frame[i * 4 + 2] = background.b;
    }
    uint8_t* corner = frame.data() + (static_cast<size_t>(fit.y) * FrameWidth + static_cast<size_t>(fit.x)) * 4;
    int ok = stbir_resize_region(picture.rgba.data(), picture.width, picture.height, picture.width * 4, corner,
                                 fit.width, fit.height, FrameWidth * 4, STBIR_TYPE_UINT8, 4, STBIR_ALPHA_CHANNEL_NONE,
                                 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                 STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_SRGB, nullptr, across(fit.sourceLeft),
                                 down(fit.sourceTop), across(fit.sourceRight), down(fit.sourceBottom));
    if (!ok) throw std::runtime_error("resampling the picture failed");
    picture.rgba = {};
    return DropAlpha(frame);
}

}  // namespace authoring
