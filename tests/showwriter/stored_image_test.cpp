// Stored images: run-length pairs, the choice of raw storage, decoding the
// writer's streams and the size the player decodes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/stored_image.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "player_decode.h"
#include "showfile/show_layout.h"

namespace {

using fixtures::FrameOfRuns;
using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;

// Builds the byte stream expected for a list of pairs: count first, then colour, closed by four
// zero bytes. One pair {3, 7} gives 3 7 0 0 0 0. The size is therefore 2 * pairs + 4, which the
// storage choice cases below rely on.
std::vector<uint8_t> StreamOf(const Pairs& pairs)
{
    std::vector<uint8_t> stream;
    for (auto [count, value] : pairs) stream.insert(stream.end(), {count, value});
    stream.insert(stream.end(), {0, 0, 0, 0});
    return stream;
}

// n full pairs of one colour.
Pairs FullPairs(size_t n, uint8_t colour) { return Pairs(n, {255, colour}); }

// Takes its left side by value, so the pairs are appended to a copy and the caller's list stays as
// it was.
Pairs operator+(Pairs a, const Pairs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RunCase {
    const char* what;
    // Run length in pixels, then colour. Lengths are size_t because a run may exceed the 255 that
    // one pair's count can hold; those of each case add up to 64000, a whole frame.
    std::vector<std::pair<size_t, uint8_t>> runs;
    Pairs expected;
};

// GoogleTest finds this through the namespace of RunCase and shows the case's text instead of a
// dump of its bytes, so it has to stay in the same namespace as the type.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

class RunLengthEncoding : public testing::TestWithParam<RunCase> {};

TEST_P(RunLengthEncoding, WritesTheExpectedPairs)
{
    const RunCase& c = GetParam();
    EXPECT_EQ(showwriter::EncodeRunLength(FrameOfRuns(c.runs)), StreamOf(c.expected)) << c.what;
}

// The second run fills up the frame, and its pairs follow from its length: after 510 pixels, 63490
// remain, which is 248 * 255 + 250, so 248 full pairs and one of 250. The row case works because a
// row is 320 pixels: 330 splits as 255 + 75, not at 320.
INSTANTIATE_TEST_SUITE_P(Cases, RunLengthEncoding,
                         testing::Values(
                             // 64000 = 250 * 255 + 250
                             RunCase{"one colour", {{64000, 9}}, FullPairs(250, 9) + Pairs{{250, 9}}},
                             RunCase{"a run of exactly 255 needs one pair",
                                     {{255, 1}, {63745, 2}},
                                     Pairs{{255, 1}} + FullPairs(249, 2) + Pairs{{250, 2}}},
                             RunCase{"a run of 256 is 255 and 1",
                                     {{256, 1}, {63744, 2}},
                                     Pairs{{255, 1}, {1, 1}} + FullPairs(249, 2) + Pairs{{249, 2}}},
                             RunCase{"a run of 510 is two full pairs, no empty one",
                                     {{510, 1}, {63490, 2}},
                                     Pairs{{255, 1}, {255, 1}} + FullPairs(248, 2) + Pairs{{250, 2}}},
                             RunCase{"a run of 254 fits one pair",
                                     {{254, 1}, {63746, 2}},
                                     Pairs{{254, 1}} + FullPairs(249, 2) + Pairs{{251, 2}}},
                             RunCase{"a run goes on across the end of a row",
                                     {{330, 4}, {63670, 5}},
                                     Pairs{{255, 4}, {75, 4}} + FullPairs(249, 5) + Pairs{{175, 5}}},
                             RunCase{"single pixels between runs",
                                     {{1, 7}, {63998, 0}, {1, 7}},
                                     Pairs{{1, 7}} + FullPairs(250, 0) + Pairs{{248, 0}, {1, 7}}},
                             RunCase{"colour 0 first is not mistaken for the raw marker",
                                     {{1, 0}, {1, 1}, {63998, 0}},
                                     Pairs{{1, 0}, {1, 1}} + FullPairs(250, 0) + Pairs{{248, 0}}}));

// A plain test may share the suite name, since the instantiated cases run under
// Cases/RunLengthEncoding.
TEST(RunLengthEncoding, RefusesAnythingButAFrame)
{
    // One pixel too few, one too many, and none at all: both encoders insist on exactly 64000.
    EXPECT_THROW(showwriter::EncodeRunLength(std::vector<uint8_t>(63999)), std::invalid_argument);
    EXPECT_THROW(showwriter::EncodeRunLength(std::vector<uint8_t>(64001)), std::invalid_argument);
    EXPECT_THROW(showwriter::EncodeRaw(std::vector<uint8_t>()), std::invalid_argument);
}

// Frames whose run-length streams lie on either side of the raw size.
struct ChoiceCase {
    const char* what;
    std::vector<uint8_t> frame;
    bool raw;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.what; }

// n runs of 2 pixels in alternating colours and one run for the rest.
std::vector<uint8_t> PairedRuns(size_t runs)
{
    // Takes 1 to 32000 runs. The last run gets what the others leave: 4 pixels for 31999 runs, 2
    // for 32000. Its colour continues the alternation, so it never merges with the run before it
    // and the number of runs is exact.
    std::vector<std::pair<size_t, uint8_t>> list;
    for (size_t i = 0; i + 1 < runs; ++i) list.push_back({2, static_cast<uint8_t>(i % 2)});
    list.push_back({FrameSize - 2 * (runs - 1), static_cast<uint8_t>((runs - 1) % 2)});
    return FrameOfRuns(list);
}

class StorageChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(StorageChoice, StoresRawOnlyWhenThatIsSmaller)
{
    const ChoiceCase& c = GetParam();
    std::vector<uint8_t> stored = showwriter::EncodeStoredImage(c.frame);
    EXPECT_EQ(showwriter::IsRawImage(stored), c.raw) << c.what;
    if (c.raw) {
        // Has to be an ASSERT: the next line skips the two marker bytes, which needs a vector of
        // at least that size.
        ASSERT_EQ(stored.size(), FrameSize + 2u);
        EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 2, stored.end()), c.frame);
    } else {
        EXPECT_EQ(stored, showwriter::EncodeRunLength(c.frame));
    }
}

