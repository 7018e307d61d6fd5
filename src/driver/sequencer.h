// The slide sequencer: the show itself, from the first slide to the key or
// the slide that ends it, with its show clock and key reader.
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
// Whether slide s has been on the screen for its Duration.
bool DurationPassed(int16_t s);

// ---- keys and the inter-application flag --------------------------------------

// Reads one key: key is its character (a capital if upper is set and it is a
// small letter); an extended key gives key 27 and its scan code in scan.
void ReadKeyCode(uint16_t* key, uint16_t* scan, bool upper);

void SetInterAppFlag();
void ClearInterAppFlag();

#endif
