#include "hostplayer/run_options.h"

#include <cctype>
#include <cmath>
#include <regex>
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
        used = 0;
    }
    if (used != text.size() || text.empty() || !std::isfinite(value) || value < 0) {
        throw std::invalid_argument("bad key time in '" + item + "': expected seconds, such as 2.5");
    }
    return value;
}

}  // namespace

std::vector<vpc::KeyEvent> ParseKeys(const std::string& list)
{
    std::vector<vpc::KeyEvent> keys;
    if (list.empty()) return keys;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        if (item.empty()) throw std::invalid_argument("empty item in key list '" + list + "'");
        size_t equals = item.find('=');
        std::string time = item.substr(0, equals);
        std::string name = equals == std::string::npos ? "space" : item.substr(equals + 1);
        auto code = vpc::KeyCodeFromName(name);
        if (!code) {
            throw std::invalid_argument("unknown key '" + name + "' in '" + item +
                                        "': use a character or esc, enter, space, tab, backspace, "
                                        "f1..f10, up, down, left, right, comma, equals, ctrl-break");
        }
        double seconds = ParseSeconds(time, item);
        keys.push_back(vpc::KeyEvent{static_cast<vpc::Micros>(std::llround(seconds * 1e6)), *code});
        start = end + 1;
    }
    return keys;
}

uint32_t ParseClock(const std::string& text)
{
    static const std::regex form(R"((\d{1,2}):(\d{2}):(\d{2})(?:\.(\d{1,2}))?)");
    std::smatch match;
    if (!std::regex_match(text, match, form)) {
        throw std::invalid_argument("bad clock '" + text + "': expected HH:MM:SS or HH:MM:SS.cc");
    }
    int hours = std::stoi(match[1]);
    int minutes = std::stoi(match[2]);
    int seconds = std::stoi(match[3]);
    int centis = 0;
    if (match[4].matched) {
        std::string digits = match[4];
        centis = std::stoi(digits) * (digits.size() == 1 ? 10 : 1);
    }
    if (hours > 23 || minutes > 59 || seconds > 59) {
        throw std::invalid_argument("bad clock '" + text + "': time of day out of range");
    }
    return static_cast<uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 100 + centis);
}

vpc::DisplayAdapter ParseDisplay(const std::string& text)
{
    std::string name = text;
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
    if (speed.dosboxCycles && speed.cpuMhz) throw std::invalid_argument("--dosbox-cycles and --cpu-mhz exclude each other");
    if (speed.dosboxCycles) {
        config.speed = vpc::CpuSpeed::DosBox(*speed.dosboxCycles);
    } else {
        config.speed = vpc::CpuSpeed::I386(speed.cpuMhz.value_or(DefaultCpuMhz));
    }
    config.spinNanos = speed.spinNanos.value_or(0);
}

}  // namespace hostplayer
