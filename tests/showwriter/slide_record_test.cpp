// Slide records: every field at its offset, the round trip, odd bytes read
// as the player reads them, palette checks and the documented layout.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/slide_record.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace {

using showwriter::DecodeRecord;
using showwriter::EncodeRecord;
using showwriter::RecordBytes;
using showwriter::SlideRecord;

TEST(EncodeRecord, PlacesEveryField)
{
    // Fields that are not set here keep their defaults, and the checks below rely on that for the
    // mode number.
    showwriter::SlideRecord record;
    record.name = "N";
    record.title = "TT";
    // A negative offset shows the sign and the byte order at once: -2 is FF FF FF FE as a 32-bit
    // number and is stored lowest byte first.
    record.dataOffset = -2;
    record.dataSize = 0xABCD;
    record.palette[0] = 7;
    record.palette[767] = 63;
    record.effectIn = 0x0102;
    record.effectOut = 0x0304;
    record.keepPalette = 1;
    record.duration = {0x82, 0, 0, 0, 0, 0};
    record.options = "X";
    showwriter::RecordBytes bytes = showwriter::EncodeRecord(record);

    // Copies a range of the record so that a failure prints the bytes. The casts are there because
    // iterator arithmetic takes a signed distance.
    auto at = [&bytes](size_t offset, size_t count) {
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
    };
    // A text is stored as a length byte followed by its characters, so "N" is 1, 'N'. The title
    // follows at 10, after one length byte and nine characters for the name.
    EXPECT_EQ(at(0, 2), (std::vector<uint8_t>{1, 'N'}));
    EXPECT_EQ(at(10, 3), (std::vector<uint8_t>{2, 'T', 'T'}));
    EXPECT_EQ(at(36, 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    // The record above never sets a mode number, so this is the default 19 reaching the file.
    EXPECT_EQ(at(40, 2), (std::vector<uint8_t>{19, 0}));
    EXPECT_EQ(at(42, 2), (std::vector<uint8_t>{0xCD, 0xAB}));
    // The reserved bytes must be written as zeros and not left with whatever was in memory.
    EXPECT_EQ(at(44, 4), (std::vector<uint8_t>(4, 0)));
    EXPECT_EQ(bytes[48], 7);
    // The palette starts at 48 and has 768 bytes, so its last value is at 48 + 767 = 815 and the
    // effects begin right after it.
    EXPECT_EQ(bytes[815], 63);
    // Five bytes cover three fields: the two effect numbers, 0x0102 and 0x0304, with their low
    // bytes first, then the single byte of keepPalette.
    EXPECT_EQ(at(816, 5), (std::vector<uint8_t>{2, 1, 4, 3, 1}));
    EXPECT_EQ(at(821, 6), (std::vector<uint8_t>{0x82, 0, 0, 0, 0, 0}));
    EXPECT_EQ(at(827, 2), (std::vector<uint8_t>(2, 0)));
    EXPECT_EQ(at(829, 2), (std::vector<uint8_t>{1, 'X'}));
}

SlideRecord FullRecord()
{
    SlideRecord record;
    // The three texts fill their fields to the last character: 9 for the name, 25 for the title
    // and 5 for the options. The odd-length cases depend on this, because a length byte that is
    // too large must then read back as the same text.
    record.name = "NINECHARS";
    record.title = std::string(25, 'T');
    record.dataOffset = 123456789;
    record.dataSize = 65000;
    // The remainder keeps the values between 0 and 63, the range the DAC takes, and neighbouring
    // bytes differ, so a shifted palette would be noticed.
    for (size_t i = 0; i < record.palette.size(); ++i) record.palette[i] = static_cast<uint8_t>(i % 64);
    record.effectIn = 11;
    record.effectOut = 0xFFFF;
    record.keepPalette = 1;
    // The duration is held as its six encoded bytes. Records are compared by those bytes, so the
    // rounding of 18.2 cannot upset a round trip.
    record.duration = showwriter::EncodeReal48(18.2);
    // The trailing blanks count as characters of the text and must survive the round trip, not be
    // trimmed.
    record.options = "XF   ";
    return record;
}

struct RecordCase {
    const char* what;
    SlideRecord record;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.what; }

// Takes the record by value, changes that copy and returns it, so a case can be written as the
// full record with one difference.
SlideRecord With(SlideRecord record, const std::function<void(SlideRecord&)>& change)
{
    change(record);
    return record;
}

class RecordRoundTrip : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordRoundTrip, DecodeRecordUndoesEncodeRecord)
{
    const SlideRecord& record = GetParam().record;
    RecordBytes bytes = EncodeRecord(record);
    // The first check finds a field that is lost or altered on the way. The second finds bytes
    // that the encoder would write differently after a read.
    EXPECT_EQ(DecodeRecord(bytes), record);
    EXPECT_EQ(EncodeRecord(DecodeRecord(bytes)), bytes);
}

// The cases run from the defaults to the limits of the fields. Values outside the useful range are
// included because encoding and decoding must carry them through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordRoundTrip,
    testing::Values(RecordCase{"a fresh record", SlideRecord{}},
                    RecordCase{"every field used, the texts full", FullRecord()},
                    RecordCase{"empty texts", With(FullRecord(), [](auto& r) { r.name = r.title = r.options = ""; })},
                    RecordCase{"the most negative offset",
                               With(FullRecord(), [](auto& r) { r.dataOffset = INT32_MIN; })},
                    RecordCase{"offset -1 and the largest size", With(FullRecord(),
                                                                      [](auto& r) {
                                                                          // -1 sets all four offset bytes to FF and the size
                                                                          // fills its two bytes as well, so a mistake in sign
                                                                          // or width would show.
                                                                          r.dataOffset = -1;
                                                                          r.dataSize = 0xFFFF;
                                                                      })},
                    RecordCase{"odd values the player never reads", With(FullRecord(),
                                                                         [](auto& r) {
                                                                             r.modeNumber = 0x1234;
                                                                             r.keepPalette = 0xFF;
                                                                             // 0xFF is above the DAC limit of 63, and the encoder
                                                                             // still takes it. Palette values are checked by
                                                                             // PaletteProblem, not here.
                                                                             r.palette.fill(0xFF);
                                                                         })},
                    RecordCase{"texts with zero and high bytes", With(FullRecord(), [](auto& r) {
                                   // The explicit length carries the zero byte into the string.
                                   // The length byte in the record, not a terminator, decides
                                   // where a text ends.
                                   r.name = std::string("A\0B", 3);
                                   r.title = "\xFF\x80";
                                   // One zero character is a text of length 1, which must not come
                                   // back as an empty one.
                                   r.options = std::string(1, '\0');
                               })}));

