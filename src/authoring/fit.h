// Fitting a picture into the 320x200 frame as it will look on the screen.
//
// Mode 13h shows its 320x200 pixels on a 4:3 screen, so each pixel is 1.2
// times as tall as it is wide: the frame stands for a 320x240 area of
// square pixels.  A picture (square pixels) is scaled into that area and
// each of its rows squeezed by 1.2:
//   letterbox  the whole picture, as large as fits, centred on the background
//   fill       the area covered, the picture's overflow cut off evenly
//   stretch    the whole picture onto the whole frame, whatever its shape
// A picture of exactly 320x200 is taken as made for the screen already and
// used pixel for pixel in every mode.
//
// Resampling is stb_image_resize's, in linear light (sRGB decoded), with
// its Catmull-Rom filter both ways: sharper than Mitchell when shrinking
// large photos, which matters at 320 pixels across.
// Transparent pixels are blended onto the background first.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_FIT_H
#define LANTERNA_AUTHORING_FIT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "authoring/picture.h"
#include "authoring/show_script.h"

namespace authoring {

inline constexpr double PixelAspect = 1.2;  // height / width of a mode 13h pixel on a 4:3 screen

struct FitGeometry {
    // The part of the picture that is shown, in its pixel coordinates.
    double sourceLeft = 0, sourceTop = 0, sourceRight = 0, sourceBottom = 0;
    // Where it goes in the frame.
    int x = 0, y = 0, width = 0, height = 0;
};

FitGeometry ComputeFit(int width, int height, FitMode mode);

// How many times a picture of this size is enlarged to fit the frame (as
// square pixels in the 320x240 area; the larger factor of the two
// directions): below 1 it is made smaller, 1 for a picture used pixel for
// pixel.
double FitEnlargement(int width, int height, FitMode mode);

// Whether a picture of this size is used pixel for pixel.
bool IsNativeSize(int width, int height);

// How many times the pixels the fit samples a picture is decoded at, at the
// least, each way, when it can be decoded at a reduced scale (LeastSize).
inline constexpr int DecodeOversampling = 2;

// The least size (width, height) a picture of this size is decoded at to be
// fitted: DecodeOversampling times the picture's pixels the fit puts into
// the frame's pixels each way (the frame's 320 or 200 for the part shown),
// at most its full size, and its full size when it is used pixel for pixel.
std::pair<int, int> LeastSizeForFit(int width, int height, FitMode mode);

// The frame: 320 x 200 x RGB.  The second form works in the picture's own
// pixels (no copy of a large picture is made) and leaves it empty.  A
// picture decoded at a reduced scale is fitted as its full size is: the
// same part of it goes to the same place in the frame.
std::vector<uint8_t> FitToFrame(const Picture& picture, FitMode mode, Rgb8 background);
std::vector<uint8_t> FitToFrame(Picture&& picture, FitMode mode, Rgb8 background);

}  // namespace authoring

#endif
