// Inspecting show files: every problem with its slide, records, texts, root
// names and file names, for hand-made, sparse and hostile files.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/show_reader.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "../malformed/hostile_files.h"
#include "../support/player_run.h"
#include "fixtures.h"
#include "showwriter/player_image.h"
#include "showwriter/regular_file.h"
#include "showwriter/stored_image.h"

namespace {

using showwriter::InspectShow;
using showwriter::ProblemKind;
using showwriter::SlideRecord;

// A show put together by hand: the images go back to back after the
// catalogue unless a case moves them.
struct HandShow {
    // Carries the root name HAND, so a show inspected as HAND.EXE has no file name problem unless
    // a case causes one.
    std::vector<uint8_t> player = showwriter::ConfigurePlayer(showwriter::MinimalPlayerTemplate(), "HAND");
    // When left empty, the count follows the number of records; a case sets it to make the two
    // disagree.
    std::optional<uint8_t> countByte;
    std::vector<SlideRecord> records;
    // Runs in step with records: bytes() takes images[i] for records[i], so there must be at least
    // as many images as records.
    std::vector<std::vector<uint8_t>> images;
    // Written last, so these bytes overwrite whatever the records and images put in the same
    // place.
    std::vector<showwriter::ShowLayout::Chunk> extra;

    // Gives each record the offset and size of its image, lets the case change the records, then
    // encodes them and lays out the file. The images are already placed when adjust runs, so a
    // changed offset or size makes a record disagree with the file without moving a picture. The
    // show itself is not changed.
    std::vector<uint8_t> bytes(const std::function<void(std::vector<SlideRecord>&)>& adjust = {}) const
    {
        showwriter::ShowLayout layout;
        layout.playerImage = player;
        layout.countByte = countByte;
        std::vector<SlideRecord> placed = records;
        uint64_t next = showwriter::FirstImageOffset(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            placed[i].dataOffset = static_cast<int32_t>(next);
            // The field has 16 bits, so a test image may be at most 65535 bytes long.
            placed[i].dataSize = static_cast<uint16_t>(images[i].size());
            layout.chunks.push_back({next, images[i]});
            next += images[i].size();
        }
        // The default is an empty function, which may not be called.
        if (adjust) adjust(placed);
        // Encoding has to follow adjust, or the changes of the case would not reach the file.
        for (const auto& record : placed) layout.records.push_back(showwriter::EncodeRecord(record));
        layout.chunks.insert(layout.chunks.end(), extra.begin(), extra.end());
        return showwriter::LayOutShow(layout);
    }
};

// A record with nothing to complain about. Its offset and size are left for HandShow::bytes to
// fill in.
SlideRecord Record(const char* name)
{
    SlideRecord record;
    record.name = name;
    record.title = "By hand";
    record.palette = fixtures::GreyPalette();
    record.duration = showwriter::EncodeReal48(2);
    return record;
}

std::vector<uint8_t> SolidRunLength(uint8_t colour)
{
    return showwriter::EncodeRunLength(std::vector<uint8_t>(FrameSize, colour));
}

// A run-length stream describing pixels pixels of one colour.
std::vector<uint8_t> RunLengthOf(size_t pixels)
{
    std::vector<uint8_t> stream;
    // Each pair is a count and a colour, and a count goes up to 255. The loop stops at 255 or
    // less, so for 1 pixel or more the last pair is not empty: 64000 pixels become 250 pairs of
    // 255 and one of 250, 502 bytes in all.
    for (; pixels > 255; pixels -= 255) stream.insert(stream.end(), {255, 3});
    stream.insert(stream.end(), {static_cast<uint8_t>(pixels), 3});
    return stream;
}

// The two marker bytes come before the pixels and count towards the size, so a full picture of
// 64000 pixels takes 64002 bytes. With 0 pixels only the marker is left.
std::vector<uint8_t> RawOf(size_t pixels)
{
    std::vector<uint8_t> image(pixels + 2, 5);
    image[0] = RawMarker0;
    image[1] = RawMarker1;
    return image;
}

// An MZ program of one full page without our slot: a 32-byte header and code.
std::vector<uint8_t> ForeignPlayer()
{
    // 0x90 is the no-operation instruction, which fills the code part once the header has been
    // cleared.
    std::vector<uint8_t> player(512, 0x90);
    std::fill_n(player.begin(), 32, 0);
    player[0] = 'M';
    player[1] = 'Z';
    // The number of 512-byte pages. The zero in bytes 2 and 3 means that the last page is full, so
    // the program is exactly 512 bytes long.
    player[4] = 1;
    // The header's size in paragraphs of 16 bytes: 2 * 16 = 32.
    player[8] = 2;
    return player;
}

// Slide 1 run-length, slide 2 raw.
HandShow TwoSlides()
{
    HandShow show;
    show.records = {Record("ONE"), Record("TWO")};
    // The raw image of slide 2 is the last thing in the file, so cutting the end of the file
    // damages slide 2 and leaves slide 1 whole.
    show.images = {SolidRunLength(1), showwriter::EncodeRaw(fixtures::StripedFrame())};
    return show;
}

// Small solid pictures, one colour for each slide. Counts above 70 are allowed here, for the cases
// with too many slides.
HandShow ManySlides(size_t count)
{
    HandShow show;
    for (size_t i = 0; i < count; ++i) {
        show.records.push_back(Record("MANY"));
        show.images.push_back(SolidRunLength(static_cast<uint8_t>(i)));
    }
    return show;
}

// Changes the finished file. This serves for damage that no record can express, such as a length
// byte larger than its text field, a spoilt header or a cut; changes to whole fields go through
// HandShow::bytes instead.
std::vector<uint8_t> Edited(std::vector<uint8_t> file, const std::function<void(std::vector<uint8_t>&)>& edit)
{
    edit(file);
    return file;
}

// Where a record starts, with slides counted from 1 and the count byte skipped: slide 2 is at
// 25000 + 1 + 835 = 25836. For one slide more than there are, it gives the end of the catalogue.
size_t RecordAt(int slide) { return CatalogueOffset + 1 + SlideRecordSize * static_cast<size_t>(slide - 1); }

using Found = std::multiset<std::pair<ProblemKind, int>>;

struct ProblemCase {
    const char* what;
    // A function, so the file is built when its test runs and not while the table is set up.
    std::function<std::vector<uint8_t>()> make;
    // Slide 0 stands for the file as a whole. A multiset ignores the order of the problems but
    // counts repeats, which matters where one slide has the same problem twice.
    Found expected;
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.what; }

class InspectorProblems : public testing::TestWithParam<ProblemCase> {};

// The whole set has to match, so a case also fails on a problem it did not expect, such as a
// consequence reported on another slide.
TEST_P(InspectorProblems, AreReportedWithTheirSlide)
{
    const ProblemCase& c = GetParam();
    showwriter::ShowInfo info = InspectShow(c.make(), "HAND.EXE");
    Found found;
    for (const auto& problem : info.problems) {
        found.insert({problem.kind, problem.slide});
        EXPECT_FALSE(problem.message.empty());
    }
    EXPECT_EQ(found, c.expected) << c.what;
}

// The file reader reads by the layout (the player image, the catalogue, each
// image at its offset) and finds what the reader of bytes in memory finds.
void ExpectSameInspection(const showwriter::ShowInfo& file, const showwriter::ShowInfo& memory)
{
    // The sizes of both lists are asserted before they are indexed. A failed ASSERT leaves only
    // this function, which is allowed because it returns nothing.
    EXPECT_EQ(file.fileSize, memory.fileSize);
    EXPECT_EQ(file.mzSignature, memory.mzSignature);
    EXPECT_EQ(file.playerImageSize, memory.playerImageSize);
    EXPECT_EQ(file.slotText, memory.slotText);
    EXPECT_EQ(file.rootName, memory.rootName);
    EXPECT_EQ(file.countByte, memory.countByte);
    ASSERT_EQ(file.slides.size(), memory.slides.size());
    for (size_t i = 0; i < file.slides.size(); ++i) {
        // Both sides are cast to their base so that the comparison covers the stored fields; what
        // the inspector derived from the image is compared separately below.
        EXPECT_TRUE(static_cast<const SlideRecord&>(file.slides[i]) ==
                    static_cast<const SlideRecord&>(memory.slides[i]));
        EXPECT_EQ(file.slides[i].storage, memory.slides[i].storage);
        EXPECT_EQ(file.slides[i].pixelCount, memory.slides[i].pixelCount);
    }
    ASSERT_EQ(file.problems.size(), memory.problems.size());
    for (size_t i = 0; i < file.problems.size(); ++i) {
        // Unlike the test above, this compares the problems in order and with their messages.
        EXPECT_EQ(file.problems[i].kind, memory.problems[i].kind);
        EXPECT_EQ(file.problems[i].slide, memory.problems[i].slide);
        EXPECT_EQ(file.problems[i].message, memory.problems[i].message);
    }
}

// Runs each case of the tables below a second time, from a file on disk.
TEST_P(InspectorProblems, TheFileReaderFindsTheSame)
{
    testsupport::ScratchDirectory dir;
    std::vector<uint8_t> bytes = GetParam().make();
    std::filesystem::path path = dir.write("HAND.EXE", bytes);
    // Both readers get the same path, because the file's name takes part in the inspection through
    // the root name.
    ExpectSameInspection(showwriter::InspectShowFile(path), InspectShow(bytes, path.string()));
}

// Damage to the head of the file. In the case of the cut record the file ends at 25836 + 400 =
// 26236, while the images would start at 25001 + 2 * 835 = 26671. So slide 2 has no complete
// record, and slide 1, whose record is whole, points past the end.
INSTANTIATE_TEST_SUITE_P(
    FileAndCatalogue, InspectorProblems,
    testing::Values(
        ProblemCase{"an empty file",
                    [] { return std::vector<uint8_t>(); },
                    {{ProblemKind::NotAnMzProgram, 0}, {ProblemKind::FileTooShort, 0}}},
        ProblemCase{"a file ending just before the slide count",
                    [] { return Edited(TwoSlides().bytes(), [](auto& f) { f.resize(CatalogueOffset); }); },
                    {{ProblemKind::FileTooShort, 0}}},
        ProblemCase{"no MZ at the start",
                    [] { return Edited(TwoSlides().bytes(), [](auto& f) { f[0] = 'X'; }); },
                    {{ProblemKind::NotAnMzProgram, 0}}},
        ProblemCase{"a player image 25001 bytes long",
                    [] {
                        // Bytes 2 and 3 give the bytes used in the last page, 4 and 5 the number
                        // of pages, low byte first. That makes 48 * 512 + 425 = 25001, one byte
                        // more than fits before the catalogue at 25000.
                        return Edited(TwoSlides().bytes(), [](auto& f) {
                            f[2] = 425 & 0xFF;  // 425 bytes in the last of 49 pages
                            f[3] = 425 >> 8;
                            f[4] = 49;
                            f[5] = 0;
                        });
                    },
                    {{ProblemKind::PlayerImagePastCatalogue, 0}}},
        ProblemCase{"an unconfigured player",
                    [] {
                        HandShow show = TwoSlides();
                        // The template as it comes, without a root name put in. Only that is
                        // reported, with no complaint about the file's name on top.
                        show.player = showwriter::MinimalPlayerTemplate();
                        return show.bytes();
                    },
                    {{ProblemKind::UnconfiguredPlayer, 0}}},
        ProblemCase{"a slide count of 0",
                    [] {
                        HandShow show = TwoSlides();
                        // The two records and their images are still in the file; the count alone
                        // decides that there are no slides.
                        show.countByte = 0;
                        return show.bytes();
                    },
                    {{ProblemKind::NoSlides, 0}}},
        ProblemCase{"a slide count of 71", [] { return ManySlides(71).bytes(); }, {{ProblemKind::TooManySlides, 0}}},
        ProblemCase{"the second record cut short",
                    [] { return Edited(TwoSlides().bytes(), [](auto& f) { f.resize(RecordAt(2) + 400); }); },
                    {{ProblemKind::CatalogueCutShort, 2}, {ProblemKind::DataOffsetPastEnd, 1}}},
        ProblemCase{"a name length byte of 10",
                    [] { return Edited(TwoSlides().bytes(), [](auto& f) { f[RecordAt(1) + RecordName] = 10; }); },
                    {{ProblemKind::TextTooLong, 1}}},
        ProblemCase{"title and options length bytes of 255",
                    [] {
                        // Two texts of one record are too long, and each is reported by itself, so
                        // the expected set holds the same pair twice.
                        return Edited(TwoSlides().bytes(), [](auto& f) {
                            f[RecordAt(2) + RecordTitle] = 255;
                            f[RecordAt(2) + RecordOptions] = 255;
                        });
                    },
                    {{ProblemKind::TextTooLong, 2}, {ProblemKind::TextTooLong, 2}}},
        ProblemCase{"mode number 13",
                    [] { return TwoSlides().bytes([](auto& r) { r[0].modeNumber = 13; }); },
                    {{ProblemKind::BadModeNumber, 1}}},
        ProblemCase{"a palette value of 64",
                    [] { return TwoSlides().bytes([](auto& r) { r[1].palette[300] = 64; }); },
                    {{ProblemKind::PaletteValueTooHigh, 2}}}));

// Two limits meet here: a picture has 64000 pixels, and the buffer holds 65000 bytes. The cases
// sit one step to either side of them. An offset equal to the file's size already counts as past
// the end, while an image that starts inside and runs out is a different problem.
INSTANTIATE_TEST_SUITE_P(
    Images, InspectorProblems,
    testing::Values(ProblemCase{"a data size of 65002 (a sound stream and zero bytes)",
                                [] {
                                    HandShow show = TwoSlides();
                                    // The added zero bytes are pairs with a count of 0 and give no
                                    // pixels, so the picture is still complete and the size is the
                                    // only problem.
                                    show.images[0].resize(65002, 0);
                                    return show.bytes();
                                },
                                {{ProblemKind::DataSizeTooLarge, 1}}},
                    ProblemCase{"a negative offset",
                                [] { return TwoSlides().bytes([](auto& r) { r[1].dataOffset = -1; }); },
                                {{ProblemKind::DataOffsetNegative, 2}}},
                    ProblemCase{"the most negative offset",
                                [] { return TwoSlides().bytes([](auto& r) { r[0].dataOffset = INT32_MIN; }); },
                                {{ProblemKind::DataOffsetNegative, 1}}},
                    ProblemCase{"an offset at the end of the file",
                                [] { return TwoSlides().bytes([](auto& r) { r[1].dataOffset += r[1].dataSize; }); },
                                {{ProblemKind::DataOffsetPastEnd, 2}}},
                    ProblemCase{"the largest offset",
                                [] { return TwoSlides().bytes([](auto& r) { r[0].dataOffset = INT32_MAX; }); },
                                {{ProblemKind::DataOffsetPastEnd, 1}}},
                    ProblemCase{"the last image one byte short",
                                [] { return Edited(TwoSlides().bytes(), [](auto& f) { f.pop_back(); }); },
                                {{ProblemKind::ImagePastEnd, 2}}},
                    ProblemCase{"the largest size on the last image",
                                [] { return TwoSlides().bytes([](auto& r) { r[1].dataSize = 65535; }); },
                                {{ProblemKind::DataSizeTooLarge, 2}, {ProblemKind::ImagePastEnd, 2}}},
                    ProblemCase{"raw, one pixel short",
                                [] {
                                    HandShow show = TwoSlides();
                                    // 63999 pixels and the marker, 64001 bytes.
                                    show.images[1] = RawOf(63999);
                                    return show.bytes();
                                },
                                {{ProblemKind::RawImageShort, 2}}},
                    ProblemCase{"raw, one pixel too many",
                                [] {
                                    HandShow show = TwoSlides();
                                    // One pixel more than the picture, though its 64003 bytes
                                    // still fit in the buffer; too long is reported all the same.
                                    show.images[1] = RawOf(64001);
                                    return show.bytes();
                                },
                                {{ProblemKind::RawImageLong, 2}}},
                    ProblemCase{"the raw marker alone",
                                [] {
                                    HandShow show = TwoSlides();
                                    // Two bytes are enough to make the image raw, so it is
                                    // reported as a short raw image and not as a short run-length
                                    // stream.
                                    show.images[0] = RawOf(0);
                                    return show.bytes();
                                },
                                {{ProblemKind::RawImageShort, 1}}},
                    ProblemCase{"raw and 65001 bytes long: the player reads 64998 pixels",
                                [] {
                                    HandShow show = TwoSlides();
                                    // The size is 65001, but only 65000 bytes are taken, and 65000
                                    // - 2 = 64998 pixels is still more than 64000. So the slide
                                    // has two problems.
                                    show.images[1] = RawOf(64999);
                                    return show.bytes();
                                },
                                {{ProblemKind::DataSizeTooLarge, 2}, {ProblemKind::RawImageLong, 2}}},
                    ProblemCase{"run-length, one pixel short",
                                [] {
                                    HandShow show = TwoSlides();
                                    // 250 full pairs and one of 249.
                                    show.images[0] = RunLengthOf(63999);
                                    return show.bytes();
                                },
                                {{ProblemKind::RunLengthShort, 1}}},
                    ProblemCase{"an empty image",
                                [] {
                                    HandShow show = TwoSlides();
                                    // With a size of 0 there is no marker, so the image is taken
                                    // as a run-length stream of no pixels. Its offset is that of
                                    // the next image, which lies inside the file, so the offset
                                    // draws no complaint.
                                    show.images[0].clear();
                                    return show.bytes();
                                },
                                {{ProblemKind::RunLengthShort, 1}}},
                    ProblemCase{"run-length, one pixel too many",
                                [] {
                                    HandShow show = TwoSlides();
                                    // One pixel over the picture is too long but stays within the
                                    // buffer.
                                    show.images[0] = RunLengthOf(64001);
                                    return show.bytes();
                                },
                                {{ProblemKind::RunLengthLong, 1}}},
                    ProblemCase{"run-length, exactly the buffer",
                                [] {
                                    HandShow show = TwoSlides();
                                    // 65000 pixels fill the buffer exactly, which is still only
                                    // too long; the next case shows the step to the worse problem.
                                    show.images[0] = RunLengthOf(65000);
                                    return show.bytes();
                                },
                                {{ProblemKind::RunLengthLong, 1}}},
                    ProblemCase{"run-length, one pixel past the buffer",
                                [] {
                                    HandShow show = TwoSlides();
                                    // The first count that no longer fits in the buffer. It is
                                    // reported instead of the plain excess, not in addition to it.
                                    show.images[0] = RunLengthOf(65001);
                                    return show.bytes();
                                },
                                {{ProblemKind::RunLengthBeyondBuffer, 1}}},
                    ProblemCase{"run-length, 65000 bytes of full pairs",
                                [] {
                                    HandShow show = TwoSlides();
                                    // 32500 pairs of 255 pixels make 8287500. The stored size of
                                    // 65000 is itself allowed, so the number of decoded pixels is
                                    // the only problem.
                                    show.images[1].assign(65000, 255);
                                    return show.bytes();
                                },
                                {{ProblemKind::RunLengthBeyondBuffer, 2}}},
                    ProblemCase{"problems on both slides",
                                [] {
                                    // A problem on one slide does not stop the inspection of the
                                    // next. With a size of 100 the raw image of slide 2 has 98
                                    // pixels.
                                    return TwoSlides().bytes([](auto& r) {
                                        r[0].dataOffset = -5;
                                        r[1].dataSize = 100;
                                    });
                                },
                                {{ProblemKind::DataOffsetNegative, 1}, {ProblemKind::RawImageShort, 2}}}));

// Control characters (0..31, 127) in any text a show holds: a terminal
// would act on them.  Bytes above 126 are characters of the DOS code page.
HandShow WithSlot(const std::string& text)
{
    HandShow show = TwoSlides();
    // FindRootNameSlot gives the position just before the text, hence the + 1 below. The player of
    // TwoSlides carries a slot, so the result may be used without a check.
    size_t slot = *showwriter::FindRootNameSlot(show.player);
    std::string padded = text;
    // The slot has a fixed width: a shorter text is filled up with blanks and a longer one is cut.
    // HAND becomes HAND and seven blanks.
    padded.resize(RootNameLength, ' ');
    std::copy(padded.begin(), padded.end(), show.player.begin() + static_cast<std::ptrdiff_t>(slot + 1));
    return show;
}

// One problem is reported for a text, however many control characters it holds: \r\n in a title
// counts once, while a name, a title and options give three. The NUL cases pass a length, because
// a plain literal would end at the NUL. Device names match as a whole and in any case, so lpt9 is
// one and CONSOLE is not. The changed slots also disagree with HAND.EXE, except that the first two
// lead with the control characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, InspectorProblems,
    testing::Values(ProblemCase{"a terminal title sequence in a title",
                                [] { return TwoSlides().bytes([](auto& r) { r[0].title = "\x1B]0;PWN\x07"; }); },
                                {{ProblemKind::ControlCharacters, 1}}},
                    ProblemCase{"a NUL in a name",
                                [] { return TwoSlides().bytes([](auto& r) { r[1].name = std::string("A\0B", 3); }); },
                                {{ProblemKind::ControlCharacters, 2}}},
                    ProblemCase{"a DEL in the options",
                                [] { return TwoSlides().bytes([](auto& r) { r[1].options = "X\x7F"; }); },
                                {{ProblemKind::ControlCharacters, 2}}},
                    ProblemCase{"control characters in name, title and options",
                                [] {
                                    return TwoSlides().bytes([](auto& r) {
                                        r[0].name = "\t";
                                        r[0].title = "\r\n";
                                        r[0].options = "\x1B";
                                    });
                                },
                                {{ProblemKind::ControlCharacters, 1},
                                 {ProblemKind::ControlCharacters, 1},
                                 {ProblemKind::ControlCharacters, 1}}},
                    ProblemCase{"bytes above 126 in a title",
                                [] { return TwoSlides().bytes([](auto& r) { r[0].title = "Caf\x82 \xB0\xFF"; }); },
                                {}},
                    ProblemCase{"an escape sequence in the root name slot",
                                [] { return WithSlot("\x1B]0;PWN\x07\x1B[").bytes(); },
                                // and the player looks for that name, not HAND.EXE
                                {{ProblemKind::ControlCharacters, 0}, {ProblemKind::FileNameMismatch, 0}}},
                    ProblemCase{"a NUL in the root name slot",
                                [] { return WithSlot(std::string("HAND\0", 5)).bytes(); },
                                {{ProblemKind::ControlCharacters, 0}, {ProblemKind::FileNameMismatch, 0}}},
                    ProblemCase{"a root name that is a DOS device",
                                [] { return WithSlot("CON").bytes(); },
                                {{ProblemKind::DeviceRootName, 0}, {ProblemKind::FileNameMismatch, 0}}},
                    ProblemCase{"a root name that is a DOS device in lower case",
                                [] { return WithSlot("lpt9").bytes(); },
                                {{ProblemKind::DeviceRootName, 0}, {ProblemKind::FileNameMismatch, 0}}},
                    ProblemCase{"a root name that begins like a DOS device",
                                [] { return WithSlot("CONSOLE").bytes(); },
                                {{ProblemKind::FileNameMismatch, 0}}}));

