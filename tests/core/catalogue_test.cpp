// The player core's catalogue: the count byte, records read in full, images out
// of order, broken images and option letters, on the virtual PC.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../support/player_run.h"
#include "platform/runtime.h"
#include "show_bytes.h"
#include "showfile/catalogue.h"
#include "showfile/show_path.h"

namespace {

using testsupport::RecordBytes;
using testsupport::ScratchDirectory;
using testsupport::ShowHead;
using testsupport::SolidImage;

// The player's state as start-up leaves it before the catalogue load:
// ShowPath set, the three blocks allocated.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vpc::MachineConfig config;
        config.currentDirectory = dir.path();
        machine = std::make_unique<vpc::VirtualPc>(config);
        scope = std::make_unique<vpc::MachineScope>(*machine);
        RuntimeStart();
        const char name[] = "SHOW.exe";
        std::memcpy(ShowPath, name, 8);
        ShowPathLength = 8;
        LoadBuffer = GetMem(BufferSize, 1);
        FrameBuffer = GetMem(BufferSize, 2);
        Catalogue = GetMem(CatalogueSize, 3);
    }

    void write(const std::vector<uint8_t>& file) { dir.write("SHOW.EXE", file); }
    uint8_t frame(size_t offset) const { return FrameBuffer.Base[offset]; }
    bool frameIs(uint8_t colour) const
    {
        return std::all_of(FrameBuffer.Base, FrameBuffer.Base + FrameSize, [&](uint8_t b) { return b == colour; });
    }

    ScratchDirectory dir;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<vpc::MachineScope> scope;
};

TEST_F(CatalogueTest, ImagesOutOfOrderWithGapsAndTrailingBytes)
{
    // Slide 2's image comes first, then a gap, then slide 1's, then junk.
    std::vector<RecordBytes> records(2);
    size_t imagesAt = CatalogueOffset + 1 + 2 * SlideRecordSize;
    std::vector<uint8_t> second = SolidImage(22);
    std::vector<uint8_t> first = SolidImage(11);
    records[1].image(static_cast<int32_t>(imagesAt), static_cast<uint16_t>(second.size()));
    records[0].image(static_cast<int32_t>(imagesAt + second.size() + 300), static_cast<uint16_t>(first.size()));
    // Stray bytes in every field the player does not read.
    for (auto& record : records) {
        record.bytes[RecordName] = 3;
        std::memset(&record.bytes[RecordName + 1], 0xFF, 9);
        std::memset(&record.bytes[RecordTitle], 0xEE, 26);
        record.put16(RecordModeNumber, 0x1234);
        std::memset(&record.bytes[RecordReserved1], 0xDD, 4);
        std::memset(&record.bytes[RecordReserved2], 0xCC, 2);
    }
    std::vector<uint8_t> file = ShowHead(2, records);
    std::memset(&file[100], 0x5A, 1000);  // non-zero bytes before the catalogue
    file.insert(file.end(), second.begin(), second.end());
    file.insert(file.end(), 300, 0x99);
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), 5000, 0x42);
    write(file);

    LoadCatalogue();
    ASSERT_EQ(SlideCount, 2);
    EXPECT_EQ(std::memcmp(CatalogueSlot(1).Base, records[0].bytes.data(), SlideRecordSize), 0);
    LoadSlide(1);
    EXPECT_TRUE(frameIs(11));
    LoadSlide(2);
    EXPECT_TRUE(frameIs(22));
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(machine->openFiles(), 0u);
}

TEST_F(CatalogueTest, CountByteGoesThroughTheLoadBuffer)
{
    write(testsupport::SolidShow({1, 2, 3}));
    LoadCatalogue();
    EXPECT_EQ(SlideCount, 3);
    EXPECT_EQ(LoadBuffer.Base[0], 3);
}

struct CountCase {
    const char* name;
    uint8_t countByte;
    size_t recordsInFile;
    int16_t slideCount;
    bool errorPending;
};

void PrintTo(const CountCase&, std::ostream* out) { *out << "case"; }

class CountCases : public CatalogueTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountCases, OnlyRecordsReadInFullCount)
{
    const CountCase& c = GetParam();
    std::vector<RecordBytes> records(c.recordsInFile);
    std::vector<uint8_t> file = ShowHead(c.countByte, records);
    // Half a record more, cut short by the end of the file.
    file.insert(file.end(), 400, 0x11);
    write(file);
    // The Catalogue with one slot's worth of guard bytes behind slot 70.
    std::vector<uint8_t> guarded(CatalogueSize + SlideRecordSize, 0xAB);
    Catalogue = NearBuffer(guarded.data());
    LoadCatalogue();
    EXPECT_EQ(SlideCount, c.slideCount);
    EXPECT_EQ(SlideCountByte, c.countByte);
    EXPECT_EQ(IoErrorPending(), c.errorPending);
    EXPECT_EQ(machine->openFiles(), 0u);

