#include "hostplayer/timeline.h"
#include "hostplayer/timeline_json.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "hostplayer/host_player.h"
#include "showwriter/show_reader.h"

namespace hostplayer {

namespace {

constexpr uint16_t FadeEffect = 1;
constexpr int FadeDacWrites = 43;

// What the player did, in virtual seconds: each display period starts with
// the write of the inter-application flag; its wait is the run of key tests
// that follows the slide load; each palette load or fade step is one full
// DAC write.
struct Observed {
    double modeGraphics = -1;
    double modeText = -1;
    std::vector<double> periodStarts;
    std::vector<double> lastKeyTest;      // per period
    std::vector<double> dacWrites;
    bool keyEnded = false;
};

double Seconds(vpc::Micros micros) { return static_cast<double>(micros) / 1e6; }

std::string Clock(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%8.3f s", seconds);
    return text;
}

}  // namespace

Timeline ComputeTimeline(const std::filesystem::path& show, const RunOptions& options, int cycles)
{
    showwriter::ShowInfo info = showwriter::InspectShowFile(show);
    if (info.slides.empty()) throw std::runtime_error("the show has no slide that could be read");
    const int count = static_cast<int>(info.slides.size());

    vpc::MachineConfig config = MachineConfigFor(options);
    config.currentDirectory = show.parent_path().empty() ? std::filesystem::path(".") : show.parent_path();
    // Without a key limit, a show whose slides never end is stopped after
    // two virtual days.
    if (config.hardLimitSeconds == 0) config.hardLimitSeconds = 2 * 86400;
    vpc::VirtualPc machine(config);
    for (const auto& key : ParseKeys(options.keys)) machine.scheduleKey(key);

    Observed seen;
    Timeline timeline;
    int flagWrites = 0;
    bool stopping = false;
    machine.onTextLine = [&](const std::string& line) { timeline.output.push_back(line); };
    machine.onKeyTest = [&] {
        // Key tests after the return to text mode are the keyboard flush.
        if (!seen.lastKeyTest.empty() && seen.modeText < 0) seen.lastKeyTest.back() = Seconds(machine.now());
    };
    machine.onTrace = [&](const std::string& event) {
        double at = Seconds(machine.now());
        if (event.find("\"ev\":\"flag\"") != std::string::npos) {
            // The first write is the display start-up's; then one a period.
            if (++flagWrites == 1) return;
            seen.periodStarts.push_back(at);
            seen.lastKeyTest.push_back(-1);
            if (!stopping && static_cast<int>(seen.periodStarts.size()) > cycles * count) {
                stopping = true;
                machine.scheduleKey(vpc::KeyEvent{machine.now(), 0x3920, false});
            }
        } else if (event.find("\"ev\":\"dac\"") != std::string::npos) {
            seen.dacWrites.push_back(at);
        } else if (event.find("\"ev\":\"mode\",\"mode\":19") != std::string::npos) {
            if (seen.modeGraphics < 0) seen.modeGraphics = at;
        } else if (event.find("\"ev\":\"mode\",\"mode\":3") != std::string::npos) {
            if (seen.modeGraphics >= 0 && seen.modeText < 0) seen.modeText = at;
        } else if (event.find("\"ev\":\"key\"") != std::string::npos) {
            seen.keyEnded = true;
        }
    };
    timeline.exitCode = RunPlayer(machine, SlotTextForShow(show));
    if (seen.modeGraphics < 0) {
        std::string said = timeline.output.empty() ? "nothing" : "\"" + timeline.output.back() + "\"";
        throw std::runtime_error("the player did not start the show; it said " + said);
    }

    // The n-th DAC write after a time.
    auto dacAfter = [&](double at, int skip) {
        for (double write : seen.dacWrites) {
            if (write > at && skip-- == 0) return write;
        }
        return at;
    };

    const auto& slides = info.slides;
    size_t periods = seen.periodStarts.size();
    for (size_t k = 0; k < periods; ++k) {
        int slide = static_cast<int>(k % static_cast<size_t>(count)) + 1;
        TimelineEntry entry;
        entry.cycle = static_cast<int>(k / static_cast<size_t>(count)) + 1;
        entry.slide = slide;
        entry.shownAt = seen.periodStarts[k];
        entry.leavesAt = seen.lastKeyTest[k] >= 0 ? seen.lastKeyTest[k] : entry.shownAt;
        if (k == 0) {
            // The first slide: graphics mode, its palette, its EffectIn.
            entry.effect = slides[0].effectIn;
            entry.throughBlack = true;
            entry.comesInAt = dacAfter(seen.modeGraphics, 0);
        } else {
            const auto& leaving = slides[static_cast<size_t>((slide + count - 2) % count)];
            double changeAt = timeline.entries[k - 1].leavesAt;
            if (leaving.keepPalette != 0) {
                entry.effect = leaving.effectOut;
                entry.comesInAt = changeAt;
            } else {
                // Black with the leaving slide's EffectOut, then the palette.
                entry.effect = slides[static_cast<size_t>(slide - 1)].effectIn;
                entry.throughBlack = true;
                entry.comesInAt = dacAfter(changeAt, leaving.effectOut == FadeEffect ? FadeDacWrites : 0);
            }
        }
        timeline.entries.push_back(entry);
    }
    // The last period's wait ended the show (a key, or its "X").
    if (!timeline.entries.empty()) {
        const TimelineEntry& last = timeline.entries.back();
        timeline.endSlide = last.slide;
        const std::string& lastOptions = slides[static_cast<size_t>(last.slide - 1)].options;
        if (stopping) {
            timeline.endReason = "cycles";
        } else if (lastOptions.find('X') != std::string::npos && !seen.keyEnded) {
            timeline.endReason = "exit-option";
        } else {
            timeline.endReason = "key";
        }
        if (stopping) timeline.entries.pop_back();   // only begun to hold
    }
    timeline.endAt = seen.modeText;
    if (static_cast<int>(seen.periodStarts.size()) > count) {
        timeline.cycleSeconds = seen.periodStarts[static_cast<size_t>(count)] - seen.periodStarts[0];
    }
    return timeline;
}

std::string FormatTimeline(const Timeline& timeline)
{
    std::ostringstream out;
    out << "cycle slide    comes in  effect                                     shown at   leaves at     stays\n";
    for (const auto& e : timeline.entries) {
        char line[200];
        std::string effect = std::to_string(e.effect) + " " + std::string(showwriter::EffectName(e.effect)) +
                             (e.throughBlack ? " (after black)" : "");
        std::snprintf(line, sizeof line, "%5d %5d  %s  %-40s %s  %s %7.3f s\n", e.cycle, e.slide,
                      Clock(e.comesInAt).c_str(), effect.c_str(), Clock(e.shownAt).c_str(),
                      Clock(e.leavesAt).c_str(), e.stays());
        out << line;
    }
    if (timeline.endReason == "cycles") {
        out << "The show goes on; the timeline stops after " << (timeline.entries.empty() ? 0 : timeline.entries.back().cycle)
            << " cycle(s).\n";
    } else if (timeline.endReason == "exit-option") {
        out << "Slide " << timeline.endSlide << " ends the show (option X); text mode at " << Clock(timeline.endAt)
            << ".\n";
    } else {
        out << "A key ends the show during slide " << timeline.endSlide << "; text mode at " << Clock(timeline.endAt)
            << ".\n";
    }
    if (timeline.cycleSeconds > 0) {
        char line[80];
        std::snprintf(line, sizeof line, "One cycle lasts %.3f s.\n", timeline.cycleSeconds);
        out << line;
    }
    return out.str();
}

nlohmann::json TimelineJson(const Timeline& timeline)
{
    nlohmann::json slides = nlohmann::json::array();
    for (const auto& e : timeline.entries) {
        slides.push_back({{"cycle", e.cycle},
                          {"slide", e.slide},
                          {"comes_in_at", e.comesInAt},
                          {"effect", e.effect},
                          {"effect_name", showwriter::EffectName(e.effect)},
                          {"through_black", e.throughBlack},
                          {"shown_at", e.shownAt},
                          {"leaves_at", e.leavesAt},
                          {"stays", e.stays()}});
    }
    nlohmann::json result = {{"slides", slides},
                             {"end", {{"reason", timeline.endReason}, {"slide", timeline.endSlide}}},
                             {"exit_code", timeline.exitCode}};
    if (timeline.endAt >= 0) result["end"]["text_mode_at"] = timeline.endAt;
    if (timeline.cycleSeconds > 0) result["cycle_seconds"] = timeline.cycleSeconds;
    return result;
}

}  // namespace hostplayer
