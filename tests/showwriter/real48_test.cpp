// Real48 on the host: exact values both ways, rounding, zero, the BIOS tick
// rate and durations out of range.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/real48.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using showwriter::DecodeReal48;
using showwriter::EncodeReal48;
using showwriter::Real48;

// A number and the six bytes that stand for it. Byte 0 is the exponent plus 129, bytes 1 to 5 hold
// 39 fraction bits with the lowest byte first, and the top bit of byte 5 is the sign; the leading
// 1 is not stored. -2.5 is -1.25 * 2^1, so byte 0 is 0x82 and byte 5 is 0x20 for the quarter plus
// 0x80 for the sign, 0xA0.
struct ExactCase {
    double value;
    Real48 bytes;
};

// Seventeen digits tell neighbouring doubles apart; with the default six, 1 + 2^-39 would show as
// 1 in a failure.
void PrintTo(const ExactCase& c, std::ostream* out) { *out << std::setprecision(17) << c.value; }

class Real48Exact : public testing::TestWithParam<ExactCase> {};

TEST_P(Real48Exact, EncodesAndDecodesBothWays)
{
    // Equality without a tolerance works both ways because a double has 52 fraction bits, more
    // than the 39 stored here.
    EXPECT_EQ(EncodeReal48(GetParam().value), GetParam().bytes);
    EXPECT_EQ(DecodeReal48(GetParam().bytes), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Real48Exact,
    testing::Values(ExactCase{0.0, {0, 0, 0, 0, 0, 0}}, ExactCase{1.0, {0x81, 0, 0, 0, 0, 0}},
                    ExactCase{2.0, {0x82, 0, 0, 0, 0, 0}}, ExactCase{1.5, {0x81, 0, 0, 0, 0, 0x40}},
                    ExactCase{-1.0, {0x81, 0, 0, 0, 0, 0x80}}, ExactCase{0.5, {0x80, 0, 0, 0, 0, 0}},
                    ExactCase{3.0, {0x82, 0, 0, 0, 0, 0x40}}, ExactCase{-2.5, {0x82, 0, 0, 0, 0, 0xA0}},
                    // The extremes: the smallest magnitude and the largest.
                    ExactCase{std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}},
                    ExactCase{std::ldexp(2.0 - std::ldexp(1.0, -39), 126), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
                    // The lowest fraction bit.
                    ExactCase{1.0 + std::ldexp(1.0, -39), {0x81, 1, 0, 0, 0, 0}}));

TEST(Real48Conversion, EncodesTheBiosTickRate)
{
    // 18.2 is 1.1375 * 2^4, so byte 0 is 129 + 4 = 0x85. The fraction 0.1375 * 128 is 17.6, which
    // gives 0x11; the 0.6 left over repeats as 153.6, or 0x99, and the lowest byte rounds up to
    // 0x9A.
    Real48 ticks = {0x85, 0x9A, 0x99, 0x99, 0x99, 0x11};
    EXPECT_EQ(EncodeReal48(18.2), ticks);
    // The nearest Real48 to 18.2, within half a unit of its last place.
    EXPECT_NEAR(DecodeReal48(ticks), 18.2, std::ldexp(1.0, 4 - 40));
}

TEST(Real48Conversion, ZeroExponentIsZeroWhateverTheOtherBytes)
{
    EXPECT_EQ(DecodeReal48({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
    EXPECT_EQ(DecodeReal48({0, 0, 0, 0, 0, 0x80}), 0.0);
}

// -0.0 == 0.0 holds in C++, so it takes the bytes to show that the sign is dropped: byte 5 is 0,
// not 0x80.
TEST(Real48Conversion, NegativeZeroIsStoredAsZero) { EXPECT_EQ(EncodeReal48(-0.0), (Real48{0, 0, 0, 0, 0, 0})); }

struct RoundingCase {
    const char* what;
    double value;
    Real48 bytes;
};

void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.what; }

class Real48Rounding : public testing::TestWithParam<RoundingCase> {};

TEST_P(Real48Rounding, RoundsToNearest)
{
    EXPECT_EQ(EncodeReal48(GetParam().value), GetParam().bytes) << GetParam().what;
}

// The last place of 1.0 is worth 2^-39, so 2^-41 is a quarter of it and 3 * 2^-40 is one and a
// half, a tie between 1 and 2 that goes to 2.
INSTANTIATE_TEST_SUITE_P(
    Values, Real48Rounding,
    testing::Values(
        RoundingCase{"below half a unit goes down", 1.0 + std::ldexp(1.0, -41), {0x81, 0, 0, 0, 0, 0}},
        RoundingCase{"above half a unit goes up", 1.0 + std::ldexp(3.0, -41), {0x81, 1, 0, 0, 0, 0}},
        RoundingCase{"a tie goes to the even fraction (down)", 1.0 + std::ldexp(1.0, -40), {0x81, 0, 0, 0, 0, 0}},
        RoundingCase{"a tie goes to the even fraction (up)", 1.0 + std::ldexp(3.0, -40), {0x81, 2, 0, 0, 0, 0}},
        RoundingCase{"rounding up carries into the exponent", 2.0 - std::ldexp(1.0, -41), {0x82, 0, 0, 0, 0, 0}},
        RoundingCase{"just under the smallest rounds up to it",
                     std::ldexp(1.0 - std::ldexp(1.0, -45), -128),
                     {0x01, 0, 0, 0, 0, 0}},
        RoundingCase{"the sign stays with a rounded value", -(2.0 - std::ldexp(1.0, -41)), {0x82, 0, 0, 0, 0, 0x80}}));

struct RangeCase {
    const char* what;
    double value;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.what; }

class Real48OutOfRange : public testing::TestWithParam<RangeCase> {};

// The range is judged after rounding: a value just below 2^127 is refused because it rounds up to
// 2^127, whose exponent byte would be 256.
TEST_P(Real48OutOfRange, IsAnError) { EXPECT_THROW(EncodeReal48(GetParam().value), std::out_of_range); }

INSTANTIATE_TEST_SUITE_P(Values, Real48OutOfRange,
                         testing::Values(RangeCase{"NaN", std::numeric_limits<double>::quiet_NaN()},
                                         RangeCase{"infinity", std::numeric_limits<double>::infinity()},
                                         RangeCase{"minus infinity", -std::numeric_limits<double>::infinity()},
                                         RangeCase{"2^127", std::ldexp(1.0, 127)},
                                         RangeCase{"-2^127", -std::ldexp(1.0, 127)},
                                         RangeCase{"rounding up to 2^127", std::ldexp(2.0 - std::ldexp(1.0, -41), 126)},
                                         RangeCase{"2^-129", std::ldexp(1.0, -129)},
                                         RangeCase{"the smallest double", std::numeric_limits<double>::denorm_min()}));

TEST(Real48Conversion, DecodingAnEncodedDurationLosesLessThanHalfAUnit)
{
    for (double value : {0.1, 0.25, 2.7, 3.3333333, 59.94, 600.0, 1e-30, 1e30}) {
        double back = DecodeReal48(EncodeReal48(value));
        int exponent = 0;
        std::frexp(value, &exponent);
        // frexp scales to 0.5..1, so its exponent is one above the stored power. For 600 it is 10:
        // the last place is 2^(9 - 39) and half of it 2^(10 - 41).
        EXPECT_LE(std::fabs(back - value), std::ldexp(1.0, exponent - 41)) << value;
    }
}

}  // namespace
