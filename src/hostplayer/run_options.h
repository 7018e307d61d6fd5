// The options shared by the commands that run a show on the virtual PC
// (keys, time of day, memory, seed, time limits), parsed from their
// command-line forms.
#ifndef LANTERNA_HOSTPLAYER_RUN_OPTIONS_H
#define LANTERNA_HOSTPLAYER_RUN_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "platform/virtualpc/virtual_pc.h"

namespace hostplayer {

struct RunOptions {
    std::string keys;              // "T" or "T=KEY", comma-separated
    std::string clock;             // HH:MM:SS[.cc]
    uint32_t memoryKiB = 640;
    std::optional<uint32_t> seed;
    double maxSeconds = 600;
    uint32_t spinNanos = 312;
};

// Parses "T" / "T=KEY" items; T in virtual seconds, KEY a character or a key
// name (see vpc::KeyCodeFromName, plus "comma" and "equals"); a bare T is a
// space.  Throws std::invalid_argument with a message naming the bad item.
std::vector<vpc::KeyEvent> ParseKeys(const std::string& list);

// "HH:MM:SS" or "HH:MM:SS.cc" as hundredths after midnight.
uint32_t ParseClock(const std::string& text);

// The machine configuration for options (directory: the current one).
vpc::MachineConfig MachineConfigFor(const RunOptions& options);

}  // namespace hostplayer

#endif