// Raw always takes 64000 + 2 bytes. 32000 pairs take 64004, so raw wins; at a tie of 64002 the
// run-length form is kept. One colour needs only 251 pairs, 506 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageChoice,
    testing::Values(ChoiceCase{"every pixel different", fixtures::StripedFrame(), true},
                    // 31999 pairs and the closing bytes: 64002, as large as raw.
                    ChoiceCase{"a stream as large as raw stays run-length", PairedRuns(31999), false},
                    ChoiceCase{"a stream two bytes larger than raw goes raw", PairedRuns(32000), true},
                    ChoiceCase{"one colour", std::vector<uint8_t>(FrameSize, 3), false}));

// The player's decoder gives back every frame the writer stores.
TEST(StoredImageDecoding, WriterStreamsDecodeToTheirFrames)
{
    for (const auto& frame : {fixtures::StripedFrame(), PairedRuns(31999), PairedRuns(1234),
                              FrameOfRuns({{255, 0}, {510, 1}, {63235, 0}})}) {
        std::vector<uint8_t> stored = showwriter::EncodeStoredImage(frame);
        EXPECT_EQ(fixtures::PlayerDecode(stored), frame);
        EXPECT_FALSE(showwriter::MeasureStoredImage(stored).oddByte);
        // Either form, as long as the player can read it in one.
        for (const auto& form : {showwriter::EncodeRaw(frame), showwriter::EncodeRunLength(frame)}) {
            // A run-length stream can reach 2 * 64000 + 4 = 128004 bytes when no two neighbouring
            // pixels match, so a form that exceeds the buffer is skipped.
            if (form.size() <= BufferSize) {
                EXPECT_EQ(fixtures::PlayerDecode(form), frame);
            }
        }
    }
}

