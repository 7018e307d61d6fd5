// Every effect's steps, for the tests of the transitions: how many steps an
// effect takes (each followed by a SpinDelay call), the passes of each
// call, and the pixels the steps copy in all.  transition_test.cpp checks
// the steps and the waits, effect_length_test.cpp the virtual time they
// take; both read this one table.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_DISPLAY_EFFECT_CASES_H
#define LANTERNA_TESTS_DISPLAY_EFFECT_CASES_H

#include <cstdint>
#include <ostream>

#include "display/display.h"

namespace displaytest {

struct EffectCase {
    const char* name;
    uint16_t effect;
    uint64_t steps;   // steps, and so SpinDelay calls (none for a cut or a fade)
    uint16_t passes;  // the passes of each SpinDelay call
    uint64_t pixels;  // pixels copied by the steps (0: an effect without steps)
};

inline std::ostream& operator<<(std::ostream& out, const EffectCase& c) { return out << c.name; }

inline constexpr EffectCase EffectCases[] = {
    {"Cut", EffectCut, 0, 0, 0},
    {"Fade", EffectFade, 0, 0, 0},
    {"WipeRightToLeft", EffectWipeRightToLeft, 320, 5000, 64000},
    {"WipeLeftToRight", EffectWipeLeftToRight, 320, 5000, 64000},
    {"SweepUp", EffectSweepUp, 64000, 25, 64000},
    {"SweepDown", EffectSweepDown, 64000, 25, 64000},
    // 100 rings of two rows and two columns: 104000 copies, the middle
    // rows of the last ring overlapping the columns' ends.
    {"BoxIn", EffectBoxIn, 100, 8000, 104000},
    {"RandomColumns", EffectRandomColumns, 320, 3200, 64000},
    {"RandomRows", EffectRandomRows, 200, 5000, 64000},
    // 200 rows and 200 columns.
    {"RandomRowsAndColumns", EffectRandomRowsAndColumns, 200, 5000, 104000},
    {"DissolveFine", EffectDissolveFine, 64000, 12, 64000},
    {"DissolveCoarse", EffectDissolveCoarse, 64000, 12, 64000},
};

}  // namespace displaytest

#endif