// Bytes as other tools may leave them: length bytes beyond their fields,
// characters behind the length, stray reserved bytes.  The texts read as
// the player reads them: at most the field, only the counted characters.
struct BytesCase {
    const char* what;
    // Works on the encoded bytes of FullRecord(), while the next member makes the same case's
    // change to the decoded record. A case that leaves the second one empty says that the odd
    // bytes must make no difference.
    std::function<void(RecordBytes&)> edit;
    std::function<void(SlideRecord&)> expected;  // from FullRecord()
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.what; }

class RecordFromOddBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(RecordFromOddBytes, ReadsWhatThePlayerReads)
{
    // Starting from valid bytes means that the edit is the only difference from a normal record.
    RecordBytes bytes = EncodeRecord(FullRecord());
    GetParam().edit(bytes);
    SlideRecord expected = With(FullRecord(), GetParam().expected);
    SlideRecord decoded = DecodeRecord(bytes);
    EXPECT_EQ(decoded, expected);
    // Encoding what was read writes the length bytes that fit and zero
    // bytes in place of the strays; reading that again changes nothing.
    EXPECT_EQ(DecodeRecord(EncodeRecord(decoded)), decoded);
}

// Lengths past the field are cut to its capacity: 10 reads as 9 for the name, 255 as 25 for the
// title and 5 for the options. A shorter length wins over the characters behind it, so 2 turns
// NINECHARS into NI.
INSTANTIATE_TEST_SUITE_P(
    OddBytes, RecordFromOddBytes,
    testing::Values(BytesCase{"a name length byte of 10", [](auto& b) { b[RecordName] = 10; }, [](auto&) {}},
                    BytesCase{"title and options length bytes of 255",
                              [](auto& b) {
                                  b[RecordTitle] = 255;
                                  b[RecordOptions] = 255;
                              },
                              [](auto&) {}},
                    BytesCase{"a name length byte of 2 with characters behind it", [](auto& b) { b[RecordName] = 2; },
                              [](auto& r) { r.name = "NI"; }},
                    BytesCase{"options of length 0 with X and F behind", [](auto& b) { b[RecordOptions] = 0; },
                              [](auto& r) { r.options = ""; }},
                    BytesCase{"an options length byte of 6", [](auto& b) { b[RecordOptions] = 6; }, [](auto&) {}},
                    BytesCase{"stray reserved bytes",
                              [](auto& b) {
                                  // Reserved bytes have no place in SlideRecord, so reading drops
                                  // them and the decoded record equals the untouched one.
                                  std::fill_n(b.begin() + RecordReserved1, 4, 0xDD);
                                  std::fill_n(b.begin() + RecordReserved2, 2, 0xCC);
                              },
                              [](auto&) {}}));

