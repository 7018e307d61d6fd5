// Where the picture goes on a host screen and how it is scaled; see layout.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/layout.h"

#include <algorithm>
#include <cmath>

#include "platform/machine_facts.h"

namespace screen {

namespace {

// Height of a source pixel over its width on the 4:3 monitor.
double PixelAspect(int sourceW, int sourceH, ScaleOptions options)
{
    if (options.squarePixels) return 1.0;
    // The cast keeps the fraction: as integers 320 / 200 would be 1, where 1.6 / (4/3) gives 1.2.
    return (static_cast<double>(sourceW) / sourceH) / (4.0 / 3.0);
}

// Offsets go negative when the picture is larger than the output: 320 wide in 300 gives x = -10.
Rect Centred(int outW, int outH, int w, int h) { return Rect{(outW - w) / 2, (outH - h) / 2, w, h}; }

}  // namespace

// The source sizes must be positive, since they are divisors here and in PixelAspect.
Layout LayoutFor(int outW, int outH, int sourceW, int sourceH, ScaleOptions options)
{
    Layout layout;
    // An output of zero size counts as one pixel, which also keeps the bounds of the clamps below
    // in order.
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    double aspect = PixelAspect(sourceW, sourceH, options);

    if (options.integer) {
        int sx = 1, sy = 1;
        IntegerFactors(outW, outH, sourceW, sourceH, options, &sx, &sy);
        layout.prescaleX = sx;
        layout.prescaleY = sy;
        layout.smooth = false;
        layout.dest = Centred(outW, outH, sx * sourceW, sy * sourceH);
        return layout;
    }

    // The largest rectangle of the displayed shape that fits.
    double shownAspect = sourceW / (sourceH * aspect);  // width over height
    // Full width is tried first, then full height if that is too tall: 320x200 at 4:3 in 1920x1080
    // gives 1920x1440, so 1440x1080.
    int w = outW;
    int h = static_cast<int>(std::lround(outW / shownAspect));
    if (h > outH) {
        h = outH;
        w = static_cast<int>(std::lround(outH * shownAspect));
    }
    w = std::clamp(w, 1, outW);
    h = std::clamp(h, 1, outH);
    layout.dest = Centred(outW, outH, w, h);
    // Rounded up, so the second step only ever shrinks: 1440x1080 takes 5 and 6, from 1600x1200.
    layout.prescaleX = std::max(1, (w + sourceW - 1) / sourceW);
    layout.prescaleY = std::max(1, (h + sourceH - 1) / sourceH);
    layout.smooth = !(layout.prescaleX * sourceW == w && layout.prescaleY * sourceH == h);
    return layout;
}

// Tries every pair that fits; if none does, the result stays 1x1 and the picture exceeds the
// output.
void IntegerFactors(int outW, int outH, int sourceW, int sourceH, ScaleOptions options, int* sx, int* sy)
{
    // A block of sx x sy is off the displayed shape by sy / (sx * aspect).
    constexpr double Near = 0.05;
    const double aspect = PixelAspect(sourceW, sourceH, options);
    int bestX = 1, bestY = 1;
    double bestError = -1;
    bool bestNear = false;
    for (int x = 1; x * sourceW <= outW; ++x) {
        for (int y = 1; y * sourceH <= outH; ++y) {
            double error = std::abs(y / (x * aspect) - 1.0);
            // The small tolerance keeps a shape exactly on the limit from being lost to rounding.
            bool near = error <= Near + 1e-9;
            bool better;
            if (bestError < 0) {
                better = true;
            } else if (near != bestNear) {
                better = near;
            } else if (near) {
                // Width outranks accuracy among near shapes: 2560x1600 at 4:3 takes 7x8, about 5 %
                // off, over the exact 5x6.
                better = x > bestX || (x == bestX && error < bestError);
            } else {
                better = error < bestError - 1e-9 || (std::abs(error - bestError) <= 1e-9 && x > bestX);
            }
            if (better) {
                bestX = x;
                bestY = y;
                bestError = error;
                bestNear = near;
            }
        }
    }
    *sx = bestX;
    *sy = bestY;
}

void IntegerWindowSize(int desktopW, int desktopH, ScaleOptions options, int* w, int* h)
{
    constexpr int MostAcross = 5;
    int sx = 1, sy = 1;
    options.integer = true;
    // Capping the width offered caps the factor: a 2560x1600 desktop gets 5x6 here.
    IntegerFactors(std::min(desktopW, PictureWidth * MostAcross), desktopH, PictureWidth, PictureHeight, options, &sx,
                   &sy);
    *w = PictureWidth * sx;
    *h = PictureHeight * sy;
}

void WindowSizeFor(int scale, ScaleOptions options, int* w, int* h)
{
    scale = std::max(scale, 1);
    *w = PictureWidth * scale;
    // At scale 2 the heights are 400 with square pixels, 400 with integer scaling (2.4 rounds to
    // 2) and 480 otherwise.
    if (options.squarePixels) {
        *h = PictureHeight * scale;
    } else if (options.integer) {
        *h = PictureHeight * std::max(1, static_cast<int>(std::lround(scale * 1.2)));
    } else {
        *h = 240 * scale;
    }
}

}  // namespace screen