TEST(StoredImageDecoding, NeighbouringPairsDifferUnlessTheFirstIsFull)
{
    std::vector<uint8_t> stream = showwriter::EncodeRunLength(PairedRuns(500));
    // Starts at the second pair, so that at - 2 and at - 1 are the count and colour of the pair
    // before. The bound at + 4 leaves out the four closing zeros, which would fail the check for a
    // zero count.
    for (size_t at = 2; at + 4 < stream.size(); at += 2) {
        EXPECT_NE(stream[at], 0) << "pair at " << at;
        // Only a full pair may be followed by its own colour, as a longer run continues there.
        // Here the last run has 63002 pixels and so takes 247 full pairs and one of 17.
        if (stream[at - 2] != 255) {
            EXPECT_NE(stream[at - 1], stream[at + 1]) << "pair at " << at;
        }
    }
}

struct MeasureCase {
    const char* what;
    std::vector<uint8_t> stored;
    bool raw;
    size_t pixels;
    // Set when a byte is left over after the last whole pair; it adds no pixels.
    bool oddByte;
};

void PrintTo(const MeasureCase& c, std::ostream* out) { *out << c.what; }

// Bytes of count value, for long images.
std::vector<uint8_t> Repeated(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

// The pixel value 9 is arbitrary, as only the number of bytes after the marker counts.
std::vector<uint8_t> RawPixels(size_t pixels)
{
    std::vector<uint8_t> stored(pixels + 2, 9);
    stored[0] = RawMarker0;
    stored[1] = RawMarker1;
    return stored;
}

class Measure : public testing::TestWithParam<MeasureCase> {};

// The count is what the data describes, also beyond the Frame; up to the
// Frame it is what the player's decoder produces.
TEST_P(Measure, CountsWhatThePlayerDecodes)
{
    const MeasureCase& c = GetParam();
    showwriter::StoredImageSize size = showwriter::MeasureStoredImage(c.stored);
    EXPECT_EQ(size.raw, c.raw) << c.what;
    EXPECT_EQ(size.pixels, c.pixels) << c.what;
    EXPECT_EQ(size.oddByte, c.oddByte) << c.what;
    // Measuring does not stop at the frame's size but the decoder does: 64100 raw pixels are
    // measured in full, yet decode to 64000.
    EXPECT_EQ(fixtures::PlayerDecode(c.stored).size(), std::min<size_t>(c.pixels, FrameSize)) << c.what;
}

// Run-length cases add up the counts: {2, 8, 0, 0, 1, 9} is 2 + 0 + 1 = 3, so a zero pair in the
// middle does not end the count. Raw needs both marker bytes: {0, 2, 3, 4} begins with an empty
// pair and gives 0 + 3 = 3, and a single 0 is just an odd byte.
INSTANTIATE_TEST_SUITE_P(Cases, Measure,
                         testing::Values(MeasureCase{"nothing", {}, false, 0, false},
                                         MeasureCase{"the marker alone is an empty raw image", {0, 1}, true, 0, false},
                                         MeasureCase{"raw pixels follow the marker", {0, 1, 5, 6}, true, 2, false},
                                         MeasureCase{"0 then 2 is a run-length stream", {0, 2, 3, 4}, false, 3, false},
                                         MeasureCase{"empty pairs add nothing", {2, 8, 0, 0, 1, 9}, false, 3, false},
                                         MeasureCase{"a last byte that is no pair", {1, 7, 5}, false, 1, true},
                                         MeasureCase{"a single zero byte", {0}, false, 0, true},
                                         MeasureCase{"a raw frame", RawPixels(FrameSize), true, FrameSize, false},
                                         MeasureCase{"raw, longer than a frame", RawPixels(64100), true, 64100, false},
                                         MeasureCase{"full pairs past the buffer", Repeated(1000, 255), false,
                                                     500 * 255, false}));

}  // namespace
