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
#ifndef LANTERNA_PLATFORM_VIRTUALPC_VIRTUAL_PC_H
#define LANTERNA_PLATFORM_VIRTUALPC_VIRTUAL_PC_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_speed.h"
#include "events.h"

namespace vpc {

constexpr uint32_t TicksPerDay = 0x1800B0;          // the BIOS count wraps here
constexpr uint64_t PitHz = 1193182;                 // the tick is PitHz / 65536
constexpr uint32_t RetraceHz = 70;

// Frame n of the 70 Hz display starts at n * 1e6 / 70 microseconds; its
// vertical retrace is its first 64 microseconds (two of 449 lines).
constexpr Micros RetraceStart(uint64_t frame) { return frame * 1000000ull / RetraceHz; }
constexpr uint64_t RetraceFrameAt(Micros at) { return at * RetraceHz / 1000000ull; }
constexpr Micros RetraceLength = 64;

// BIOS key codes (scan code << 8 | character) of the keys the tools press
// and name; an extended key has character 0.  Ctrl-Break is stored as 0000h.
constexpr uint16_t KeyCtrlBreak = 0x0000;
constexpr uint16_t KeyEsc = 0x011B;
constexpr uint16_t KeyBackspace = 0x0E08;
constexpr uint16_t KeyTab = 0x0F09;
constexpr uint16_t KeyEnter = 0x1C0D;
constexpr uint16_t KeySpace = 0x3920;
constexpr uint16_t KeyF1 = 0x3B00;       // F1..F10: scan codes 3Bh..44h
constexpr uint16_t KeyHome = 0x4700;
constexpr uint16_t KeyUp = 0x4800;
constexpr uint16_t KeyPageUp = 0x4900;
constexpr uint16_t KeyLeft = 0x4B00;
constexpr uint16_t KeyRight = 0x4D00;
constexpr uint16_t KeyEnd = 0x4F00;
constexpr uint16_t KeyDown = 0x5000;
constexpr uint16_t KeyPageDown = 0x5100;
constexpr uint16_t KeyInsert = 0x5200;
constexpr uint16_t KeyDelete = 0x5300;
// Function key n (1..10).
constexpr uint16_t FunctionKey(int n) { return static_cast<uint16_t>(KeyF1 + ((n - 1) << 8)); }

// Costs of the services, in microseconds, as on a 33 MHz 386 with a hard
// disk and an ISA VGA card.
struct ServiceCosts {
    Micros portAccess = 1;
    Micros biosDataAccess = 1;
    Micros keyTest = 20;
    Micros keyRead = 30;
    Micros modeSet = 30000;
    Micros fileOpen = 12000;
    Micros fileSeek = 500;
    Micros fileReadBase = 2000;
    double fileReadPerByte = 2.0;          // about 500 KB/s
    Micros fileClose = 2000;
    Micros getTime = 50;
    Micros allocate = 100;
    Micros consoleLine = 200;
    Micros consoleChar = 20;
    Micros consoleClear = 1000;
};

struct KeyEvent {
    Micros at = 0;
    uint16_t code = 0;     // scan code << 8 | character; 0 is Ctrl-Break
    bool timeout = false;  // pressed by the --max-seconds limit
};

struct MachineConfig {
    // The directory that DOS sees as the current directory.
    std::filesystem::path currentDirectory = ".";
    // A host file that DOS finds in the current directory under a name of
    // its own (an 8.3 name, any case), whatever the host file is called and
    // wherever it lies: how a show file runs under the name its player opens.
    struct MappedFile {
        std::string dosName;
        std::filesystem::path hostPath;
    };
    std::optional<MappedFile> mappedFile;
    // Time of day at the start, in hundredths of a second after midnight.
    uint32_t startTimeCentis = 8u * 3600u * 100u;  // 08:00:00.00
    // Conventional memory of the machine in KiB; the DOS share and the
    // player's own program block are taken from it before any allocation.
    uint32_t memoryKiB = 640;
    // Fixed seed for the runtime's random generator instead of the time.
    std::optional<uint32_t> seed;
    // Virtual seconds after which a space is pressed (0 = never).
    double maxSeconds = 600;
    // Virtual seconds after which the run is stopped as hung (0 = never).
    double hardLimitSeconds = 0;
    ServiceCosts costs;
    // The pace of the player's own work between services (cpu_speed.h):
    // its byte accesses, SpinDelay, block copies and fills.
    CpuSpeed speed;
    // Length of one pass of SpinDelay in nanoseconds instead of the speed's
    // (0: the speed's own).
    uint32_t spinNanos = 0;
    // Record every port access (for tests).
    bool logPorts = false;
};

// Memory that DOS and the loaded program hold before the player allocates.
constexpr uint32_t DosShareKiB = 48;
constexpr uint32_t ProgramBlockKiB = 64;

struct PortAccess {
    Micros at;
    uint16_t port;
    uint8_t value;
    bool write;
};

// How a program left the machine: through DosExit with its code, or halted
// by the machine itself (a program waiting for ever, a time limit).
struct ProgramEnd {
    int exitCode = 0;
    bool halted = false;
    std::string reason;   // why the machine halted it
};

// Takes control back from a program that has ended to whoever started it.
// The player core has no way back from DosExit, and a halt stops the program
// where it stands, so the machine hands both here; it never returns.  One
// implementation per host: program_run.cpp unwinds with C++ exceptions (and
// holds runProgram, which catches them); the browser leaves through the
// page's own exit, so its build needs no exceptions.
[[noreturn]] void LeaveProgram(const ProgramEnd& end);

// What program_run.cpp's LeaveProgram throws.
struct MachineHalt : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ProgramExit {
    int code;
};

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
    // The pacer is called after every move of the clock with the times
    // before and after it.  The window and browser players follow wall time
    // by it, sleeping while the virtual clock is ahead, and show what onFrame
    // told them of at the retrace starts the move passes.  Keys it schedules
    // at now() are seen by the program's next key test.  A plain function
    // pointer, so that the browser build knows the one indirect call that
    // may suspend the program.  nullptr (the default) runs unpaced.
    using Pacer = void (*)(void* context, Micros from, Micros to);
    void setPacer(Pacer pace, void* context)
    {
        pace_ = pace;
        paceContext_ = context;
    }

