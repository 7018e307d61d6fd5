// Real48 on the host: encoding and decoding slide durations; see real48.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/real48.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace showwriter {

namespace {

constexpr int Bias = 129;
constexpr int FractionBits = 39;
constexpr uint64_t Hidden = uint64_t{1} << FractionBits;
constexpr uint64_t SignBit = uint64_t{1} << FractionBits;  // bit 39 of bytes 1..5

}  // namespace

Real48 EncodeReal48(double value)
{
    if (!std::isfinite(value)) throw std::out_of_range("a Real48 holds only finite numbers");
    Real48 bytes{};
    if (value == 0) return bytes;
    bool negative = std::signbit(value);
    int exponent = 0;
    // value = m * 2^exponent with 0.5 <= |m| < 1, so the significand 2|m|
    // lies in [1, 2) and scales exactly to [2^39, 2^40).
    double m = std::frexp(std::fabs(value), &exponent);
    double scaled = std::nearbyint(std::ldexp(m, FractionBits + 1));
    uint64_t significand = static_cast<uint64_t>(scaled);
    int biased = exponent - 1 + Bias;
    if (significand == 2 * Hidden) {  // rounded up to the next power of two
        significand = Hidden;
        ++biased;
    }
    if (biased < 1 || biased > 255) {
        throw std::out_of_range("the number " + std::to_string(value) + " is out of the range of a Real48");
    }
    uint64_t low = significand - Hidden;
    if (negative) low |= SignBit;
    bytes[0] = static_cast<uint8_t>(biased);
    for (int i = 0; i < 5; ++i) bytes[1 + i] = static_cast<uint8_t>(low >> (8 * i));
    return bytes;
}

double DecodeReal48(const Real48& bytes)
{
    if (bytes[0] == 0) return 0;
    uint64_t low = 0;
    for (int i = 0; i < 5; ++i) low |= static_cast<uint64_t>(bytes[1 + i]) << (8 * i);
    uint64_t fraction = low & (SignBit - 1);
    // At most 40 significant bits and an exponent well inside a double's
    // range: the result is exact.
    double magnitude = std::ldexp(static_cast<double>(Hidden + fraction), bytes[0] - Bias - FractionBits);
    return (low & SignBit) != 0 ? -magnitude : magnitude;
}

}  // namespace showwriter
