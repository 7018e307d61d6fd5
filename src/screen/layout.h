// Where the picture goes on a host screen (a window, a canvas) and how it
// is scaled.
//
// The monitor of a VGA PC is 4:3, whatever the mode: 320x200 and 640x400
// both fill it, so their pixels are 1.2 times as high as wide.  By default
// the picture keeps that shape, as large as the window allows, centred
// with black bars: first enlarged by whole numbers with nearest-neighbour
// sampling to at least the size it is shown at, then brought to that size
// smoothly, which keeps the pixels sharp without uneven widths.  With
// integer scaling each source pixel becomes a block of whole window pixels
// (5x6 for 320x200 at 4:3 gives 1600x1200); with square pixels the aspect
// correction is off and the picture keeps its own proportions.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SCREEN_LAYOUT_H
#define LANTERNA_SCREEN_LAYOUT_H

namespace screen {

struct ScaleOptions {
    bool integer = false;       // whole-pixel blocks only
    bool squarePixels = false;  // no 4:3 correction
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct Layout {
    Rect dest;          // the picture's place in the window, in pixels
    int prescaleX = 1;  // nearest-neighbour factors of the first step
    int prescaleY = 1;
    bool smooth = true;  // false: the nearest-neighbour step fills dest exactly
};

// The whole-number factors of integer scaling: of the pairs that fit
// outW x outH, the largest whose shape is within 5 % of the displayed one
// (5x6 for 320x200 at 4:3, then 4x5, 4 % too tall), else the closest in
// shape (the larger of equals).  With square pixels both are the same.
void IntegerFactors(int outW, int outH, int sourceW, int sourceH, ScaleOptions options, int* sx, int* sy);

// The layout of a source of sourceW x sourceH pixels in an output of
// outW x outH pixels.
Layout LayoutFor(int outW, int outH, int sourceW, int sourceH, ScaleOptions options);

// The window size (in window pixels) that shows a 320x200 source at the
// given whole multiple of its width: scale x 320 wide and, at 4:3, scale x
// 240 high (with integer scaling, the nearest whole multiple of 200).
void WindowSizeFor(int scale, ScaleOptions options, int* w, int* h);

// The first window for integer scaling on a desktop of desktopW x
// desktopH: the blocks IntegerFactors picks there, at most 5 wide, and
// the window just their size (1280x1000, 4x5, on 1920x1080).
void IntegerWindowSize(int desktopW, int desktopH, ScaleOptions options, int* w, int* h);

}  // namespace screen

#endif
