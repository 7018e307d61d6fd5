// The transition effects: their numbers (as a slide record stores them) and
// their names (as a show script, the command line and the reports write
// them), one row each in Effects.  EffectCount is the table's length; the
// player core uses only the numbers, the host tools the names too.
// Freestanding, for the DOS player and the host alike.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_DISPLAY_EFFECT_TABLE_H
#define LANTERNA_DISPLAY_EFFECT_TABLE_H

#include <stdint.h>

// Transition effect numbers.
enum : uint16_t {
    EffectCut = 0,
    EffectFade = 1,
    EffectWipeRightToLeft = 2,
    EffectWipeLeftToRight = 3,
    EffectSweepUp = 4,
    EffectSweepDown = 5,
    EffectBoxIn = 6,
    EffectRandomColumns = 7,
    EffectRandomRows = 8,
    EffectRandomRowsAndColumns = 9,
    EffectDissolveFine = 10,    // stride 13
    EffectDissolveCoarse = 11,  // stride 23
};

struct EffectRow {
    uint16_t Number;
    const char* Name;
};

// Every effect, in the order of their numbers.
constexpr EffectRow Effects[] = {
    {EffectCut, "cut"},
    {EffectFade, "fade"},
    {EffectWipeRightToLeft, "wipe-left"},
    {EffectWipeLeftToRight, "wipe-right"},
    {EffectSweepUp, "sweep-up"},
    {EffectSweepDown, "sweep-down"},
    {EffectBoxIn, "box-in"},
    {EffectRandomColumns, "random-columns"},
    {EffectRandomRows, "random-rows"},
    {EffectRandomRowsAndColumns, "random-rows-and-columns"},
    {EffectDissolveFine, "dissolve-13"},
    {EffectDissolveCoarse, "dissolve-23"},
};

enum : uint16_t { EffectCount = sizeof(Effects) / sizeof(Effects[0]) };

constexpr bool EffectsInNumberOrder()
{
    for (uint16_t i = 0; i < EffectCount; ++i) {
        if (Effects[i].Number != i) return false;
    }
    return true;
}
static_assert(EffectsInNumberOrder(), "row n of Effects is effect n");

#endif