    // ---- clock ----------------------------------------------------------------
    Micros now() const { return now_; }
    // The part of now() that was the processor's own work (cpu_speed.h).
    Micros workTime() const { return workTime_; }
    double seconds() const { return static_cast<double>(now_) / 1e6; }
    void advance(Micros micros);
    // BIOS tick count (0040:006C) at the current time.
    uint32_t tickCount() const;
    // The time at which the tick count will have moved on ticks times from
    // its value now (now itself for 0).
    Micros tickTime(uint32_t ticks) const;

    // ---- keyboard -----------------------------------------------------------
    void scheduleKey(KeyEvent key);
    // The same, with onArrival called when the key enters the BIOS keyboard
    // buffer: at the program's first look at the keyboard (a key test or a
    // key read) at or after key.at.
    void scheduleKey(KeyEvent key, std::function<void()> onArrival);
    size_t keysWaiting();

    // ---- program run ------------------------------------------------------
    // Runs entry until it exits (through DosExit) and returns the exit code;
    // MachineHalt escapes from a halt (program_run.cpp).
    int runProgram(void (*entry)());
    std::optional<int> exitCode() const { return exitCode_; }
    // Stops the running program for ever, with the reason (LeaveProgram).
    [[noreturn]] void halt(std::string reason);

    // ---- state for tests and tools ------------------------------------------
    // The screen now (at = now()).
    ScreenView screen() const;
    uint8_t videoMode() const { return videoMode_; }
    const std::array<uint8_t, 768>& dac() const { return dac_; }
    std::array<uint8_t, 768>& dac() { return dac_; }
    uint8_t* graphicsMemory() { return graphics_.data(); }
    uint8_t* textMemory() { return text_.data(); }
    // Characters of row r of the text screen, trailing blanks removed.
    std::string screenRow(int row) const;
    uint8_t screenAttribute(int row, int column) const;
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    uint8_t textAttribute() const { return textAttribute_; }
    uint8_t biosData(uint16_t offset) const { return bda_[offset & 0xFF]; }
    const std::vector<PortAccess>& portLog() const { return portLog_; }
    size_t allocatedBytes() const { return allocatedBytes_; }
    size_t openFiles() const;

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
    struct OpenFile;
    uint16_t readConsole(OpenFile& file, uint8_t* dest, uint16_t count);

