// The slide sequencer: the show itself, from the first slide to the key or
// the slide that ends it, with its show clock and key reader.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_DRIVER_SEQUENCER_H
#define LANTERNA_DRIVER_SEQUENCER_H

#include <stdint.h>

// Runs the show; returns in text mode with the start-up palette back and no
// key waiting.
void RunShow();

// ---- the show clock ----------------------------------------------------------

// The BIOS tick count at the start of the current display period.
extern uint32_t ClockStart;

// The BIOS tick count, one consistent value even if the timer advances it
// while its four bytes are read.
uint32_t ReadTicks();
void StartClock();
// The ticks since StartClock, as a signed 32-bit difference taken absolute:
// across midnight the count starts again from 0, the difference turns
// negative and its size is nearly a day, so the slide on the screen then
// ends at the next pass.  The seconds are this over TicksPerSecond.
uint32_t ElapsedTicks();
// The same from two tick counts: the start of the period and a later one.
uint32_t TicksBetween(uint32_t start, uint32_t ticks);
// Whether slide s has been on the screen for its Duration.
bool DurationPassed(int16_t s);
// Whether elapsed ticks reach slide s's Duration: the end test of the wait,
// which DurationPassed makes with ElapsedTicks.  Pure, so that host tools
// can work out when a wait ends.
bool DurationReached(int16_t s, uint32_t elapsed);

// ---- the change of slides -------------------------------------------------------

enum : uint8_t {
    PathDirect = 0,        // the next slide's Frame straight over the current one
    PathThroughBlack = 1,  // a black Frame first, then the next slide's palette and Frame
};

struct SlideChange {
    uint8_t Path;
    // Through black: the effect that brings the black Frame on.
    uint16_t ToBlack;
    // The effect that brings the next slide's Frame on.
    uint16_t Effect;
};

// How the show changes from a slide to the next, by the leaving slide's
// KeepPalette: set, the direct path with the leaving slide's EffectOut,
// under the palette in the DAC; clear, through black with its EffectOut,
// then the next slide's palette and its EffectIn.  Pure: the sequencer
// follows it, and host tools read a run by it.
SlideChange PlanSlideChange(uint8_t keepPalette, uint16_t leavingEffectOut, uint16_t nextEffectIn);

// ---- keys and the inter-application flag --------------------------------------

// Reads one key: key is its character (a capital if upper is set and it is a
// small letter); an extended key gives key 27 and its scan code in scan.
void ReadKeyCode(uint16_t* key, uint16_t* scan, bool upper);

void SetInterAppFlag();
void ClearInterAppFlag();

#endif