// Shows that look unusual but must be accepted without a single problem, so that the checks above
// do not grow too strict.
INSTANTIATE_TEST_SUITE_P(
    SoundShows, InspectorProblems,
    testing::Values(ProblemCase{"as laid out by the writer", [] { return TwoSlides().bytes(); }, {}},
                    ProblemCase{"70 slides", [] { return ManySlides(70).bytes(); }, {}},
                    ProblemCase{"images out of order, with gaps and stray bytes between",
                                [] {
                                    HandShow show = TwoSlides();
                                    // For two slides this is 25001 + 2 * 835 = 26671.
                                    uint32_t first = showwriter::FirstImageOffset(2);
                                    // The chunks overwrite the images that bytes() placed. The
                                    // second slide's picture starts 100 bytes in and takes 64002
                                    // bytes, and the first slide's follows after a gap of 7. The
                                    // bytes at 20000 lie between the player and the catalogue.
                                    show.extra = {{first, {0xDE, 0xAD}},
                                                  {first + 100, show.images[1]},
                                                  {first + 100 + 64002 + 7, show.images[0]},
                                                  {20000, {0x55, 0x66}}};
                                    // The records are pointed at the moved pictures with the same
                                    // sums as above; the two have to be changed together. The
                                    // sizes stay as they were.
                                    return show.bytes([first](auto& r) {
                                        r[1].dataOffset = static_cast<int32_t>(first + 100);
                                        r[0].dataOffset = static_cast<int32_t>(first + 100 + 64002 + 7);
                                    });
                                },
                                {}},
                    ProblemCase{"a player made elsewhere",
                                [] {
                                    HandShow show = TwoSlides();
                                    // Without a slot there is no stored root name that could
                                    // disagree with the file's name.
                                    show.player = ForeignPlayer();
                                    return show.bytes();
                                },
                                {}},
                    ProblemCase{"run-length without the closing zero bytes",
                                [] {
                                    HandShow show = TwoSlides();
                                    // The counts add up to exactly 64000, so the stream is
                                    // complete without anything after it.
                                    show.images[0] = RunLengthOf(64000);
                                    return show.bytes();
                                },
                                {}},
                    ProblemCase{"run-length with a last byte that is no pair",
                                [] {
                                    HandShow show = TwoSlides();
                                    // A single byte at the end has no colour to go with it and
                                    // adds no pixels. It does count towards the size, so the next
                                    // image moves by one.
                                    show.images[0].push_back(9);
                                    return show.bytes();
                                },
                                {}},
                    ProblemCase{
                        "a negative duration (the player takes it as reached)",
                        [] { return TwoSlides().bytes([](auto& r) { r[0].duration = showwriter::EncodeReal48(-3); }); },
                        {}}));

