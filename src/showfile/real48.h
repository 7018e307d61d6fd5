// Real48, the 6-byte floating-point format of slide durations: byte 0 the
// exponent E (bias 129; 0 means zero), bytes 1..5 a 40-bit little-endian
// number whose bits 0..38 are the fraction F and bit 39 the sign.  Value =
// (-1)^S * (1 + F / 2^39) * 2^(E - 129).
//
// The player needs one operation on them, the end test of a slide's wait,
// and does it exactly in integers, so that no floating point is needed.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWFILE_REAL48_H
#define LANTERNA_SHOWFILE_REAL48_H

#include <stdint.h>

#include "platform/platform.h"

// The tick rate of the BIOS clock, 18.2, as the Real48 85 9A 99 99 99 11.
extern const uint8_t TicksPerSecond[6];

// Whether ticks / TicksPerSecond is at least the Real48 value at duration:
// the elapsed time has reached the duration.  Exact: no rounding anywhere.
// A zero or negative duration is always reached.
bool TicksReachDuration(uint32_t ticks, FarBuffer duration);

#endif
