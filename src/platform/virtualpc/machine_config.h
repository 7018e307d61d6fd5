// What a virtual PC is made of and how a program leaves it: the machine's
// configuration and service costs (docs/virtual-pc.md, "Costs of the
// services"), and the end of a run.  Shared by every part of the machine.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_MACHINE_CONFIG_H
#define LANTERNA_PLATFORM_VIRTUALPC_MACHINE_CONFIG_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "cpu_speed.h"
#include "events.h"

namespace vpc {

// Costs of the services, in microseconds, as on a 33 MHz 386 with a hard
// disk and an ISA VGA card.
struct ServiceCosts {
    Micros portAccess = 1;
    Micros displayQuery = 20;  // int 10h AX=1A00h
    Micros biosDataAccess = 1;
    Micros keyTest = 20;
    Micros keyRead = 30;
    Micros modeSet = 30000;
    Micros fileOpen = 12000;
    Micros fileSeek = 500;
    Micros fileReadBase = 2000;
    double fileReadPerByte = 2.0;  // about 500 KB/s
    Micros fileClose = 2000;
    Micros getTime = 50;
    Micros allocate = 100;
    Micros consoleLine = 200;
    Micros consoleChar = 20;
    Micros consoleClear = 1000;
};

// The display adapter of the machine: what int 10h AX=1A00h answers and what
// port 3DAh reads as.  Only the VGA has the DAC and mode 13h; the EGA and the
// CGA have the retrace bit at 3DAh but a BIOS without AX=1A00h; a Hercules
// card has nothing at 3DAh, which reads FFh.
enum class DisplayAdapter { Vga, Ega, Cga, Hercules };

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
    DisplayAdapter display = DisplayAdapter::Vga;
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
    std::string reason;  // why the machine halted it
};

// Takes control back from a program that has ended to whoever started it.
// The player core has no way back from DosExit, and a halt stops the program
// where it stands, so the machine hands both here; it never returns.  One
// implementation per host: program_run.cpp unwinds with C++ exceptions (and
// holds runProgram, which catches them); the browser leaves through the
// page's own exit, so its build needs no exceptions.
[[noreturn]] void LeaveProgram(const ProgramEnd& end);

// Stops the running program for ever, with the reason: how every part of
// the machine halts it.
[[noreturn]] inline void Halt(std::string reason) { LeaveProgram(ProgramEnd{0, true, std::move(reason)}); }

// What program_run.cpp's LeaveProgram throws.
struct MachineHalt : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ProgramExit {
    int code;
};

}  // namespace vpc

#endif
