// The machine as a composition of its parts (see virtual_pc.h and, for the
// parts, docs/virtual-pc.md, "Files"): it builds them in order, hands each
// service to the part that models it, and holds the services that span
// parts (the console start, the program's end) and the processor's own
// (delay loop, block copy and fill).
// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_pc.h"

#include <cstring>
#include <utility>

namespace vpc {

namespace {

VirtualPc* Current = nullptr;

}  // namespace

VirtualPc::VirtualPc(MachineConfig config)
    : config_(std::move(config)),
      clock_(config_.startTimeCentis, config_.hardLimitSeconds, config_.speed, config_.spinNanos), idle_(clock_),
      trace_(clock_, onEvent, onTrace, eventChecksums), keyboard_(clock_, idle_, trace_, config_.costs, onKeyTest),
      memory_(clock_, idle_, config_.costs, config_.memoryKiB), files_(clock_, idle_, trace_, keyboard_, config_),
      vga_(clock_, idle_, trace_, config_.costs, config_.display),
      textScreen_(vga_.text(), clock_, idle_, trace_, config_.costs, onTextLine),
      biosData_(clock_, idle_, trace_, config_.costs), frames_(vga_, clock_, idle_, trace_, onFrame)
{
    // The frame watch comes first at every move of the clock, the pacer after it.
    clock_.watch(&frames_);
    // The machine as DOS leaves it: 80x25 colour text, a blank screen in
    // light grey on black, the text-mode colours in the DAC.
    loadVideoMode(ColourTextMode, true);
    // The configuration's time limit (--max-seconds): a space then, with a
    // warning when it enters the keyboard buffer.
    if (config_.maxSeconds > 0) {
        long long seconds = static_cast<long long>(config_.maxSeconds);
        scheduleKey(KeyEvent{static_cast<Micros>(config_.maxSeconds * 1e6), KeySpace}, [this, seconds] {
            if (onWarning) onWarning("no key after " + std::to_string(seconds) + " s of virtual time: pressing space");
        });
    }
}

VirtualPc::~VirtualPc() = default;

void VirtualPc::setPacer(ClockWatcher* pacer)
{
    if (pacer_ != nullptr) clock_.unwatch(pacer_);
    pacer_ = pacer;
    if (pacer_ != nullptr) clock_.watch(pacer_);
}

void VirtualPc::scheduleKey(KeyEvent key, std::function<void()> onArrival)
{
    keyboard_.schedule(key, std::move(onArrival));
}

ScreenView VirtualPc::screen() const { return vga_.view(clock_.now()); }

void VirtualPc::emit(Event event) { trace_.emit(std::move(event)); }

// ---- DOS -------------------------------------------------------------------

uint16_t VirtualPc::dosOpen(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle)
{
    return files_.open(name, length, accessMode, handle);
}

uint16_t VirtualPc::dosSeek(uint16_t handle, uint32_t position) { return files_.seek(handle, position); }

uint16_t VirtualPc::dosRead(uint16_t handle, uint8_t* dest, uint16_t count, uint16_t* done)
{
    return files_.read(handle, dest, count, done);
}

uint16_t VirtualPc::dosClose(uint16_t handle) { return files_.close(handle); }

void VirtualPc::dosGetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths)
{
    clock_.advance(config_.costs.getTime);
    idle_.service();
    TimeOfDay time = clock_.timeOfDay();
    *hours = time.hours;
    *minutes = time.minutes;
    *seconds = time.seconds;
    *hundredths = time.hundredths;
}

uint16_t VirtualPc::dosAllocate(uint16_t bytes, uint8_t** block) { return memory_.allocate(bytes, block); }

void VirtualPc::dosWriteStdout(const char* text, uint16_t length) { textScreen_.writeStdout(text, length); }

void VirtualPc::dosExit(uint8_t code)
{
    textScreen_.endPendingLine();
    Event event{EventKind::Exit};
    event.code = code;
    emit(std::move(event));
    exitCode_ = code;
    LeaveProgram(ProgramEnd{code, false, {}});
}

uint32_t VirtualPc::randomSeedSource()
{
    if (config_.seed) return *config_.seed;
    uint8_t h, m, s, c;
    dosGetTime(&h, &m, &s, &c);
    return static_cast<uint32_t>(h) << 24 | static_cast<uint32_t>(m) << 16 | static_cast<uint32_t>(s) << 8 | c;
}

// ---- BIOS and VGA ------------------------------------------------------------
// (The mode set is bios_video.cpp.)

bool VirtualPc::biosKeyWaiting() { return keyboard_.test(); }
uint16_t VirtualPc::biosReadKey() { return keyboard_.read(); }
uint8_t VirtualPc::biosDataRead(uint16_t offset) { return biosData_.read(offset); }
void VirtualPc::biosDataWrite(uint16_t offset, uint8_t value) { biosData_.write(offset, value); }

// The port bus: the VGA's are the only ports the player uses.
uint8_t VirtualPc::portIn(uint16_t port)
{
    uint8_t value = vga_.in(port);
    if (config_.logPorts) portLog_.push_back(PortAccess{clock_.now(), port, value, false});
    return value;
}

void VirtualPc::portOut(uint16_t port, uint8_t value)
{
    vga_.out(port, value);
    if (config_.logPorts) portLog_.push_back(PortAccess{clock_.now(), port, value, true});
}

uint8_t* VirtualPc::videoMemory(uint16_t segment) { return vga_.memory(segment); }

// ---- Console -------------------------------------------------------------------

void VirtualPc::consoleStart()
{
    idle_.service();
    if (!IsTextMode(vga_.mode())) biosSetVideoMode(ColourTextMode);
    textScreen_.takeAttributeUnderCursor();
}

void VirtualPc::consoleWriteLine(const char* text, uint16_t length) { textScreen_.writeLine(text, length); }
void VirtualPc::consoleClear() { textScreen_.clear(); }
void VirtualPc::consoleSetTextColor(uint8_t color) { textScreen_.setTextColor(color); }

void VirtualPc::consoleDelay(uint16_t milliseconds)
{
    idle_.service();
    clock_.advance(static_cast<Micros>(milliseconds) * 1000);
}

// ---- the processor: delay loop, blocks ----------------------------------------

void VirtualPc::spinDelay(uint16_t passes)
{
    idle_.service();
    clock_.work().addSpinDelay(passes);
    clock_.advance(0);
    if (onSpinDelay) onSpinDelay(passes);
}

void VirtualPc::copyBlock(uint8_t* dest, const uint8_t* source, uint16_t count)
{
    clock_.work().add(work::CopyCall);
    clock_.work().add(work::CopyByte, count);
    clock_.advance(0);
    idle_.service();
    std::memmove(dest, source, count);
}

void VirtualPc::fillBlock(uint8_t* dest, uint16_t count, uint8_t value)
{
    clock_.work().add(work::FillCall);
    clock_.work().add(work::FillByte, count);
    clock_.advance(0);
    idle_.service();
    std::memset(dest, value, count);
}

// ---- the current machine ---------------------------------------------------------

MachineScope::MachineScope(VirtualPc& machine) : previous_(Current)
{
    Current = &machine;
    // Byte accesses made while no machine was current are no work of its.
    machine.clock_.forgetAccesses();
}
MachineScope::~MachineScope() { Current = previous_; }

VirtualPc& CurrentMachine()
{
    if (Current == nullptr) Halt("no virtual PC is running");
    return *Current;
}

}  // namespace vpc