    // Slots 1 to SlideCount hold the file's records.
    for (int16_t s = 1; s <= SlideCount; ++s) {
        ASSERT_EQ(std::memcmp(CatalogueSlot(s).Base, records[0].bytes.data(), SlideRecordSize), 0) << "slot " << s;
    }
    // A record cut short fills only the slot after them, with what the file
    // had; nothing is read after it, and nothing is ever written past slot
    // 70.
    size_t touched = static_cast<size_t>(SlideCount) + (c.errorPending ? 1 : 0);
    if (c.errorPending) {
        const uint8_t* partial = CatalogueSlot(static_cast<int16_t>(touched)).Base;
        EXPECT_TRUE(std::all_of(partial, partial + 400, [](uint8_t b) { return b == 0x11; }));
        EXPECT_TRUE(std::all_of(partial + 400, partial + SlideRecordSize, [](uint8_t b) { return b == 0xAB; }));
    }
    auto untouched = guarded.begin() + static_cast<std::ptrdiff_t>(touched * SlideRecordSize);
    auto firstChanged = std::find_if(untouched, guarded.end(), [](uint8_t b) { return b != 0xAB; });
    EXPECT_EQ(firstChanged, guarded.end())
        << "byte " << (firstChanged - guarded.begin()) << " of the Catalogue changed";
}

INSTANTIATE_TEST_SUITE_P(Counts, CountCases,
                         ::testing::Values(CountCase{"zero", 0, 0, 0, false}, CountCase{"one", 1, 1, 1, false},
                                           CountCase{"cut_short", 3, 1, 1, true},
                                           CountCase{"seventy", 70, 70, 70, false},
                                           CountCase{"seventy_one", 71, 70, 70, false},
                                           CountCase{"two_five_five", 255, 70, 70, false},
                                           CountCase{"two_five_five_few", 255, 2, 2, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CatalogueTest, FileShorterThanTheCatalogueOffsetReadsNoCount)
{
    write(std::vector<uint8_t>(1000, 0));
    LoadCatalogue();
    EXPECT_EQ(SlideCount, 0);
    EXPECT_EQ(SlideCountByte, -1);
    EXPECT_TRUE(IoErrorPending());
}

TEST_F(CatalogueTest, FileThatCannotBeOpenedLeavesNothingRead)
{
    LoadCatalogue();
    EXPECT_EQ(SlideCount, 0);
    EXPECT_EQ(TakeIoResult(), DosFileNotFound);
}

// Broken images: what the player reads, it decodes; what was never read, it
// never decodes, so the previous Frame stays.
struct ImageCase {
    const char* name;
    int32_t offsetFromImages;  // relative to where the images start
    uint16_t dataSize;
    size_t imageBytesInFile;
    bool changesFrame;
};

void PrintTo(const ImageCase&, std::ostream* out) { *out << "case"; }

class BrokenImages : public CatalogueTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(BrokenImages, NeverReadPastTheBuffersOrDecodeUnreadBytes)
{
    const ImageCase& c = GetParam();
    std::vector<RecordBytes> records(1);
    int32_t imagesAt = CatalogueOffset + 1 + SlideRecordSize;
    records[0].image(imagesAt + c.offsetFromImages, c.dataSize);
    std::vector<uint8_t> file = ShowHead(1, records);
    std::vector<uint8_t> image(c.imageBytesInFile, 0);
    // Runs of 3 pixels of colour 9: 21333 pairs would cover 63999 pixels.
    for (size_t i = 0; i + 1 < image.size(); i += 2) {
        image[i] = 3;
        image[i + 1] = 9;
    }
    file.insert(file.end(), image.begin(), image.end());
    write(file);
    LoadCatalogue();
    ASSERT_EQ(SlideCount, 1);
    std::memset(FrameBuffer.Base, 0x55, BufferSize);
    LoadSlide(1);
    EXPECT_EQ(frame(0) == 9, c.changesFrame);
    // The FrameBuffer's last 1000 bytes are never written.
    for (size_t i = FrameSize; i < BufferSize; ++i) ASSERT_EQ(FrameBuffer.Base[i], 0x55);
    EXPECT_EQ(machine->openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Images, BrokenImages,
    ::testing::Values(ImageCase{"fits", 0, 2000, 2000, true}, ImageCase{"size_above_65000", 0, 65535, 65535, true},
                      ImageCase{"reaches_past_end", 0, 4000, 1000, true},
                      ImageCase{"offset_past_end", 10000, 2000, 2000, false},
                      ImageCase{"offset_negative", -30000, 2000, 2000, false},
                      ImageCase{"offset_minus_one", -CatalogueOffset - 1 - SlideRecordSize - 1, 2000, 2000, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(CatalogueTest, OptionLettersAreCapitalsWithinTheLength)
{
    struct OptionCase {
        std::string text;
        uint8_t length;
        bool x;
        bool f;
    };

    const OptionCase cases[] = {
        {"XF", 0, false, false},    {"xf", 2, false, false},   {"X", 1, true, false},       {"aFbX", 4, true, true},
        {"abcdX", 4, false, false}, {"abcdX", 5, true, false}, {"abcdX", 200, true, false},
    };
    for (const auto& c : cases) {
        RecordBytes record;
        record.options(c.text, c.length);
        std::memcpy(Catalogue.Base, record.bytes.data(), SlideRecordSize);
        EXPECT_EQ(SlideHasOption(1, 'X'), c.x) << c.text << "/" << int(c.length);
        EXPECT_EQ(SlideHasOption(1, 'F'), c.f) << c.text << "/" << int(c.length);
    }
}

}  // namespace
