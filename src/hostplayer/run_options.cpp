// Parsing the options of the commands that run a show on the virtual PC (keys,
// time of day, display adapter, speed) from their command-line forms; see run_options.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/run_options.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace hostplayer {

namespace {

double ParseSeconds(const std::string& text, const std::string& item)
{
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        // A failed conversion leaves 0 used characters, which cannot match a non-empty text, so it
        // reaches the same error as trailing characters do: "2.5s" uses 3 of 4.
        used = 0;
    }
    // An empty text needs its own test, since 0 used equals its size. stod also accepts
    // infinities, NaN and negative numbers, which are no key times.
    if (used != text.size() || text.empty() || !std::isfinite(value) || value < 0) {
        throw std::invalid_argument("bad key time in '" + item + "': expected seconds, such as 2.5");
    }
    return value;
}

}  // namespace

// "1.5=a,3" gives the key a at 1500000 microseconds and a space at 3000000. Keys stay in list
// order, not sorted by time.
std::vector<vpc::KeyEvent> ParseKeys(const std::string& list)
{
    std::vector<vpc::KeyEvent> keys;
    if (list.empty()) return keys;
    size_t start = 0;
    // The test includes the end of the list so that a trailing comma gets one more pass and is
    // rejected as an empty item.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        if (item.empty()) throw std::invalid_argument("empty item in key list '" + list + "'");
        size_t equals = item.find('=');
        // Without an equals sign the position is npos, and the whole item is the time.
        std::string time = item.substr(0, equals);
        std::string name = equals == std::string::npos ? "space" : item.substr(equals + 1);
        auto code = vpc::KeyCodeFromName(name);
        if (!code) {
            throw std::invalid_argument("unknown key '" + name + "' in '" + item + "': use a character or " +
                                        vpc::KeyNameList());
        }
        double seconds = ParseSeconds(time, item);
        // Rounds to the nearest microsecond; plain truncation could lose one when the product
        // falls just below a whole number.
        keys.push_back(vpc::KeyEvent{static_cast<vpc::Micros>(std::llround(seconds * 1e6)), *code});
        start = end + 1;
    }
    return keys;
}

// Returns hundredths of a second since midnight: "13:45:30.5" is 49530 seconds and 50 hundredths,
// so 4953050.
uint32_t ParseClock(const std::string& text)
{
    // HH:MM:SS or HH:MM:SS.cc: one or two digits of hours, two of minutes
    // and of seconds, and one or two of hundredths (one digit is tenths).
    size_t at = 0;
    // Reads up to most digits from the shared position and leaves any further digit there, so the
    // mark or end test that follows rejects it.
    auto digits = [&](size_t least, size_t most, int& value) {
        size_t count = 0;
        value = 0;
        while (count < most && at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++count;
        }
        return count >= least;
    };
    auto mark = [&](char c) {
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    };
    int hours = 0, minutes = 0, seconds = 0, centis = 0;
    // The steps must run in this order, as each moves the position on; the first failure skips the
    // rest.
    bool wellFormed = digits(1, 2, hours) && mark(':') && digits(2, 2, minutes) && mark(':') && digits(2, 2, seconds);
    if (wellFormed && at < text.size()) {
        // The position just past the dot, so that the digits read can be counted: ".5" reads 5 and
        // becomes 50, while ".05" stays 5.
        size_t before = at + 1;
        wellFormed = mark('.') && digits(1, 2, centis);
        if (wellFormed && at - before == 1) centis *= 10;
    }
    if (!wellFormed || at != text.size()) {
        throw std::invalid_argument("bad clock '" + text + "': expected HH:MM:SS or HH:MM:SS.cc");
    }
    if (hours > 23 || minutes > 59 || seconds > 59) {
        throw std::invalid_argument("bad clock '" + text + "': time of day out of range");
    }
    return static_cast<uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 100 + centis);
}

vpc::DisplayAdapter ParseDisplay(const std::string& text)
{
    std::string name = text;
    // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
    // the unsigned cast.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "vga") return vpc::DisplayAdapter::Vga;
    if (name == "ega") return vpc::DisplayAdapter::Ega;
    if (name == "cga") return vpc::DisplayAdapter::Cga;
    if (name == "hercules") return vpc::DisplayAdapter::Hercules;
    throw std::invalid_argument("unknown display adapter '" + text + "': expected vga, ega, cga or hercules");
}

vpc::MachineConfig MachineConfigFor(const RunOptions& options)
{
    vpc::MachineConfig config;
    config.currentDirectory = ".";
    // With no clock option, the start time the config was constructed with stands.
    if (!options.clock.empty()) config.startTimeCentis = ParseClock(options.clock);
    config.memoryKiB = options.memoryKiB;
    config.seed = options.seed;
    config.maxSeconds = options.maxSeconds;
    // A program still running long after the limit's key is stuck; without
    // a limit, a run is stopped after two virtual days (a real-time run in
    // the window sets its own).
    config.hardLimitSeconds = options.maxSeconds > 0 ? options.maxSeconds + 3600 : HaltAfterSeconds;
    ApplySpeed(options.speed, config);
    config.display = options.display;
    return config;
}

void ApplySpeed(const SpeedOptions& speed, vpc::MachineConfig& config)
{
    // Tests whether each option was given, not its value, and throws before config is changed.
    if (speed.dosboxCycles && speed.cpuMhz)
        throw std::invalid_argument("--dosbox-cycles and --cpu-mhz exclude each other");
    if (speed.dosboxCycles) {
        config.speed = vpc::CpuSpeed::DosBox(*speed.dosboxCycles);
    } else {
        // Also the path when neither speed option was given, with DefaultCpuMhz then filling in.
        config.speed = vpc::CpuSpeed::I386(speed.cpuMhz.value_or(DefaultCpuMhz));
    }
    config.spinNanos = speed.spinNanos.value_or(0);
}

}  // namespace hostplayer