// The count is reported as the file states it, while the list of slides stops at 70.
TEST(Inspector, ListsTheFirstSeventyOfMoreSlides)
{
    showwriter::ShowInfo info = InspectShow(ManySlides(71).bytes(), "MANY.EXE");
    EXPECT_EQ(info.countByte, 71);
    EXPECT_EQ(info.slides.size(), 70u);
}

TEST(Inspector, ListsTheRecordsBeforeACutOne)
{
    std::vector<uint8_t> file = ManySlides(5).bytes();
    // The cut falls ten bytes into the fourth record, so three whole records come before it. The
    // count byte still says 5.
    file.resize(RecordAt(4) + 10);
    showwriter::ShowInfo info = InspectShow(file, "MANY.EXE");
    EXPECT_EQ(info.countByte, 5);
    EXPECT_EQ(info.slides.size(), 3u);
}

TEST(Inspector, ReadsTheFieldsOfARecord)
{
    // Changes the second slide, so that its values also prove that the reader steps over the first
    // record correctly.
    HandShow show = TwoSlides();
    show.records[1].name = "NINECHARS";
    show.records[1].title = "T";
    show.records[1].options = "XF";
    show.records[1].effectIn = 11;
    // The largest value of two bytes; read as a signed number it would come back as -1.
    show.records[1].effectOut = 0xFFFF;
    // Neither 0 nor 1, to show that the byte is kept as it is and not reduced to yes or no.
    show.records[1].keepPalette = 7;
    show.records[1].duration = {0x85, 0x9A, 0x99, 0x99, 0x99, 0x11};
    showwriter::ShowInfo info = InspectShow(show.bytes(), "HAND.EXE");
    ASSERT_EQ(info.slides.size(), 2u);
    const auto& slide = info.slides[1];
    EXPECT_EQ(slide.number, 2);
    EXPECT_EQ(slide.name, "NINECHARS");
    EXPECT_EQ(slide.title, "T");
    EXPECT_EQ(slide.options, "XF");
    EXPECT_EQ(slide.effectIn, 11);
    EXPECT_EQ(slide.effectOut, 0xFFFF);
    EXPECT_EQ(slide.keepPalette, 7);
    // A Real48 near 18.2 is off by at most 2^-36, about 1.5e-11, so the tolerance of 1e-9 leaves
    // room for that and still catches a wrong byte in the upper part of the fraction.
    EXPECT_NEAR(slide.durationSeconds, 18.2, 1e-9);
    // The second image follows directly on the first, so its offset depends on how long the first
    // one came out.
    EXPECT_EQ(slide.dataOffset, static_cast<int32_t>(showwriter::FirstImageOffset(2) + show.images[0].size()));
    // 64000 pixels and the two marker bytes; pixelCount below leaves the marker out.
    EXPECT_EQ(slide.dataSize, 64002);
    EXPECT_EQ(slide.storage, showwriter::Storage::Raw);
    EXPECT_EQ(slide.pixelCount, FrameSize);
}

