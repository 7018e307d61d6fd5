// Real48 on the host: the 6-byte floating-point format of slide durations.
//
// Byte 0 is the biased exponent E (bias 129, E = 0 means the value 0 whatever
// the other bytes hold); bytes 1..5 form a 40-bit little-endian number whose
// bits 0..38 are the fraction F and bit 39 the sign S:
//   value = (-1)^S * (1 + F / 2^39) * 2^(E - 129)
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_REAL48_H
#define LANTERNA_SHOWWRITER_REAL48_H

#include <array>
#include <cstdint>

namespace showwriter {

using Real48 = std::array<uint8_t, 6>;

// The Real48 nearest to value (ties to an even fraction).  Zero (of either
// sign) is six zero bytes.  Throws std::out_of_range for NaN, infinities and
// magnitudes that do not round to a number the format holds (at least 2^-128,
// below 2^127).
Real48 EncodeReal48(double value);

// The exact value of a Real48; every one of them is a double.
double DecodeReal48(const Real48& bytes);

}  // namespace showwriter

#endif
