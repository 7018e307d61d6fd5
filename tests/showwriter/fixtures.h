// Small pictures and shows for the writer's tests.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_SHOWWRITER_FIXTURES_H
#define LANTERNA_TESTS_SHOWWRITER_FIXTURES_H

#include <cstdint>
#include <utility>
#include <vector>

#include "showfile/show_layout.h"
#include "showwriter/show_builder.h"

namespace fixtures {

// A frame made of runs (length, colour) in frame order; the runs must add
// up to 64000 pixels.
inline std::vector<uint8_t> FrameOfRuns(const std::vector<std::pair<size_t, uint8_t>>& runs)
{
    std::vector<uint8_t> frame;
    for (auto [length, colour] : runs) frame.insert(frame.end(), length, colour);
    return frame;
}

// A frame in which every pixel differs from the one before it.
inline std::vector<uint8_t> StripedFrame()
{
    std::vector<uint8_t> frame(FrameSize);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i % 7);
    return frame;
}

// A grey ramp: entry i is (i/4, i/4, i/4).
inline showwriter::Palette GreyPalette()
{
    showwriter::Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i / 3 / 4);
    return palette;
}

inline showwriter::Slide SolidSlide(const char* name, uint8_t colour)
{
    showwriter::Slide slide;
    slide.name = name;
    slide.title = "Solid";
    slide.pixels.assign(FrameSize, colour);
    slide.palette = GreyPalette();
    slide.durationSeconds = 2;
    return slide;
}

}  // namespace fixtures

#endif
