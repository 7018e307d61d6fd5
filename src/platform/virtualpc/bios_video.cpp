// The video BIOS.  int 10h AH=00h, the mode set: the mode's default palette
// into the DAC, the text screen or the picture cleared (unless bit 7 of the
// mode is set), the mode noted at 0040:0049h, a mode event
// (docs/virtual-pc.md, "Video").  The VGA is reset through its own
// operation; this file only says what a mode set puts where.  int 10h
// AX=1A00h, the display combination code, as the configured adapter's BIOS
// answers it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_pc.h"

#include "platform/platform.h"

namespace vpc {

namespace {

constexpr uint8_t BlankAttribute = 0x07;  // light grey on black

// The 64 colours of the EGA palette the VGA BIOS loads for text modes:
// each component is 2/3 * primary bit + 1/3 * secondary bit, in 6 bits.
void EgaColour(int index, uint8_t* rgb)
{
    int primary[3] = {(index >> 2) & 1, (index >> 1) & 1, index & 1};
    int secondary[3] = {(index >> 5) & 1, (index >> 4) & 1, (index >> 3) & 1};
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(primary[i] * 42 + secondary[i] * 21);
}

// The 16 CGA colours (text colours 0..15).
void CgaColour(int index, uint8_t* rgb)
{
    int intensity = (index & 8) ? 21 : 0;
    rgb[0] = static_cast<uint8_t>(((index >> 2) & 1) * 42 + intensity);
    rgb[1] = static_cast<uint8_t>(((index >> 1) & 1) * 42 + intensity);
    rgb[2] = static_cast<uint8_t>((index & 1) * 42 + intensity);
    if (index == 6) rgb[1] = 21;  // brown
}

// What the BIOS loads into the DAC for a mode: for mode 13h the 16 CGA
// colours and 16 greys, the rest black; otherwise the 64 EGA colours.
DacTable DefaultPalette(uint8_t mode)
{
    DacTable dac{};
    if (mode == PictureMode) {
        for (int i = 0; i < 16; ++i) CgaColour(i, &dac[i * 3]);
        for (int i = 0; i < 16; ++i) {
            uint8_t grey = static_cast<uint8_t>(i * DacLevelMax / 15);
            dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = grey;
        }
    } else {
        for (int i = 0; i < 64; ++i) EgaColour(i, &dac[i * 3]);
    }
    return dac;
}

}  // namespace

void VirtualPc::biosSetVideoMode(uint8_t mode)
{
    clock_.advance(config_.costs.modeSet);
    idle_.service();
    auto number = static_cast<uint8_t>(mode & ModeNumberBits);
    loadVideoMode(number, (mode & KeepMemoryBit) == 0);
    Event event{EventKind::Mode};
    event.mode = number;
    emit(std::move(event));
}

uint8_t VirtualPc::biosDisplayCombination()
{
    clock_.advance(config_.costs.displayQuery);
    idle_.service();
    // A colour VGA; the other adapters' BIOSes do not know the function.
    return config_.display == DisplayAdapter::Vga ? DisplayCodeVgaColour : DisplayCodeNone;
}

void VirtualPc::loadVideoMode(uint8_t mode, bool clear)
{
    biosData_.setVideoMode(mode);
    if (IsTextMode(mode)) {
        if (clear) textScreen_.blank(BlankAttribute);
        textScreen_.home();
    } else if (clear) {
        vga_.clearGraphics();
    }
    vga_.setMode(mode, DefaultPalette(mode));
    // The first retrace start after a mode set always counts as a change.
    frames_.forget();
}

}  // namespace vpc