// Bytes placed by hand at the offsets the format gives, not by the encoder.
TEST(DecodeRecord, ReadsEveryFieldAtItsOffset)
{
    // The braces set all bytes to zero. The last check needs this, since the encoder writes zeros
    // behind the texts and in the reserved fields.
    RecordBytes bytes{};
    auto put = [&bytes](size_t at, std::vector<uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, {3, 'S', 'E', 'A'});
    put(10, {1, 'T'});
    // The highest byte comes last, and 0x84 has its top bit set, so the offset must read as a
    // negative number.
    put(36, {0x01, 0x02, 0x03, 0x84});
    put(40, {19, 0});
    put(42, {0x34, 0x12});
    // Only the first three palette bytes and the last one are set, enough to show where the field
    // begins and ends.
    put(48, {63, 1, 2});
    put(815, {9});
    // Three fields in a row: 5, 0 is effect 5; 0x0B, 0x01 is 0x010B; and the final 1 is
    // keepPalette.
    put(816, {5, 0, 0x0B, 0x01, 1});
    put(821, {0x82, 0, 0, 0, 0, 0});
    put(829, {2, 'F', 'X'});
    SlideRecord record = DecodeRecord(bytes);
    EXPECT_EQ(record.name, "SEA");
    EXPECT_EQ(record.title, "T");
    EXPECT_EQ(record.dataOffset, static_cast<int32_t>(0x84030201u));
    EXPECT_EQ(record.modeNumber, 19);
    EXPECT_EQ(record.dataSize, 0x1234);
    EXPECT_EQ(record.palette[0], 63);
    EXPECT_EQ(record.palette[2], 2);
    EXPECT_EQ(record.palette[767], 9);
    EXPECT_EQ(record.effectIn, 5);
    EXPECT_EQ(record.effectOut, 0x010B);
    EXPECT_EQ(record.keepPalette, 1);
    EXPECT_EQ(record.duration, (showwriter::Real48{0x82, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.options, "FX");
    // Encoding must give back the bytes placed by hand, which ties the encoder to the same offsets
    // without relying on its own output.
    EXPECT_EQ(EncodeRecord(record), bytes);
}

TEST(EncodeRecord, RefusesTextsLongerThanTheirFields)
{
    // Each text is one character too long for its field: 10 for 9, 26 for 25 and 6 for 5. Reading
    // cuts a length that is too large, but writing must refuse, or part of the text would be lost
    // without notice.
    for (auto spoil : std::vector<std::function<void(SlideRecord&)>>{[](auto& r) { r.name = "TENCHARSXX"; },
                                                                     [](auto& r) { r.title = std::string(26, 'T'); },
                                                                     [](auto& r) { r.options = "XFXFXF"; }}) {
        // Each pass spoils a fresh full record, so an exception can come only from the one text
        // that was changed.
        EXPECT_THROW(EncodeRecord(With(FullRecord(), spoil)), std::invalid_argument);
    }
}

// One palette value to set and the message it must lead to, the same from the writer and the
// reader.
struct PaletteCase {
    const char* what;
    size_t at;  // the value set, or past the palette for none
    uint8_t value;
    const char* problem;  // nullptr: none
};

void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.what; }

class PaletteCheck : public testing::TestWithParam<PaletteCase> {};

// One check and one wording for the writer, which refuses, and the reader,
// which reports.
TEST_P(PaletteCheck, SaysTheSameToTheWriterAndTheReader)
{
    const PaletteCase& c = GetParam();
    showwriter::Slide slide = fixtures::SolidSlide("SEA", 1);
    // 63 is the highest value allowed, so the background sits at the limit and only the value set
    // below can be refused.
    slide.palette.fill(63);
    // The index 768 is just past the palette and means that nothing is changed.
    if (c.at < slide.palette.size()) slide.palette[c.at] = c.value;
    std::optional<std::string> problem = showwriter::PaletteProblem(slide.palette);
    if (!c.problem) {
        EXPECT_FALSE(problem) << *problem;
        // A good palette has no message to compare, so the writer and the reader are not tried for
        // it.
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, c.problem);

    try {
        showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "SEA", {slide});
        // Reached only if no exception came. ADD_FAILURE records the failure and lets the reader
        // half of the test still run.
        ADD_FAILURE() << "the writer took the palette";
    } catch (const std::invalid_argument& error) {
        // The writer puts the slide's number and name in front of the shared message; the reader's
        // message below comes without them.
        EXPECT_EQ(std::string(error.what()), "slide 1 (SEA): " + *problem);
    }

    // The writer refuses such a palette, so the file is built with an all-zero one and the bad
    // value is put in afterwards.
    slide.palette.fill(0);
    std::vector<uint8_t> file = showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "SEA", {slide});
    // The 1 skips the byte in front of the first record, then come the palette's place in the
    // record and the value's place in the palette. For value 301 that is 48 + 301 = 349 bytes into
    // the record.
    file[CatalogueOffset + 1 + RecordPalette + c.at] = c.value;
    showwriter::ShowInfo info = showwriter::InspectShow(file, "SEA.EXE");
    // Exactly one problem shows that the patched byte disturbed nothing else that the reader
    // checks.
    ASSERT_EQ(info.problems.size(), 1u);
    EXPECT_EQ(info.problems[0].kind, showwriter::ProblemKind::PaletteValueTooHigh);
    EXPECT_EQ(info.problems[0].message, *problem);
}

