// The screen as the window shows it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "screen/screen_image.h"
#include "screen/text_font.h"

namespace {

using screen::Argb;
using screen::DacTable;
using screen::ScreenImage;

TEST(ScreenImage, DacComponentsWidenToEightBits)
{
    EXPECT_EQ(screen::WidenDacComponent(0), 0);
    EXPECT_EQ(screen::WidenDacComponent(63), 255);
    EXPECT_EQ(screen::WidenDacComponent(32), 130);
    EXPECT_EQ(screen::WidenDacComponent(1), 4);
    // The card keeps six bits of what is sent.
    EXPECT_EQ(screen::WidenDacComponent(64 + 63), 255);
}

TEST(ScreenImage, PictureUnderThePalette)
{
    std::vector<uint8_t> vram(65536, 0);
    vram[0] = 1;
    vram[319] = 2;
    vram[199 * 320] = 255;
    DacTable dac{};
    dac[3] = 63;                            // 1: red
    dac[6] = 16, dac[7] = 32, dac[8] = 48;  // 2
    dac[765] = dac[766] = dac[767] = 63;    // 255: white
    ScreenImage image;
    screen::RenderPicture(vram.data(), dac, image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.pixels[0], Argb(255, 0, 0));
    EXPECT_EQ(image.pixels[319], Argb(65, 130, 194));
    EXPECT_EQ(image.pixels[199 * 320], Argb(255, 255, 255));
    EXPECT_EQ(image.pixels[1], Argb(0, 0, 0));
}

// The text screen: colours through the attribute controller's default
// mapping into the EGA colours of the text-mode DAC.
TEST(ScreenImage, TextCellsInTheirColours)
{
    std::vector<uint8_t> text(32768, 0);
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        text[cell * 2] = ' ';
        text[cell * 2 + 1] = 0x07;
    }
    text[0] = 0xDB;  // a full block, yellow (14) on blue (1)
    text[1] = 0x1E;
    text[2] = ' ';  // a blank on brown (6): DAC entry 20
    text[3] = 0x60;
    DacTable dac{};
    auto set = [&dac](int index, uint8_t r, uint8_t g, uint8_t b) {
        dac[index * 3] = r, dac[index * 3 + 1] = g, dac[index * 3 + 2] = b;
    };
    set(1, 0, 0, 42);
    set(20, 42, 21, 0);
    set(62, 63, 63, 21);
    ScreenImage image;
    screen::RenderText(text.data(), dac, image);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(image.pixels[0], Argb(255, 255, 85));
    EXPECT_EQ(image.pixels[15 * 640 + 7], Argb(255, 255, 85));
    EXPECT_EQ(image.pixels[8], Argb(170, 85, 0));
    EXPECT_EQ(image.pixels[20 * 640 + 100], Argb(0, 0, 0));
}

TEST(ScreenImage, TextFontDrawsLetters)
{
    auto blank = screen::GlyphRows(' ');
    auto letter = screen::GlyphRows('A');
    int lit = 0;
    for (int row = 0; row < screen::GlyphHeight; ++row) {
        EXPECT_EQ(blank[row], 0);
        for (int bit = 0; bit < 8; ++bit) lit += (letter[row] >> bit) & 1;
    }
    EXPECT_GT(lit, 20);
    // Every printable character has a glyph of its own.
    for (int a = 33; a < 127; ++a) {
        for (int b = a + 1; b < 127; ++b) {
            EXPECT_NE(screen::GlyphRows(static_cast<uint8_t>(a)), screen::GlyphRows(static_cast<uint8_t>(b)))
                << static_cast<char>(a) << " and " << static_cast<char>(b);
        }
    }
}

// RenderScreen picks the drawing by the screen's mode, as both front ends did.
TEST(ScreenImage, TheScreenIsDrawnByItsMode)
{
    std::vector<uint8_t> memory(64000, 0x11);
    DacTable dac{};
    dac[3] = 63;           // 1: red
    dac[17 * 3 + 1] = 63;  // 17: green
    struct Case {
        uint8_t mode;
        bool text;
        size_t bytes;
        int width;
        uint32_t first;  // the top left pixel
    };
    for (const Case& c : {
             Case{0x13, false, 64000, 320, Argb(0, 255, 0)},  // the picture: byte 11h through the DAC
             Case{0x03, true, 4000, 640, Argb(255, 0, 0)},    // cells of attribute 11h: colour 1 on colour 1
             Case{0x12, false, 0, 320, Argb(0, 0, 0)},        // a mode the player never uses: blank
         }) {
        vpc::ScreenView view;
        view.mode = c.mode;
        view.text = c.text;
        view.memory = std::span<const uint8_t>(memory.data(), c.bytes);
        view.dac = std::span<const uint8_t>(dac.data(), dac.size());
        ScreenImage image;
        screen::RenderScreen(view, image);
        EXPECT_EQ(image.width, c.width) << "mode " << int(c.mode);
        EXPECT_EQ(image.pixels.at(0), c.first) << "mode " << int(c.mode);
    }
}

}  // namespace