TEST(Inspector, CutsTextsToTheirFields)
{
    std::vector<uint8_t> file = TwoSlides().bytes();
    // A length byte of 200 points far beyond the name. The slide is still listed, with the name
    // cut to what the field can hold, so that bytes of the fields behind it do not end up in the
    // name.
    file[RecordAt(1) + RecordName] = 200;
    showwriter::ShowInfo info = InspectShow(file, "HAND.EXE");
    ASSERT_FALSE(info.slides.empty());
    EXPECT_EQ(info.slides[0].name.size(), NameCapacity);
}

struct RootNameCase {
    const char* fileName;
    const char* rootName;
};

void PrintTo(const RootNameCase& c, std::ostream* out) { *out << c.fileName; }

class FallbackRootName : public testing::TestWithParam<RootNameCase> {};

// A player without a slot makes the inspector fall back on the file's name. An empty slotText
// tells this apart from a slot that happens to hold the same name.
TEST_P(FallbackRootName, IsTheFileNameWithoutItsExtension)
{
    HandShow show = TwoSlides();
    show.player = ForeignPlayer();
    showwriter::ShowInfo info = InspectShow(show.bytes(), GetParam().fileName);
    EXPECT_FALSE(info.rootNameFromSlot);
    EXPECT_FALSE(info.slotText);
    EXPECT_EQ(info.rootName, GetParam().rootName);
}

