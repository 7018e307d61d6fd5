// The timeline of a show: when each slide comes in, with which effect, when
// it is fully shown and how long it stays, worked out by running the show's
// player on the virtual PC and following what it does.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_TIMELINE_H
#define LANTERNA_HOSTPLAYER_TIMELINE_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostplayer/run_options.h"
#include "hostplayer/show_run.h"

namespace hostplayer {

struct TimelineEntry {
    int cycle = 1;              // 1-based
    int slide = 0;              // 1-based slide number
    double comesInAt = 0;       // virtual seconds: the slide starts coming in
    uint16_t effect = 0;        // the effect that brings it in
    bool throughBlack = false;  // the screen went black first (and the palette was loaded)
    double shownAt = 0;         // fully on the screen (its display period starts)
    double leavesAt = 0;        // its wait is over: the change to the next slide starts
    double stays() const { return leavesAt - shownAt; }
};

struct Timeline {
    std::vector<TimelineEntry> entries;
    std::string endReason;    // "cycles", "key", "exit-option"
    int endSlide = 0;         // the slide on the screen when the show ended
    double endAt = 0;         // back in text mode
    double cycleSeconds = 0;  // from slide 1 shown to slide 1 shown again (0 if unknown)
    int exitCode = 0;
    std::vector<std::string> output;  // what the player wrote
};

// A show whose timeline cannot be followed: it has no slide that could be
// read, or its player did not start it.
struct TimelineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the prepared show for cycles cycles (a key is pressed when the last
// one has been shown) unless a key of options.keys or an "X" slide ends it
// first.  Throws TimelineError when the show cannot be followed.
Timeline ComputeTimeline(const PreparedShow& show, const RunOptions& options, int cycles);

std::string FormatTimeline(const Timeline& timeline);

}  // namespace hostplayer

#endif
