// Where the picture lands in the window.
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
    EXPECT_FALSE(layout.smooth);   // exactly 3x: nothing left to smooth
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