// An entry has three values in the order red, green, blue, so the entry is the index divided by 3.
// 301 is 100 * 3 + 1, the green of entry 100, and 767 is 255 * 3 + 2, the blue of entry 255.
INSTANTIATE_TEST_SUITE_P(Cases, PaletteCheck,
                         testing::Values(PaletteCase{"every value 63", 768, 0, nullptr},
                                         PaletteCase{"red of entry 0 at 64", 0, 64,
                                                     "palette entry 0 has a value of 64; the DAC takes 0 to 63"},
                                         PaletteCase{"blue of entry 255 at 255", 767, 255,
                                                     "palette entry 255 has a value of 255; the DAC takes 0 to 63"},
                                         PaletteCase{"green of entry 100 at 200", 301, 200,
                                                     "palette entry 100 has a value of 200; the DAC takes 0 to 63"}));

// The record table of docs/show-file.md against src/showfile/show_layout.h:
// every field at its offset, each directly after the one before, the texts
// one length byte more than their capacity, and the last ending at 835.
TEST(RecordLayout, TheDocumentedTableIsTheLayoutOfTheCode)
{
    // Maps the names used in the document to the values in the code. A field added to the layout
    // needs a line here and a row in the document, or the row count below no longer agrees.
    const std::map<std::string, uint16_t> constants = {
        {"RecordName", RecordName},
        {"RecordTitle", RecordTitle},
        {"RecordDataOffset", RecordDataOffset},
        {"RecordModeNumber", RecordModeNumber},
        {"RecordDataSize", RecordDataSize},
        {"RecordReserved1", RecordReserved1},
        {"RecordPalette", RecordPalette},
        {"RecordEffectIn", RecordEffectIn},
        {"RecordEffectOut", RecordEffectOut},
        {"RecordKeepPalette", RecordKeepPalette},
        {"RecordDuration", RecordDuration},
        {"RecordReserved2", RecordReserved2},
        {"RecordOptions", RecordOptions},
    };
    // Sizes that follow from a constant or are fixed by the format. Fields missing here have their
    // size checked through the offset of the next row.
    const std::map<std::string, size_t> sizes = {
        {"RecordName", 1 + NameCapacity},       {"RecordTitle", 1 + TitleCapacity},
        {"RecordPalette", PaletteSize},         {"RecordDuration", 6},
        {"RecordOptions", 1 + OptionsCapacity},
    };

    // The macro has to be a string literal, as it is joined to the path at compile time. The test
    // therefore does not depend on the directory it is started from.
    std::ifstream doc(LANTERNA_SOURCE_DIR "/docs/show-file.md");
    ASSERT_TRUE(doc) << "cannot open docs/show-file.md";
    struct Row {
        size_t offset, size;
        std::string constant;
    };
    std::vector<Row> rows;
    bool inTable = false;
    for (std::string line; std::getline(doc, line);) {
        // rfind with position 0 can match only at the start of the line, so it works as a test for
        // a prefix.
        if (line.rfind("| offset | size | field | constant |", 0) == 0) {
            inTable = true;
            std::getline(doc, line);  // the |---| line
            continue;
        }
        if (!inTable) continue;
        // The first line that does not begin with a bar ends the table, so later tables in the
        // document are not read.
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        // The leading bar is cut off because it would give an empty first cell. The closing bar
        // adds none, since getline stops when nothing follows it, and four cells remain.
        std::istringstream in(line.substr(1));
        for (std::string cell; std::getline(in, cell, '|');) {
            // Takes blanks and backquotes off both ends, so a constant set as code in the document
            // matches its plain name in the map.
            cell.erase(0, cell.find_first_not_of(" `"));
            cell.erase(cell.find_last_not_of(" `") + 1);
            cells.push_back(cell);
        }
        ASSERT_EQ(cells.size(), 4u) << line;
        // stoul throws if a cell does not start with a number, which makes the test fail instead
        // of passing over the row.
        rows.push_back({std::stoul(cells[0]), std::stoul(cells[1]), cells[3]});
    }
    ASSERT_EQ(rows.size(), constants.size()) << "the record table of docs/show-file.md";

    size_t next = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.constant);
        // Must be an ASSERT, because at() on the next line would throw for an unknown name.
        ASSERT_TRUE(constants.count(row.constant)) << "not a field constant of show_layout.h";
        EXPECT_EQ(row.offset, constants.at(row.constant));
        // "next" is where the row before ended. The name starts at 0 and takes 10 bytes, so the
        // title has to start at 10.
        EXPECT_EQ(row.offset, next) << "a gap or an overlap before it";
        if (sizes.count(row.constant)) {
            EXPECT_EQ(row.size, sizes.at(row.constant));
        }
        next = row.offset + row.size;
    }
    // The options start at 829 and take 1 + 5 bytes, so the last row has to end at 835, the size
    // of the whole record.
    EXPECT_EQ(next, SlideRecordSize);
}

}  // namespace
