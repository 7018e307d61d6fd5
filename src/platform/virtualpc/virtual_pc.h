// The virtual PC: a deterministic model of the parts of a 386-class PC with
// VGA that the player uses.  The platform services of platform.h act on the
// machine made current with MachineScope; every service advances the virtual
// clock by a cost (see docs/virtual-pc.md), and nothing reads wall time.
//
// One player runs in a process at a time: the platform services reach the
// machine through one current-machine pointer (MachineScope), and the player
// core keeps its state (catalogue, buffers, palettes, show clock) in
// module-level globals.  Several VirtualPc objects may exist, but only one
// may run a program, and a run leaves the core's state behind for the next.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_VIRTUAL_PC_H
#define LANTERNA_PLATFORM_VIRTUALPC_VIRTUAL_PC_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The parts of the machine, one file each (docs/virtual-pc.md, "Files").
#include "bios_data.h"
#include "clock.h"
#include "dos_files.h"
#include "dos_memory.h"
#include "events.h"
#include "frame_watch.h"
#include "idle_watch.h"
#include "keyboard.h"
#include "keys.h"
#include "machine_config.h"
#include "retrace.h"
#include "text_screen.h"
#include "trace.h"
#include "vga.h"

namespace vpc {

class VirtualPc {
public:
    explicit VirtualPc(MachineConfig config = {});
    ~VirtualPc();
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    const MachineConfig& config() const { return config_; }

    // ---- output sinks -------------------------------------------------------
    // Each sink is off while empty, as it is by default.
    // Lines the program writes on the text screen (and DOS standard output).
    std::function<void(const std::string& utf8)> onTextLine;
    // Every event of the run, in order of time (events.h).
    std::function<void(const Event&)> onEvent;
    // The same events as lines of the trace (EventJson): the --trace file.
    std::function<void(const std::string& json)> onTrace;
    // Whether the events given to onEvent carry the screen's checksums
    // (vramCrc, dacCrc of frame and DAC events); an onEvent that never looks
    // at them sets this false, and the machine spends no host time on them
    // then (a CRC of the whole picture at each change).  onTrace always has them.
    bool eventChecksums = true;
    // The screen at each retrace start at which it changed since the last
    // call: the video mode, the displayed video memory (the picture in mode
    // 13h, the cells in text modes) or the DAC; the first retrace start after
    // a mode set always counts.  Called while the clock moves over that
    // retrace start, before the pacer; view.at is the retrace start.
    // In mode 13h each call comes with a frame event, just before it.
    std::function<void(const ScreenView& view)> onFrame;
    // Warnings for the user (stderr).
    std::function<void(const std::string&)> onWarning;
    // Called at the end of every SpinDelay with its passes: tests watch a
    // picture being built between two waits.
    std::function<void(uint16_t passes)> onSpinDelay;
    // Called at every key test (int 16h AH=01h): tools follow a player's
    // waits by it.
    std::function<void()> onKeyTest;
    // The pacer is told of every move of the clock with the times before
    // and after it, after the frame watch (so after onFrame for the same
    // move).  The window and browser players follow wall time by it
    // (realtime::Pacer), sleeping while the virtual clock is ahead, and show
    // what onFrame told them of at the retrace starts the move passes; the
    // browser suspends the program in it.  Keys it schedules at now() are
    // seen by the program's next key test.  nullptr (the default) runs
    // unpaced; a new pacer replaces the one there was.
    void setPacer(ClockWatcher* pacer);

    // ---- clock ----------------------------------------------------------------
    Micros now() const { return clock_.now(); }
    // The part of now() that was the processor's own work (cpu_speed.h).
    Micros workTime() const { return clock_.workTime(); }
    double seconds() const { return static_cast<double>(clock_.now()) / 1e6; }
    void advance(Micros micros) { clock_.advance(micros); }
    // BIOS tick count (0040:006C) at the current time.
    uint32_t tickCount() const { return clock_.tickCount(); }
    // The time at which the tick count will have moved on ticks times from
    // its value now (now itself for 0).
    Micros tickTime(uint32_t ticks) const { return clock_.tickTime(ticks); }

