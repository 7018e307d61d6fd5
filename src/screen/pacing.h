// How a player that shows the virtual PC in real time (the window, the web
// page) keeps its clock in step with wall time: the rules both follow, in
// microseconds.  Each front-end sleeps, draws and looks at its events in its
// own way; these say when.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SCREEN_PACING_H
#define LANTERNA_SCREEN_PACING_H

#include <cstdint>

namespace screen {

// The virtual clock may run this far ahead of wall time before the player
// sleeps: the services move it by a microsecond or a few at a time, and
// sleeping for each of those would cost more than it waits.
constexpr int64_t AheadSlackMicros = 1000;
// When the host falls this far behind (a stalled process, a machine too
// slow for a transition) the show carries on from where it is rather than
// rushing to catch up.  The web page catches up instead after it was hidden,
// when the browser held its timers back.
constexpr int64_t BehindLimitMicros = 100000;
// A frame whose retrace start is this far behind wall time (one 70 Hz
// frame) is left out, so that a host too slow to show every frame keeps the
// effects' timing; but the picture is never older than MaxFrameAgeMicros.
constexpr int64_t LateFrameMicros = 1000000 / 70;
constexpr int64_t MaxFrameAgeMicros = 100000;

}  // namespace screen

#endif
