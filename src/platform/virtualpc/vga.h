// The VGA as the player programs it (docs/virtual-pc.md, "Video"):
//   3C7h   write: the DAC read index (its phase restarts at red); reads FFh
//   3C8h   write: the DAC write index (its phase restarts at red); read: it
//   3C9h   DAC data: the next red, green or blue of the entry at the read
//          (in) or write (out) index; after blue the index moves on,
//          wrapping after entry 255.  Values are kept as sent, unmasked.
//   3DAh   read: input status 1, bit 3 the vertical retrace (retrace.h),
//          bit 0 the display disabled
//   A000h  64 KiB of video memory: the 320x200 picture of mode 13h
//   B800h  32 KiB of colour text memory: 80x25 cells of character and
//          attribute in the text modes
// Other ports read FFh and ignore what is written.  A write of all 256 DAC
// entries that starts at index 0 is a dac event.  The BIOS sets the mode
// (bios_video.cpp); the card itself only shows it.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_VGA_H
#define LANTERNA_PLATFORM_VIRTUALPC_VGA_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clock.h"
#include "events.h"
#include "idle_watch.h"
#include "machine_config.h"
#include "platform/machine_facts.h"
#include "trace.h"

namespace vpc {

// The modes the BIOS sets up as text screens; the rest are graphics.  The
// modes, segments and sizes themselves: platform/machine_facts.h.
constexpr bool IsTextMode(uint8_t mode) { return mode <= ColourTextMode || mode == MonoTextMode; }

using DacTable = std::array<uint8_t, DacBytes>;

class Vga {
public:
    static constexpr size_t GraphicsBytes = 65536;
    static constexpr size_t TextBytes = 32768;

    Vga(Clock& clock, IdleWatch& idle, Trace& trace, const ServiceCosts& costs,
        DisplayAdapter adapter = DisplayAdapter::Vga);

    // Port bytes, each at the cost of a port access.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    // The memory at a segment (A000h, B800h); halts the program otherwise.
    uint8_t* memory(uint16_t segment);

    // A mode set: the mode shown from now, the DAC loaded with palette and
    // its indexes at entry 0, red, with no full write under way.
    void setMode(uint8_t mode, const DacTable& palette);
    void clearGraphics();

    uint8_t mode() const { return mode_; }
    // The screen as the monitor shows it, stamped at.
    ScreenView view(Micros at) const;
    const DacTable& dac() const { return dac_; }
    DacTable& dac() { return dac_; }
    uint8_t* graphics() { return graphics_.data(); }
    uint8_t* text() { return text_.data(); }
    const uint8_t* text() const { return text_.data(); }

private:
    struct PortHandler;
    static const PortHandler* HandlerOf(uint16_t port);
    uint8_t readInputStatus();
    uint8_t readDacWriteIndex();
    uint8_t readDacData();
    void writeDacReadIndex(uint8_t value);
    void writeDacWriteIndex(uint8_t value);
    void writeDacData(uint8_t value);

    Clock& clock_;
    IdleWatch& idle_;
    Trace& trace_;
    const ServiceCosts& costs_;
    DisplayAdapter adapter_;
    uint8_t mode_ = 3;
    std::vector<uint8_t> graphics_;  // segment A000h
    std::vector<uint8_t> text_;      // segment B800h
    DacTable dac_{};
    uint16_t dacWriteIndex_ = 0;
    uint8_t dacWritePhase_ = 0;  // 0 red, 1 green, 2 blue
    uint16_t dacReadIndex_ = 0;
    uint8_t dacReadPhase_ = 0;
    std::vector<uint8_t> dacCapture_;  // the bytes of a full write begun at index 0
    bool dacCapturing_ = false;
};

}  // namespace vpc

#endif