    // ---- keyboard -----------------------------------------------------------
    void scheduleKey(KeyEvent key) { keyboard_.schedule(key, nullptr); }
    // The same, with onArrival called when the key enters the BIOS keyboard
    // buffer: at the program's first look at the keyboard (a key test or a
    // key read) at or after key.at.
    void scheduleKey(KeyEvent key, std::function<void()> onArrival);
    size_t keysWaiting() { return keyboard_.waiting(); }

    // ---- program run ------------------------------------------------------
    // Runs entry until it exits (through DosExit) and returns the exit code;
    // MachineHalt escapes from a halt (program_run.cpp).
    int runProgram(void (*entry)());
    std::optional<int> exitCode() const { return exitCode_; }
    // Stops the running program for ever, with the reason (LeaveProgram).
    [[noreturn]] void halt(std::string reason) { Halt(std::move(reason)); }

    // ---- state for tests and tools ------------------------------------------
    // The screen now (at = now()).
    ScreenView screen() const;
    uint8_t videoMode() const { return vga_.mode(); }
    const DacTable& dac() const { return vga_.dac(); }
    DacTable& dac() { return vga_.dac(); }
    uint8_t* graphicsMemory() { return vga_.graphics(); }
    uint8_t* textMemory() { return vga_.text(); }
    // Characters of row r of the text screen, trailing blanks removed.
    std::string screenRow(int row) const { return textScreen_.row(row); }
    uint8_t screenAttribute(int row, int column) const { return textScreen_.attribute(row, column); }
    int cursorRow() const { return textScreen_.cursorRow(); }
    int cursorColumn() const { return textScreen_.cursorColumn(); }
    uint8_t textAttribute() const { return textScreen_.textAttribute(); }
    uint8_t biosData(uint16_t offset) const { return biosData_.peek(offset); }
    const std::vector<PortAccess>& portLog() const { return portLog_; }
    size_t allocatedBytes() const { return memory_.allocatedBytes(); }
    size_t openFiles() const { return files_.openFiles(); }

    // ---- the services (called through platform.h) ---------------------------
    uint16_t dosOpen(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle);
    uint16_t dosSeek(uint16_t handle, uint32_t position);
    uint16_t dosRead(uint16_t handle, uint8_t* dest, uint16_t count, uint16_t* done);
    uint16_t dosClose(uint16_t handle);
    void dosGetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths);
    uint16_t dosAllocate(uint16_t bytes, uint8_t** block);
    void dosWriteStdout(const char* text, uint16_t length);
    [[noreturn]] void dosExit(uint8_t code);
    void biosSetVideoMode(uint8_t mode);
    uint8_t biosDisplayCombination();
    bool biosKeyWaiting();
    uint16_t biosReadKey();
    uint8_t biosDataRead(uint16_t offset);
    void biosDataWrite(uint16_t offset, uint8_t value);
    uint8_t portIn(uint16_t port);
    void portOut(uint16_t port, uint8_t value);
    uint8_t* videoMemory(uint16_t segment);
    void consoleStart();
    void consoleWriteLine(const char* text, uint16_t length);
    void consoleClear();
    void consoleSetTextColor(uint8_t color);
    void consoleDelay(uint16_t milliseconds);
    uint32_t randomSeedSource();
    void copyBlock(uint8_t* dest, const uint8_t* source, uint16_t count);
    void fillBlock(uint8_t* dest, uint16_t count, uint8_t value);
    void spinDelay(uint16_t passes);

    // Passes event to onEvent and onTrace, stamped with the time and tick
    // count now: for tools that add their own events to the run's (such as
    // the cycle stop's cycles-done).
    void emit(Event event);

private:
    friend class MachineScope;
    // What a mode set does, without its cost and its event (bios_video.cpp).
    void loadVideoMode(uint8_t mode, bool clear);

    // The parts, in the order they are built: each takes the parts it uses.
    MachineConfig config_;
    Clock clock_;
    IdleWatch idle_;
    Trace trace_;
    Keyboard keyboard_;
    DosMemory memory_;
    DosFiles files_;
    Vga vga_;
    TextScreen textScreen_;
    BiosData biosData_;
    FrameWatch frames_;
    ClockWatcher* pacer_ = nullptr;

    std::optional<int> exitCode_;
    std::vector<PortAccess> portLog_;
};

// Makes a machine current for the platform services for the scope's life.
class MachineScope {
public:
    explicit MachineScope(VirtualPc& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    VirtualPc* previous_;
};

VirtualPc& CurrentMachine();

}  // namespace vpc

#endif
