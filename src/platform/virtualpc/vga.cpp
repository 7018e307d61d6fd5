// The VGA: the DAC's ports, the input status and video memory; see vga.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "vga.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "retrace.h"

namespace vpc {

// The DAC's ports and their handlers; a missing one reads FFh or ignores the
// write.  The status read (3DAh), which moves the clock over a retrace wait,
// is not in the table: it is answered first, by readInputStatus.
struct Vga::PortHandler {
    uint16_t port;
    uint8_t (Vga::*read)();
    void (Vga::*write)(uint8_t value);
};

const Vga::PortHandler* Vga::HandlerOf(uint16_t port)
{
    static constexpr PortHandler Ports[] = {
        {DacReadIndexPort, nullptr, &Vga::writeDacReadIndex},
        {DacWriteIndexPort, &Vga::readDacWriteIndex, &Vga::writeDacWriteIndex},
        {DacDataPort, &Vga::readDacData, &Vga::writeDacData},
    };
    for (const PortHandler& handler : Ports) {
        if (handler.port == port) return &handler;
    }
    return nullptr;
}

Vga::Vga(Clock& clock, IdleWatch& idle, Trace& trace, const ServiceCosts& costs, DisplayAdapter adapter)
    : clock_(clock), idle_(idle), trace_(trace), costs_(costs), adapter_(adapter), graphics_(GraphicsBytes, 0),
      text_(TextBytes, 0)
{}

uint8_t Vga::in(uint16_t port)
{
    // The status is polled: a poll may move the clock on before the read's
    // own cost (idle_watch.h).
    if (port == InputStatusPort) return readInputStatus();
    clock_.advance(costs_.portAccess);
    idle_.service();
    const PortHandler* handler = HandlerOf(port);
    return handler != nullptr && handler->read != nullptr ? (this->*handler->read)() : 0xFF;
}

void Vga::out(uint16_t port, uint8_t value)
{
    clock_.advance(costs_.portAccess);
    idle_.service();
    const PortHandler* handler = HandlerOf(port);
    if (handler != nullptr && handler->write != nullptr) (this->*handler->write)(value);
}

uint8_t Vga::readInputStatus()
{
    if (adapter_ == DisplayAdapter::Hercules) {
        // Nothing answers at 3DAh: the bus reads FFh, retrace or not, and a
        // poll of it is no wait the clock could skip.
        clock_.advance(costs_.portAccess);
        idle_.service();
        return 0xFF;
    }
    idle_.statusPoll();
    clock_.advance(costs_.portAccess);
    uint8_t value = InRetrace(clock_.now()) ? RetraceStatusBit | DisplayDisabledBit : 0x00;
    idle_.statusRead(static_cast<uint8_t>(value & RetraceStatusBit));
    return value;
}

uint8_t Vga::readDacWriteIndex() { return static_cast<uint8_t>(dacWriteIndex_); }

uint8_t Vga::readDacData()
{
    uint8_t value = dac_[dacReadIndex_ * 3 + dacReadPhase_];
    if (++dacReadPhase_ == 3) {
        dacReadPhase_ = 0;
        dacReadIndex_ = static_cast<uint16_t>((dacReadIndex_ + 1) % DacEntries);
    }
    return value;
}

void Vga::writeDacReadIndex(uint8_t value)
{
    dacReadIndex_ = value;
    dacReadPhase_ = 0;
}

void Vga::writeDacWriteIndex(uint8_t value)
{
    dacWriteIndex_ = value;
    dacWritePhase_ = 0;
    dacCapturing_ = value == 0;
    dacCapture_.clear();
}

void Vga::writeDacData(uint8_t value)
{
    dac_[dacWriteIndex_ * 3 + dacWritePhase_] = value;  // kept as sent
    if (dacCapturing_) {
        dacCapture_.push_back(value);
        if (dacCapture_.size() == dac_.size()) {
            if (trace_.active()) {
                Event event{EventKind::Dac};
                if (trace_.checksums()) event.dacCrc = Crc32(dacCapture_.data(), dacCapture_.size());
                trace_.emit(std::move(event));
            }
            dacCapturing_ = false;
        }
    }
    if (++dacWritePhase_ == 3) {
        dacWritePhase_ = 0;
        dacWriteIndex_ = static_cast<uint16_t>((dacWriteIndex_ + 1) % DacEntries);
        if (dacWriteIndex_ == 0) dacCapturing_ = false;
    }
}

uint8_t* Vga::memory(uint16_t segment)
{
    if (segment == GraphicsSegment) return graphics_.data();
    if (segment == TextSegment) return text_.data();
    Halt("no video memory at segment " + std::to_string(segment));
}

void Vga::setMode(uint8_t mode, const DacTable& palette)
{
    mode_ = mode;
    dac_ = palette;
    dacWriteIndex_ = dacReadIndex_ = 0;
    dacWritePhase_ = dacReadPhase_ = 0;
    dacCapturing_ = false;
}

void Vga::clearGraphics() { std::fill(graphics_.begin(), graphics_.end(), 0); }

ScreenView Vga::view(Micros at) const
{
    ScreenView view;
    view.at = at;
    view.mode = mode_;
    view.text = IsTextMode(mode_);
    if (mode_ == PictureMode) {
        view.memory = std::span<const uint8_t>(graphics_.data(), PictureBytes);
    } else if (view.text) {
        view.memory = std::span<const uint8_t>(text_.data(), TextScreenBytes);
    }
    view.dac = dac_;
    return view;
}

}  // namespace vpc