INSTANTIATE_TEST_SUITE_P(Cases, FallbackRootName,
                         testing::Values(RootNameCase{"show.exe", "SHOW"}, RootNameCase{"Show", "SHOW"},
                                         RootNameCase{"some/folder/pinewood.exe", "PINEWOOD"},
                                         RootNameCase{"longfilename12.exe", "LONGFILENAM"},
                                         RootNameCase{"a.b.exe", "A.B"}));

// The slot wins over the file's name. slotText keeps the blanks that fill the slot, while rootName
// is what remains without them.
TEST(Inspector, TakesTheRootNameFromTheSlotWithoutTrailingBlanks)
{
    showwriter::ShowInfo info = InspectShow(TwoSlides().bytes(), "OTHER.EXE");
    EXPECT_TRUE(info.rootNameFromSlot);
    EXPECT_EQ(info.slotText, "HAND       ");
    EXPECT_EQ(info.rootName, "HAND");
}

struct FileNameCase {
    const char* fileName;
    bool mismatch;
};

void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.fileName; }

class FileName : public testing::TestWithParam<FileNameCase> {};

// The player opens ROOTNAME.EXE; DOS names know no case.
TEST_P(FileName, MustBeTheRootNameWithExe)
{
    showwriter::ShowInfo info = InspectShow(TwoSlides().bytes(), GetParam().fileName);
    // A matching name must give no problem at all, and the rest of the test is about the one
    // problem of a wrong name.
    if (!GetParam().mismatch) {
        EXPECT_TRUE(info.ok()) << info.problems.front().message;
        return;
    }
    ASSERT_EQ(info.problems.size(), 1u);
    const auto& problem = info.problems[0];
    EXPECT_EQ(problem.kind, ProblemKind::FileNameMismatch);
    EXPECT_EQ(problem.slide, 0);
    // The whole sentence is compared, so a new wording of the message has to be made here too.
    EXPECT_EQ(problem.message, "the root name is HAND, so the player looks for HAND.EXE and will not find this file");
    EXPECT_EQ(showwriter::ProblemKindName(problem.kind), "file-name-mismatch");
}

