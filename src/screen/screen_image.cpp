// What the VGA card would put on the monitor, as 32-bit pixels (mode 13h or the
// text screen); see screen_image.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/screen_image.h"

#include <algorithm>

#include "screen/text_font.h"

namespace screen {

namespace {

// The attribute controller's palette registers as the BIOS sets them for
// colour text: text colour c shows DAC entry TextDacIndex[c].
constexpr uint8_t TextDacIndex[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Only the buffer's size is settled here. Pixels kept from an earlier call hold their old colours,
// so each renderer must write all of them.
void Resize(ScreenImage& image, int width, int height)
{
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
}

}  // namespace

uint32_t DacColour(const DacTable& dac, int index)
{
    // The index wraps into 0..255, and an entry takes three bytes: index 20 reads bytes 60, 61 and
    // 62.
    const uint8_t* rgb = &dac[static_cast<size_t>(index & 0xFF) * 3];
    return Argb(WidenDacComponent(rgb[0]), WidenDacComponent(rgb[1]), WidenDacComponent(rgb[2]));
}

void RenderPicture(const uint8_t* videoMemory, const DacTable& dac, ScreenImage& image)
{
    Resize(image, PictureWidth, PictureHeight);
    // The table is converted once, so each pixel costs only a lookup.
    uint32_t colours[DacEntries];
    for (int i = 0; i < DacEntries; ++i) colours[i] = DacColour(dac, i);
    // The bound comes from the image, so videoMemory must hold at least width * height bytes.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = colours[videoMemory[i]];
}

void RenderText(const uint8_t* textMemory, const DacTable& dac, ScreenImage& image)
{
    Resize(image, TextColumns * GlyphWidth, TextRows * GlyphHeight);
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = DacColour(dac, TextDacIndex[i]);
    for (int row = 0; row < TextRows; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            const uint8_t* cell = textMemory + (row * TextColumns + column) * TextCellBytes;
            uint32_t foreground = colours[cell[1] & 0x0F];
            // Attribute 0x1F gives foreground 15, which is DAC entry 63, and background 1, which
            // is DAC entry 1.
            uint32_t background = colours[(cell[1] >> 4) & 0x07];
            auto glyph = GlyphRows(cell[0]);
            for (int y = 0; y < GlyphHeight; ++y) {
                uint32_t* out =
                    &image.pixels[static_cast<size_t>(row * GlyphHeight + y) * image.width + column * GlyphWidth];
                for (int x = 0; x < GlyphWidth; ++x) out[x] = (glyph[y] & (0x80 >> x)) ? foreground : background;
            }
        }
    }
}

void RenderBlank(ScreenImage& image)
{
    Resize(image, PictureWidth, PictureHeight);
    std::fill(image.pixels.begin(), image.pixels.end(), Argb(0, 0, 0));
}

void RenderScreen(const vpc::ScreenView& view, ScreenImage& image)
{
    // Zero-filled first, so entries that a short view.dac does not supply come out black; a longer
    // one is cut to the table's size.
    DacTable dac{};
    std::copy_n(view.dac.begin(), std::min(view.dac.size(), dac.size()), dac.begin());
    if (view.mode == PictureMode) {
        RenderPicture(view.memory.data(), dac, image);
    } else if (view.text) {
        RenderText(view.memory.data(), dac, image);
    } else {
        RenderBlank(image);
    }
}

}  // namespace screen