    void dispatch(const Event& event);
    void emitFileEvent(EventKind kind, uint16_t handle, std::string name = {});
    uint32_t tickCountAt(Micros at) const;
    void deliverDueKeys();
    void noteService();
    void skipIdlePasses();
    void checkRetrace(Micros from, Micros to);
    bool inRetrace(Micros at) const;
    Micros nextRetraceEdge(Micros at) const;
    bool watched() const { return onEvent || onTrace || onFrame; }
    void putCharacter(uint8_t character);
    void scrollUp();
    void emitLine(const std::string& cp437);
    void setTextScreenBlank(uint8_t attribute);
    void loadDefaultPalette(uint8_t mode);

    MachineConfig config_;
    Pacer pace_ = nullptr;
    void* paceContext_ = nullptr;
    Micros now_ = 0;
    WorkMeter work_;                  // the processor's work not yet on the clock
    Micros workTime_ = 0;
    uint64_t accessMark_ = 0;         // ByteAccesses when the clock last took them
    friend class MachineScope;
    uint64_t tickOffsetMicros_ = 0;   // time of day at the start, in micros
    std::optional<int> exitCode_;

    // keyboard
    struct ScheduledKey {
        KeyEvent key;
        std::function<void()> onArrival;
    };
    std::vector<ScheduledKey> scheduled_;   // sorted by time
    size_t nextScheduled_ = 0;
    std::vector<uint16_t> keyBuffer_;   // the BIOS buffer (15 keys)

    // memory
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t allocatedBytes_ = 0;
    size_t memoryLimit_ = 0;

    // DOS files
    std::vector<std::unique_ptr<OpenFile>> handles_;

    // video
    uint8_t videoMode_ = 3;
    std::vector<uint8_t> graphics_;   // segment A000h, 64 KiB
    std::vector<uint8_t> text_;       // segment B800h, 32 KiB
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    uint8_t textAttribute_ = 7;
    std::string pendingLine_;         // characters written since the last line end

    // BIOS data area (segment 0040h)
    std::array<uint8_t, 256> bda_{};

    // DAC
    std::array<uint8_t, 768> dac_{};
    uint16_t dacWriteIndex_ = 0;
    uint8_t dacWritePhase_ = 0;
    uint16_t dacReadIndex_ = 0;
    uint8_t dacReadPhase_ = 0;
    std::vector<uint8_t> dacCapture_;   // bytes of a full write begun at index 0
    bool dacCapturing_ = false;

    // idle waits for a key or the next tick
    bool idlePoll_ = false;
    uint32_t idleTick_ = 0;
    Micros idleTestAt_ = 0;

    // retrace and frames: the screen as the last onFrame saw it
    bool lastWasStatusRead_ = false;
    uint8_t lastStatus_ = 0;
    bool haveFrame_ = false;
    uint8_t lastFrameMode_ = 0;
    std::vector<uint8_t> lastFrameMemory_;
    std::array<uint8_t, 768> lastFrameDac_{};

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

// Key names as the command line takes them: a single character, or esc,
// enter, space, tab, backspace, f1..f10, up, down, left, right, ctrl-break.
// Returns the BIOS key code, or nothing for an unknown name.
std::optional<uint16_t> KeyCodeFromName(const std::string& name);

// The host file in folder that DOS opens for name, a name as a program
// passes it (cut to 8.3, any case; no drive or directory part), or nothing
// when DOS would find none.  Host files whose names are not 8.3 names are not
// seen, as on a DOS drive; of names that differ only in case, the first in
// byte order is taken.
std::optional<std::filesystem::path> FindDosFile(const std::filesystem::path& folder, const std::string& name);

// CRC-32 as zlib computes it (its own table: the virtual PC needs no library).
uint32_t Crc32(const uint8_t* data, size_t length);

// A text screen character (code page 437) as UTF-8.
std::string Cp437ToUtf8(const std::string& text);

}  // namespace vpc

#endif
