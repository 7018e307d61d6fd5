// The timeline of a show, worked out by running its player on the virtual PC
// and following what it does; see timeline.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/timeline.h"
#include "hostplayer/timeline_json.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "display/display.h"
#include "driver/sequencer.h"
#include "hostplayer/period_watch.h"
#include "showwriter/show_reader.h"

namespace hostplayer {

namespace {

// What the player did, in virtual seconds: the display periods' starts
// (PeriodWatch); each period's wait is the run of key tests that follows the
// slide load; each palette load or fade step is one full DAC write.
struct Observed {
    double modeGraphics = -1;
    double modeText = -1;
    std::vector<double> periodStarts;
    std::vector<double> lastKeyTest;  // per period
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

Timeline ComputeTimeline(const PreparedShow& show, const RunOptions& options, int cycles)
{
    const showwriter::ShowInfo& info = show.info;
    if (info.slides.empty()) throw TimelineError("the show has no slide that could be read");
    const int count = static_cast<int>(info.slides.size());

    vpc::MachineConfig config = MachineConfigFor(options, show, cycles);
    vpc::VirtualPc machine(config);
    for (const auto& key : ParseKeys(options.keys)) machine.scheduleKey(key);

    Observed seen;
    Timeline timeline;
    PeriodWatch periods;
    bool stopping = false;
    machine.onTextLine = [&](const std::string& line) { timeline.output.push_back(line); };
    machine.onKeyTest = [&] {
        // Key tests after the return to text mode are the keyboard flush.
        if (!seen.lastKeyTest.empty() && seen.modeText < 0) seen.lastKeyTest.back() = Seconds(machine.now());
    };
    machine.onEvent = [&](const vpc::Event& event) {
        double at = Seconds(event.at);
        if (int period = periods.see(event)) {
            seen.periodStarts.push_back(at);
            seen.lastKeyTest.push_back(-1);
            // The first slide of the next cycle is on the screen: the wait
            // before it gave the last slide its whole stay.
            if (!stopping && period > cycles * count) {
                stopping = true;
                machine.scheduleKey(vpc::KeyEvent{machine.now(), vpc::KeySpace});
            }
            return;
        }
        switch (event.kind) {
        case vpc::EventKind::Dac: seen.dacWrites.push_back(at); break;
        case vpc::EventKind::Mode:
            if (event.mode == PictureMode && seen.modeGraphics < 0) seen.modeGraphics = at;
            if (event.mode == ColourTextMode && seen.modeGraphics >= 0 && seen.modeText < 0) seen.modeText = at;
            break;
        case vpc::EventKind::Key: seen.keyEnded = true; break;
        default: break;
        }
    };
    timeline.exitCode = RunPlayer(machine, show);
    if (seen.modeGraphics < 0) {
        std::string said = timeline.output.empty() ? "nothing" : "\"" + timeline.output.back() + "\"";
        throw TimelineError("the player did not start the show; it said " + said);
    }

    // The n-th DAC write after a time.
    auto dacAfter = [&](double at, int skip) {
        for (double write : seen.dacWrites) {
            if (write > at && skip-- == 0) return write;
        }
        return at;
    };

    const auto& slides = info.slides;
    for (size_t k = 0; k < seen.periodStarts.size(); ++k) {
        int period = static_cast<int>(k) + 1;
        int slide = SlideOfPeriod(period, count);
        TimelineEntry entry;
        entry.cycle = CycleOfPeriod(period, count);
        entry.slide = slide;
        entry.shownAt = seen.periodStarts[k];
        entry.leavesAt = seen.lastKeyTest[k] >= 0 ? seen.lastKeyTest[k] : entry.shownAt;
        if (k == 0) {
            // The first slide: graphics mode, its palette, its EffectIn.
            entry.effect = slides[0].effectIn;
            entry.throughBlack = true;
            entry.comesInAt = dacAfter(seen.modeGraphics, 0);
        } else {
            const auto& leaving = slides[static_cast<size_t>(SlideOfPeriod(period - 1, count) - 1)];
            double changeAt = timeline.entries[k - 1].leavesAt;
            SlideChange change = PlanSlideChange(leaving.keepPalette, leaving.effectOut,
                                                 slides[static_cast<size_t>(slide - 1)].effectIn);
            entry.effect = change.Effect;
            if (change.Path == PathDirect) {
                entry.comesInAt = changeAt;
            } else {
                // The black Frame comes on first; the next slide's palette
                // load is the first DAC write after it (a fade to black
                // makes its own writes before).
                entry.throughBlack = true;
                entry.comesInAt = dacAfter(changeAt, change.ToBlack == EffectFade ? FadeDacWrites : 0);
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
        if (stopping) timeline.entries.pop_back();  // only begun to hold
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
                      Clock(e.comesInAt).c_str(), effect.c_str(), Clock(e.shownAt).c_str(), Clock(e.leavesAt).c_str(),
                      e.stays());
        out << line;
    }
    if (timeline.endReason == "cycles") {
        out << "The show goes on; the timeline stops after "
            << (timeline.entries.empty() ? 0 : timeline.entries.back().cycle) << " cycle(s).\n";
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
