// The player core's decoder: exactly the pixels a stored image produces, runs
// across row ends, raw frames, and the stop at the end of the Frame.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "platform/virtualpc/virtual_pc.h"
#include "showfile/decoder.h"
#include "showfile/show_layout.h"

namespace {

// Decodes stored bytes into a 65000-byte destination prefilled with 0xAA and
// returns the result and the destination.
struct Decoded {
    uint16_t result;
    std::vector<uint8_t> dest;
};

Decoded Decode(std::vector<uint8_t> source, uint16_t count)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    source.resize(BufferSize, 0x77);
    Decoded out{0, std::vector<uint8_t>(BufferSize, 0xAA)};
    out.result = DecodeSlide(FarBuffer{source.data()}, FarBuffer{out.dest.data()}, count);
    return out;
}

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> source;
    uint16_t count;
    std::vector<uint8_t> expectedPrefix;
};

void PrintTo(const DecodeCase&, std::ostream* out) { *out << "case"; }

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, WritesExactlyThePixelsItProduces)
{
    const DecodeCase& c = GetParam();
    Decoded out = Decode(c.source, c.count);
    EXPECT_EQ(out.result, c.expectedPrefix.size());
    for (size_t i = 0; i < c.expectedPrefix.size(); ++i) ASSERT_EQ(out.dest[i], c.expectedPrefix[i]) << "byte " << i;
    // Nothing behind the produced bytes changes.
    EXPECT_EQ(out.dest[c.expectedPrefix.size()], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeCases,
    ::testing::Values(DecodeCase{"single_run", {0x05, 0x07}, 2, {7, 7, 7, 7, 7}},
                      DecodeCase{"zero_run_adds_nothing", {0x03, 0x09, 0x00, 0x04, 0x02, 0x01}, 6, {9, 9, 9, 1, 1}},
                      DecodeCase{"odd_count_ignores_last_byte", {0x01, 0x05, 0x02, 0x06, 0x07}, 5, {5, 6, 6}},
                      DecodeCase{"count_zero", {0x00, 0x01, 0x05}, 0, {}},
                      DecodeCase{"count_one_even_with_marker", {0x00, 0x01}, 1, {}},
                      DecodeCase{"count_one_run_length", {0x05, 0x07}, 1, {}},
                      DecodeCase{"trailing_zero_pairs", {0x02, 0x03, 0x00, 0x00, 0x00, 0x00}, 6, {3, 3}},
                      DecodeCase{"raw_marker_alone", {0x00, 0x01}, 2, {}},
                      DecodeCase{"short_raw", {0x00, 0x01, 0x10, 0x20, 0x30}, 5, {0x10, 0x20, 0x30}},
                      DecodeCase{"zero_run_of_value_2_is_rle", {0x00, 0x02, 0x01, 0x08}, 4, {8}}),
    [](const auto& info) { return info.param.name; });

TEST(Decoder, RunsContinueAcrossTheRowEnd)
{
    Decoded out = Decode({0xFF, 0x01, 0xFF, 0x02}, 4);
    ASSERT_EQ(out.result, 510);
    for (int x = 0; x < 255; ++x) EXPECT_EQ(out.dest[x], 1);
    for (int x = 255; x < 320; ++x) EXPECT_EQ(out.dest[x], 2);
    for (int x = 0; x < 190; ++x) EXPECT_EQ(out.dest[320 + x], 2);
    EXPECT_EQ(out.dest[320 + 190], 0xAA);
}

TEST(Decoder, FullRawFrameIsCopiedInOrder)
{
    std::vector<uint8_t> source = {0x00, 0x01};
    for (int i = 0; i < FrameSize; ++i) source.push_back(static_cast<uint8_t>(i * 7 + i / 320));
    Decoded out = Decode(source, 64002);
    ASSERT_EQ(out.result, FrameSize);
    EXPECT_TRUE(std::equal(out.dest.begin(), out.dest.begin() + FrameSize, source.begin() + 2));
    EXPECT_EQ(out.dest[FrameSize], 0xAA);
}

// Output beyond the Frame is never written: raw data longer than a Frame and
// run-length streams that go past 64000 and past 65000 pixels all stop at
// the Frame's end.
TEST(Decoder, StopsAtTheEndOfTheFrame)
{
    std::vector<uint8_t> longRaw(BufferSize, 0x33);
    longRaw[0] = 0x00;
    longRaw[1] = 0x01;
    Decoded raw = Decode(longRaw, BufferSize);
    EXPECT_EQ(raw.result, FrameSize);
    EXPECT_EQ(raw.dest[FrameSize - 1], 0x33);
    EXPECT_EQ(raw.dest[FrameSize], 0xAA);

    std::vector<uint8_t> longRuns;
    for (int i = 0; i < 300; ++i) longRuns.insert(longRuns.end(), {0xFF, 0x44});  // 76500 pixels
    Decoded runs = Decode(longRuns, static_cast<uint16_t>(longRuns.size()));
    EXPECT_EQ(runs.result, FrameSize);
    EXPECT_EQ(runs.dest[FrameSize - 1], 0x44);
    EXPECT_EQ(runs.dest[FrameSize], 0xAA);
    EXPECT_EQ(runs.dest[BufferSize - 1], 0xAA);
}

}  // namespace