// Only the last part of the path counts, so a folder called hand.exe does not help. The extension
// must be there and be the last one: HAND and HAND.EXE.bak both fail.
INSTANTIATE_TEST_SUITE_P(Cases, FileName,
                         testing::Values(FileNameCase{"HAND.EXE", false}, FileNameCase{"hand.exe", false},
                                         FileNameCase{"some/folder/Hand.Exe", false}, FileNameCase{"SHOW.EXE", true},
                                         FileNameCase{"HAND", true}, FileNameCase{"HAND.COM", true},
                                         FileNameCase{"HAND.EXE.bak", true}, FileNameCase{"HANDS.EXE", true},
                                         FileNameCase{"hand.exe/HAND.EX", true}));

// A player without the root name comes from the file's name, and a template
// refuses to run whatever the file is called: neither has a wrong name.
TEST(Inspector, NamesNoMismatchForAForeignPlayerOrATemplate)
{
    HandShow foreign = TwoSlides();
    foreign.player = ForeignPlayer();
    // Any file name will do here, since the root name is derived from it.
    EXPECT_TRUE(InspectShow(foreign.bytes(), "ANYTHING.EXE").ok());

    HandShow unconfigured = TwoSlides();
    unconfigured.player = showwriter::MinimalPlayerTemplate();
    showwriter::ShowInfo info = InspectShow(unconfigured.bytes(), "ANYTHING.EXE");
    // Exactly one problem: the missing configuration is reported and the name is not judged.
    ASSERT_EQ(info.problems.size(), 1u);
    EXPECT_EQ(info.problems[0].kind, ProblemKind::UnconfiguredPlayer);
}

struct NotAShowCase {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
    // An empty optional and a phrase are compared directly in the test, so "is a show" and "is
    // not, because" share one table.
    std::optional<std::string> why;  // nothing: a show
};

void PrintTo(const NotAShowCase& c, std::ostream* out) { *out << c.what; }

class NotAShow : public testing::TestWithParam<NotAShowCase> {};

// The answer is drawn from a finished inspection, so a file can have problems and still be a show.
TEST_P(NotAShow, IsSaidInOnePhrase)
{
    const NotAShowCase& c = GetParam();
    EXPECT_EQ(showwriter::WhyNotAShow(InspectShow(c.make(), "HAND.EXE")), c.why) << c.what;
}

// The phrases are tried in this order, and the first that fits is the answer: an empty file is
// also too short, but is said to have no MZ header.
const char* const NoMz = "no MZ header";
const char* const TooShort = "too short to hold a catalogue at offset 25000";
const char* const NoSlotNoCatalogue = "no root name slot and no slide catalogue";

HandShow ForeignShow()
{
    HandShow show = TwoSlides();
    show.player = ForeignPlayer();
    return show;
}

