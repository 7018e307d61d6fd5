// The options shared by the commands that run a show on the virtual PC
// (keys, time of day, memory, seed, time limits), parsed from their
// command-line forms.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_RUN_OPTIONS_H
#define LANTERNA_HOSTPLAYER_RUN_OPTIONS_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtualpc/virtual_pc.h"

namespace hostplayer {

// The longest run a time limit may ask for: 30 virtual days.
constexpr double MaxRunSeconds = 30 * 86400.0;
// A run without a time limit is stopped as hung after two virtual days
// beyond its slides' durations (ShowHardLimitSeconds).
constexpr double HaltAfterSeconds = 2 * 86400.0;
// The longest slide a build makes (authoring::MaxDurationSeconds), in
// seconds: the most a slide's duration counts towards that limit, so that
// a hand-made slide of years is still stopped as hung.
constexpr double MaxSlideSeconds = 3600;

// The processor's pace: a 386 at cpuMhz, or DOSBox's cycles=fixed
// dosboxCycles (not both); neither is a 33 MHz 386.  spinNanos replaces the
// pace's own pass of the delay loop.
struct SpeedOptions {
    std::optional<uint32_t> dosboxCycles;
    std::optional<double> cpuMhz;
    std::optional<uint32_t> spinNanos;
};
constexpr double DefaultCpuMhz = 33;

// The speed options in the machine configuration (std::invalid_argument for
// both paces at once).
void ApplySpeed(const SpeedOptions& speed, vpc::MachineConfig& config);

struct RunOptions {
    std::string keys;   // "T" or "T=KEY", comma-separated
    std::string clock;  // HH:MM:SS[.cc]
    uint32_t memoryKiB = 640;
    std::optional<uint32_t> seed;
    double maxSeconds = 600;  // 0 = never; at most MaxRunSeconds
    SpeedOptions speed;
    // What the machine's display adapter answers (--display).
    vpc::DisplayAdapter display = vpc::DisplayAdapter::Vga;
    // Run as DOS would from this folder, without mapping the show file
    // (see PrepareShowRun).
    std::optional<std::filesystem::path> dosFolder;
};

// Parses "T" / "T=KEY" items; T in virtual seconds, KEY a character or a key
// name (see vpc::KeyCodeFromName, plus "comma" and "equals"); a bare T is a
// space.  Throws std::invalid_argument with a message naming the bad item.
std::vector<vpc::KeyEvent> ParseKeys(const std::string& list);

// "HH:MM:SS" or "HH:MM:SS.cc" as hundredths after midnight.
uint32_t ParseClock(const std::string& text);

// "vga", "ega", "cga" or "hercules" (any case).  Throws
// std::invalid_argument naming the bad text.
vpc::DisplayAdapter ParseDisplay(const std::string& text);

// The machine configuration for options (directory: the current one; see
// also the MachineConfigFor of a prepared show).
vpc::MachineConfig MachineConfigFor(const RunOptions& options);

}  // namespace hostplayer

#endif
