// Where the picture lands in the window.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "screen/layout.h"

namespace {

using screen::Layout;
using screen::LayoutFor;
using screen::ScaleOptions;

TEST(Layout, FourToThreeFillsAFourToThreeWindow)
{
    Layout layout = LayoutFor(960, 720, 320, 200, {});
    EXPECT_EQ(layout.dest.x, 0);
    EXPECT_EQ(layout.dest.y, 0);
    EXPECT_EQ(layout.dest.w, 960);
    EXPECT_EQ(layout.dest.h, 720);
    // Whole-number enlargement to at least 960x720, then smooth.
    EXPECT_EQ(layout.prescaleX, 3);
    EXPECT_EQ(layout.prescaleY, 4);
    EXPECT_TRUE(layout.smooth);
}

TEST(Layout, TextScreenHasTheSameShape)
{
    Layout layout = LayoutFor(960, 720, 640, 400, {});
    EXPECT_EQ(layout.dest.w, 960);
    EXPECT_EQ(layout.dest.h, 720);
}

TEST(Layout, WideWindowGetsBarsAtTheSides)
{
    Layout layout = LayoutFor(1920, 1080, 320, 200, {});
    EXPECT_EQ(layout.dest.h, 1080);
    EXPECT_EQ(layout.dest.w, 1440);
    EXPECT_EQ(layout.dest.x, 240);
    EXPECT_EQ(layout.dest.y, 0);
}

TEST(Layout, SquarePixelsKeepSixteenToTen)
{
    Layout layout = LayoutFor(960, 720, 320, 200, ScaleOptions{false, true});
    EXPECT_EQ(layout.dest.w, 960);
    EXPECT_EQ(layout.dest.h, 600);
    EXPECT_EQ(layout.dest.y, 60);
    EXPECT_FALSE(layout.smooth);  // exactly 3x: nothing left to smooth
}

TEST(Layout, IntegerScalingAtFourToThree)
{
    Layout layout = LayoutFor(1600, 1200, 320, 200, ScaleOptions{true, false});
    EXPECT_EQ(layout.prescaleX, 5);
    EXPECT_EQ(layout.prescaleY, 6);
    EXPECT_EQ(layout.dest.w, 1600);
    EXPECT_EQ(layout.dest.h, 1200);
    EXPECT_FALSE(layout.smooth);

    // 1920x1080: 6x7 would be 1400 high; 5x6 1200; so 4x5, centred.
    layout = LayoutFor(1920, 1080, 320, 200, ScaleOptions{true, false});
    EXPECT_EQ(layout.prescaleX, 4);
    EXPECT_EQ(layout.prescaleY, 5);
    EXPECT_EQ(layout.dest.x, (1920 - 1280) / 2);
    EXPECT_EQ(layout.dest.y, (1080 - 1000) / 2);
}

// The blocks nearest 4:3 that fit: the largest within 5 % of the shape,
// else the closest (the larger of equals).
TEST(Layout, IntegerFactorsNearestFourToThree)
{
    struct Case {
        int outW, outH;
        int sx, sy;
    };
    const Case cases[] = {
        {1600, 1200, 5, 6},  // exact
        {1920, 1080, 4, 5},  // 4 % too tall; 5x6 is 1200 high
        {1280, 1000, 4, 5},
        {1279, 1000, 3, 4},  // nothing within 5 %: 3x4 (11 % too tall) beats 3x3 and 2x2 (17 % too flat)
        {960, 800, 3, 4},
        {960, 720, 3, 3},     // 3x4 would be 800 high: 3x3 and 2x2 are equally off, 3x3 larger
        {2880, 2200, 9, 11},  // 2 %, larger than 5x6
        {3840, 2160, 8, 10},  // 4 %
        {320, 200, 1, 1},
        {100, 50, 1, 1},  // never below one pixel a pixel
    };
    for (const Case& c : cases) {
        int sx = 0, sy = 0;
        screen::IntegerFactors(c.outW, c.outH, 320, 200, ScaleOptions{true, false}, &sx, &sy);
        EXPECT_EQ(sx, c.sx) << c.outW << "x" << c.outH;
        EXPECT_EQ(sy, c.sy) << c.outW << "x" << c.outH;
    }
    // With square pixels, equal factors, as large as fit.
    int sx = 0, sy = 0;
    screen::IntegerFactors(1920, 1080, 320, 200, ScaleOptions{true, true}, &sx, &sy);
    EXPECT_EQ(sx, 5);
    EXPECT_EQ(sy, 5);
}

TEST(Layout, IntegerFirstWindowFitsTheDesktop)
{
    struct Case {
        int desktopW, desktopH;
        int w, h;
    };
    for (Case c : {Case{1920, 1080, 1280, 1000}, Case{1920, 1200, 1600, 1200}, Case{3840, 2160, 1600, 1200},
                   Case{1366, 768, 960, 600}, Case{1024, 768, 960, 600}}) {
        int w = 0, h = 0;
        screen::IntegerWindowSize(c.desktopW, c.desktopH, ScaleOptions{true, false}, &w, &h);
        EXPECT_EQ(w, c.w) << c.desktopW << "x" << c.desktopH;
        EXPECT_EQ(h, c.h) << c.desktopW << "x" << c.desktopH;
    }
}

TEST(Layout, IntegerSquarePixels)
{
    Layout layout = LayoutFor(1600, 1200, 320, 200, ScaleOptions{true, true});
    EXPECT_EQ(layout.prescaleX, 5);
    EXPECT_EQ(layout.prescaleY, 5);
    EXPECT_EQ(layout.dest.h, 1000);
    EXPECT_EQ(layout.dest.y, 100);
}

TEST(Layout, WindowSmallerThanThePicture)
{
    Layout layout = LayoutFor(200, 150, 320, 200, {});
    EXPECT_EQ(layout.dest.w, 200);
    EXPECT_EQ(layout.dest.h, 150);
    EXPECT_EQ(layout.prescaleX, 1);
    EXPECT_TRUE(layout.smooth);
    // Integer scaling never goes below one pixel a pixel.
    layout = LayoutFor(200, 150, 320, 200, ScaleOptions{true, false});
    EXPECT_EQ(layout.prescaleX, 1);
    EXPECT_EQ(layout.prescaleY, 1);
}

TEST(Layout, FirstWindowSizes)
{
    int w = 0, h = 0;
    screen::WindowSizeFor(3, {}, &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    screen::WindowSizeFor(5, ScaleOptions{true, false}, &w, &h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1200);
    screen::WindowSizeFor(2, ScaleOptions{false, true}, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
}

}  // namespace