// A slot in the player is enough to call the file a show, even with a count of 0 or a wrong mode,
// provided that the count byte is there. Without a slot the catalogue has to be convincing: a
// count from 1 to 70 and a complete first record with the right mode. The second record is not
// asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotAShow,
    testing::Values(
        NotAShowCase{"an empty file", [] { return std::vector<uint8_t>(); }, NoMz},
        NotAShowCase{"a JPEG picture",
                     [] {
                         // Long enough to reach past the catalogue, so its length cannot be the
                         // reason for the answer.
                         std::vector<uint8_t> jpeg(90000, 0x37);
                         jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF, jpeg[3] = 0xE0;
                         return jpeg;
                     },
                     NoMz},
        NotAShowCase{"a show whose MZ is spoilt",
                     [] { return Edited(TwoSlides().bytes(), [](auto& f) { f[1] = 'X'; }); }, NoMz},
        NotAShowCase{"a template alone", [] { return showwriter::MinimalPlayerTemplate(); }, TooShort},
        NotAShowCase{"a show cut before the count byte",
                     [] { return Edited(TwoSlides().bytes(), [](auto& f) { f.resize(CatalogueOffset); }); }, TooShort},
        NotAShowCase{"a DOS program of 100000 bytes",
                     [] {
                         std::vector<uint8_t> program = ForeignPlayer();
                         // The filling also lands on the count byte, which then reads as 0x90, or
                         // 144, and is no possible number of slides.
                         program.resize(100000, 0x90);
                         return program;
                     },
                     NoSlotNoCatalogue},
        NotAShowCase{"a foreign player with a count of 0",
                     [] {
                         HandShow show = ForeignShow();
                         // The same count of 0 is accepted further down for our own player; here
                         // nothing else speaks for a show.
                         show.countByte = 0;
                         return show.bytes();
                     },
                     NoSlotNoCatalogue},
        NotAShowCase{"a foreign player with a count of 71",
                     [] {
                         HandShow show = ManySlides(71);
                         // The records and images are all in order, so the count of 71 alone makes
                         // the catalogue implausible.
                         show.player = ForeignPlayer();
                         return show.bytes();
                     },
                     NoSlotNoCatalogue},
        NotAShowCase{"a foreign player whose first record has mode 13",
                     [] { return ForeignShow().bytes([](auto& r) { r[0].modeNumber = 13; }); }, NoSlotNoCatalogue},
        NotAShowCase{"a foreign player whose first record is cut short",
                     [] { return Edited(ForeignShow().bytes(), [](auto& f) { f.resize(RecordAt(1) + 400); }); },
                     NoSlotNoCatalogue},
        NotAShowCase{"a foreign player with a plausible catalogue", [] { return ForeignShow().bytes(); }, std::nullopt},
        NotAShowCase{"a foreign player whose second record has mode 13",
                     [] { return ForeignShow().bytes([](auto& r) { r[1].modeNumber = 13; }); }, std::nullopt},
        NotAShowCase{"a sound show", [] { return TwoSlides().bytes(); }, std::nullopt},
        NotAShowCase{"our player with a count of 0",
                     [] {
                         HandShow show = TwoSlides();
                         // The slot identifies the player, so this is a show without slides and
                         // not some other program.
                         show.countByte = 0;
                         return show.bytes();
                     },
                     std::nullopt},
        NotAShowCase{"our player with only the count byte",
                     [] { return Edited(TwoSlides().bytes(), [](auto& f) { f.resize(CatalogueOffset + 1); }); },
                     std::nullopt},
        NotAShowCase{"our player with mode 13", [] { return TwoSlides().bytes([](auto& r) { r[0].modeNumber = 13; }); },
                     std::nullopt}));

TEST(Inspector, LooksForTheSlotOnlyInThePlayerImage)
{
    // A 64-byte MZ program without a slot, and a slot just behind it.
    HandShow show = TwoSlides();
    show.player = showwriter::MinimalPlayerTemplate();
    size_t slot = *showwriter::FindRootNameSlot(show.player);
    // Takes the slot as a whole: the signature before the position found, the byte at that
    // position and the text behind it. It has to be copied before the next statement spoils the
    // original.
    std::vector<uint8_t> slotBytes(show.player.begin() + static_cast<std::ptrdiff_t>(slot - RootNameSignatureLength),
                                   show.player.begin() + static_cast<std::ptrdiff_t>(slot + 1 + RootNameLength));
    show.player[slot] = 0;  // no longer a slot
    // Placed at the first byte after the program. A search through the whole file would find it
    // there and report a root name from the slot.
    show.extra = {{show.player.size(), slotBytes}};
    showwriter::ShowInfo info = InspectShow(show.bytes(), "ELSEWHERE.EXE");
    EXPECT_FALSE(info.rootNameFromSlot);
    EXPECT_EQ(info.rootName, "ELSEWHERE");
}

// Whatever the bytes, the inspector answers: cut a sound show at every
// boundary of its layout and around it, and spoil bytes of its head at
// random.
TEST(Inspector, NeverFailsOnBrokenFiles)
{
    std::vector<uint8_t> sound = TwoSlides().bytes();
    // Around the 28 bytes of the MZ header, the 64 bytes of the player and the count byte at
    // 25000.
    std::vector<size_t> cuts = {0, 1, 2, 27, 28, 63, 64, 65, 24999, 25000, 25001};
    // There are two records, so the third position is the end of the catalogue and the start of
    // the first image.
    for (size_t slide = 1; slide <= 3; ++slide) {
        // The steps are signed so that one of them can go back by a byte; the sum is made in long
        // and converted afterwards.
        for (long delta : {-1L, 0L, 1L, 36L, 42L})
            cuts.push_back(static_cast<size_t>(static_cast<long>(RecordAt(static_cast<int>(slide))) + delta));
    }
    // Takes one byte from the end, so that only the last image is incomplete.
    cuts.push_back(sound.size() - 1);
    for (size_t cut : cuts) {
        std::vector<uint8_t> file(sound.begin(),
                                  sound.begin() + static_cast<std::ptrdiff_t>(std::min(cut, sound.size())));
        showwriter::ShowInfo info = InspectShow(file, "CUT.EXE");
        EXPECT_FALSE(info.ok()) << "cut at " << cut;
    }

    // The fixed seed makes the generator deliver the same numbers in each run, so a failure can be
    // repeated.
    std::mt19937 random(1234);
    // Reaches from the first byte to the last one of the second record. Bytes of the pictures are
    // left alone, since the structure is in the head.
    std::uniform_int_distribution<size_t> where(0, RecordAt(3) - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file = sound;
        for (int i = 0; i < 8; ++i) file[where(random) % file.size()] = static_cast<uint8_t>(value(random));
        showwriter::ShowInfo info = InspectShow(file, "SPOILT.EXE");
        // No particular problem can be expected of random bytes. What has to hold is that the call
        // returns and that a spoilt count byte, which may say 255, does not lengthen the list
        // beyond its limit.
        EXPECT_LE(info.slides.size(), static_cast<size_t>(MaxSlides));
    }
}

