// Test support for the display: a virtual PC made current for each test,
// Frames fenced by a page the process may not touch, a recorder of the
// pixels that appear between two waits, and the DAC contents at each full
// write.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_DISPLAY_DISPLAY_FIXTURE_H
#define LANTERNA_TESTS_DISPLAY_DISPLAY_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/virtualpc/virtual_pc.h"

namespace displaytest {

using Palette = std::array<uint8_t, PaletteSize>;

inline vpc::MachineConfig QuietConfig()
{
    vpc::MachineConfig config;
    config.maxSeconds = 0;  // no key is ever pressed for us
    config.seed = 1;
    config.logPorts = true;
    return config;
}

// A machine for each test, current for the test's life, with the display's
// module state put back to how a fresh player has it.
class DisplayTest : public ::testing::Test {
protected:
    explicit DisplayTest(vpc::MachineConfig config = QuietConfig()) : machine(config), scope(machine)
    {
        DisplayType = 0;
        ScreenPointer = FarBuffer{nullptr};
        std::memset(PaletteMirror, 0, sizeof PaletteMirror);
        std::memset(StartupPalette, 0, sizeof StartupPalette);
    }

    size_t PortAccesses() const { return machine.portLog().size(); }

    vpc::VirtualPc machine;
    vpc::MachineScope scope;
};

// size bytes that end where a page the process may not touch begins: a
// read or write one byte beyond the block stops the test with a fault.
class FencedBlock {
public:
    explicit FencedBlock(size_t size) : size_(size)
    {
        size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_t body = (size + page - 1) / page * page;
        mapped_ = body + page;
        void* base = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<uint8_t*>(base);
        ::mprotect(base_ + body, page, PROT_NONE);
        data_ = base_ + body - size;
    }
    ~FencedBlock() { ::munmap(base_, mapped_); }
    FencedBlock(const FencedBlock&) = delete;
    FencedBlock& operator=(const FencedBlock&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    FarBuffer buffer() { return FarBuffer{data_}; }
    std::vector<uint8_t> bytes() const { return {data_, data_ + size_}; }

private:
    size_t size_;
    size_t mapped_;
    uint8_t* base_;
    uint8_t* data_;
};

// A Frame whose every pixel differs from those of a blank one (0).
inline void FillPattern(FencedBlock& frame)
{
    for (size_t i = 0; i < frame.size(); ++i) frame.data()[i] = static_cast<uint8_t>(1 + i % 251);
}

// What one step of an effect brought onto the Frame: the offsets that
// changed before a wait (in ascending order) and the wait's passes.
struct Step {
    uint16_t passes;
    std::vector<uint16_t> offsets;
};

// Watches a Frame through every SpinDelay of the machine.
class FrameRecorder {
public:
    FrameRecorder(vpc::VirtualPc& machine, const uint8_t* frame)
        : machine_(machine), frame_(frame), shadow_(frame, frame + FrameSize)
    {
        machine_.onSpinDelay = [this](uint16_t passes) { steps_.push_back(Step{passes, TakeChanges()}); };
    }
    ~FrameRecorder() { machine_.onSpinDelay = nullptr; }
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    const std::vector<Step>& steps() const { return steps_; }
    // Offsets changed since the last wait.
    std::vector<uint16_t> TakeChanges()
    {
        std::vector<uint16_t> changed;
        if (std::memcmp(shadow_.data(), frame_, FrameSize) == 0) return changed;
        constexpr size_t Chunk = 64;
        for (size_t start = 0; start < FrameSize; start += Chunk) {
            size_t length = std::min(Chunk, FrameSize - start);
            if (std::memcmp(shadow_.data() + start, frame_ + start, length) == 0) continue;
            for (size_t i = start; i < start + length; ++i) {
                if (shadow_[i] != frame_[i]) {
                    changed.push_back(static_cast<uint16_t>(i));
                    shadow_[i] = frame_[i];
                }
            }
        }
        return changed;
    }

private:
    vpc::VirtualPc& machine_;
    const uint8_t* frame_;
    std::vector<uint8_t> shadow_;
    std::vector<Step> steps_;
};

// The DAC as each full write from index 0 left it.
class DacHistory {
public:
    explicit DacHistory(vpc::VirtualPc& machine) : machine_(machine)
    {
        machine_.onEvent = [this](const vpc::Event& event) {
            if (event.kind != vpc::EventKind::Dac) return;
            writes_.push_back(machine_.dac());
            if (onWrite) onWrite(writes_.size() - 1);
        };
    }
    ~DacHistory() { machine_.onEvent = nullptr; }
    DacHistory(const DacHistory&) = delete;
    DacHistory& operator=(const DacHistory&) = delete;

    const std::vector<Palette>& writes() const { return writes_; }
    // Called with the number of each write (from 0) as it completes.
    std::function<void(size_t)> onWrite;

private:
    vpc::VirtualPc& machine_;
    std::vector<Palette> writes_;
};

inline Palette ToPalette(const uint8_t* bytes)
{
    Palette palette;
    std::copy(bytes, bytes + PaletteSize, palette.begin());
    return palette;
}

// Frame n of the 70 Hz display begins at n * 1e6 / 70 microseconds and its
// retrace lasts 64 microseconds.
inline vpc::Micros FrameStart(uint64_t frame) { return frame * 1000000ull / vpc::RetraceHz; }
inline uint64_t FrameAt(vpc::Micros at) { return at * vpc::RetraceHz / 1000000ull; }
inline bool InRetrace(vpc::Micros at) { return at - FrameStart(FrameAt(at)) < 64; }

}  // namespace displaytest

#endif
