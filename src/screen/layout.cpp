#include "screen/layout.h"

#include <algorithm>
#include <cmath>

namespace screen {

namespace {

// Height of a source pixel over its width on the 4:3 monitor.
double PixelAspect(int sourceW, int sourceH, ScaleOptions options)
{
    if (options.squarePixels) return 1.0;
    return (static_cast<double>(sourceW) / sourceH) / (4.0 / 3.0);
}

Rect Centred(int outW, int outH, int w, int h) { return Rect{(outW - w) / 2, (outH - h) / 2, w, h}; }

}  // namespace

Layout LayoutFor(int outW, int outH, int sourceW, int sourceH, ScaleOptions options)
{
    Layout layout;
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    double aspect = PixelAspect(sourceW, sourceH, options);

    if (options.integer) {
        // The largest horizontal factor whose matching vertical factor
        // (the nearest whole number to it times the pixel aspect) fits.
        int best = 1;
        for (int sx = 1; sx * sourceW <= outW; ++sx) {
            int sy = std::max(1, static_cast<int>(std::lround(sx * aspect)));
            if (sy * sourceH <= outH) best = sx;
        }
        int sx = best;
        int sy = std::max(1, static_cast<int>(std::lround(sx * aspect)));
        layout.prescaleX = sx;
        layout.prescaleY = sy;
        layout.smooth = false;
        layout.dest = Centred(outW, outH, sx * sourceW, sy * sourceH);
        return layout;
    }

    // The largest rectangle of the displayed shape that fits.
    double shownAspect = sourceW / (sourceH * aspect);   // width over height
    int w = outW;
    int h = static_cast<int>(std::lround(outW / shownAspect));
    if (h > outH) {
        h = outH;
        w = static_cast<int>(std::lround(outH * shownAspect));
    }
    w = std::clamp(w, 1, outW);
    h = std::clamp(h, 1, outH);
    layout.dest = Centred(outW, outH, w, h);
    layout.prescaleX = std::max(1, (w + sourceW - 1) / sourceW);
    layout.prescaleY = std::max(1, (h + sourceH - 1) / sourceH);
    layout.smooth = !(layout.prescaleX * sourceW == w && layout.prescaleY * sourceH == h);
    return layout;
}

void WindowSizeFor(int scale, ScaleOptions options, int* w, int* h)
{
    scale = std::max(scale, 1);
    *w = 320 * scale;
    if (options.squarePixels) {
        *h = 200 * scale;
    } else if (options.integer) {
        *h = 200 * std::max(1, static_cast<int>(std::lround(scale * 1.2)));
    } else {
        *h = 240 * scale;
    }
}

}  // namespace screen