// A show file that is no regular file is refused before a byte is read,
// with what it is.
class ShowNotAFile : public testing::TestWithParam<hostile::NotAFile> {};

TEST_P(ShowNotAFile, IsRefusedAtOnceWithWhatItIs)
{
    testsupport::ScratchDirectory dir;
    std::filesystem::path path = GetParam().make(dir.path() / "HAND.EXE");
    hostile::HangGuard guard(30);
    try {
        showwriter::InspectShowFile(path);
        // Reached only if the inspection returned, which is a failure here. With try and catch the
        // test can look at the error's reason, which EXPECT_THROW does not show.
        ADD_FAILURE() << "inspected";
    } catch (const showwriter::FileReadError& error) {
        EXPECT_EQ(error.reason, GetParam().reason);
        // The message is made of the path and the reason, so both parts are checked together.
        EXPECT_EQ(std::string(error.what()), "cannot read '" + path.string() + "': " + GetParam().reason);
    }
    // The function that reads a file whole has to refuse the same path.
    EXPECT_THROW(showwriter::ReadWholeFile(path), showwriter::FileReadError);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowNotAFile, testing::ValuesIn(hostile::NotRegularFiles()),
                         [](const auto& info) { return info.param.name; });

// Sparse files of 3 GB: a show followed by a hole, a hole alone, and a
// show whose images lie deep in the hole.  Inspecting them reads the
// layout only: well under a second, and a few hundred KiB.
struct SparseCase {
    const char* what;
    std::function<std::vector<uint8_t>()> head;  // the bytes before the hole
    Found expected;
};

void PrintTo(const SparseCase& c, std::ostream* out) { *out << c.what; }

class SparseShows : public testing::TestWithParam<SparseCase> {};

// The 3 is widened before the shift, because 3 << 30 does not fit in a 32-bit int. The result,
// 3221225472, is also beyond a signed 32-bit offset.
constexpr uint64_t ThreeGigabytes = uint64_t{3} << 30;

TEST_P(SparseShows, AreInspectedByTheirLayout)
{
    const SparseCase& c = GetParam();
    testsupport::ScratchDirectory dir;
    std::vector<uint8_t> head = c.head();
    // Only the head is written; the rest of the 3 GB is a hole that reads as zero bytes.
    auto path = hostile::MakeSparse(dir.path() / "HAND.EXE", ThreeGigabytes, head);
    // Set up after the head has been built and written, so that this work is not counted as part
    // of the inspection.
    hostile::PeakMemory peak;
    auto started = std::chrono::steady_clock::now();
    showwriter::ShowInfo info = showwriter::InspectShowFile(path);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 1.0);
    if (peak.available()) {
        // The 70 images of 65000 bytes come to about 4443 KiB together, more than this bound, so
        // they may not all be held in memory at the same time.
        EXPECT_LT(peak.growthKiB(), 4096);
    }
    EXPECT_EQ(info.fileSize, ThreeGigabytes);
    Found found;
    for (const auto& problem : info.problems) found.insert({problem.kind, problem.slide});
    EXPECT_EQ(found, c.expected);
}

// A hole alone is long enough to have a count byte, which reads as 0. That is why it is said to
// have no slides and not to be too short.
INSTANTIATE_TEST_SUITE_P(Cases, SparseShows,
                         testing::Values(SparseCase{"a hole",
                                                    [] { return std::vector<uint8_t>(); },
                                                    {{ProblemKind::NotAnMzProgram, 0}, {ProblemKind::NoSlides, 0}}},
                                         SparseCase{"a show and a hole", [] { return TwoSlides().bytes(); }, {}},
                                         SparseCase{"a show of 70 slides whose images lie in the hole",
                                                    [] {
                                                        // The offsets go down from just under 2 GB in steps
                                                        // of 16 MiB. The last, for i = 69, is 0x3AFF0000,
                                                        // still positive and far behind the head, and the
                                                        // first image ends below 2^31. So no offset is
                                                        // negative or past the end, and the pictures are the
                                                        // only problem.
                                                        return ManySlides(70).bytes([](auto& r) {
                                                            for (size_t i = 0; i < r.size(); ++i) {
                                                                r[i].dataOffset =
                                                                    static_cast<int32_t>(0x7FFF0000u - i * 0x01000000u);
                                                                // The largest size that is accepted, so that the
                                                                // most is read without a problem of size.
                                                                r[i].dataSize = 65000;
                                                            }
                                                        });
                                                    },
                                                    // zero bytes: a run-length stream of no pixels
                                                    [] {
                                                        // Called on the spot to build the expected set: one
                                                        // problem for each slide from 1 to 70.
                                                        Found found;
                                                        for (int s = 1; s <= 70; ++s)
                                                            found.insert({ProblemKind::RunLengthShort, s});
                                                        return found;
                                                    }()}));

// A file read whole is refused above its limit, unread.
TEST(ReadWholeFile, RefusesAFileAboveTheLimitUnread)
{
    testsupport::ScratchDirectory dir;
    // Made without a head, so the file is nothing but a hole. Its size is far above 256 MiB, or
    // 268435456 bytes.
    auto path = hostile::MakeSparse(dir.path() / "BIG.EXE", uint64_t{3} << 30);
    try {
        showwriter::ReadWholeFile(path);
        ADD_FAILURE() << "read";
    } catch (const showwriter::FileReadError& error) {
        // The exact size in the text shows that it was taken from the file's length in more than
        // 32 signed bits.
        EXPECT_EQ(error.reason, "it is 3221225472 bytes long; at most 256 MiB are read whole");
    }
    // The same kind of file below the limit is read, so it is the size that is refused and not the
    // hole.
    auto small = hostile::MakeSparse(dir.path() / "SMALL.EXE", 1000);
    EXPECT_EQ(showwriter::ReadWholeFile(small).size(), 1000u);
    // The limit can be given by the caller: 1000 bytes are one too many for 999.
    EXPECT_THROW(showwriter::ReadWholeFile(small, 999), showwriter::FileReadError);
}

}  // namespace
