// The broken show files of docs/malformed-shows.md, made from any player
// image of ours (the minimal template on the virtual PC, the real DOS player
// for DOSBox) and a root name.  The virtual PC tests, the DOSBox fixtures
// and the long runs all build their files here, so each class is one file
// wherever it is played.
//
// Every show is laid out so that it ends by itself: durations of 0, cut
// transitions, and option X on the last slide the player can read.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_MALFORMED_MALFORMED_SHOWS_H
#define LANTERNA_TESTS_MALFORMED_MALFORMED_SHOWS_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "showfile/show_layout.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "showwriter/stored_image.h"

namespace malformed {

// A frame of one colour.
inline std::vector<uint8_t> SolidFrame(uint8_t colour) { return std::vector<uint8_t>(FrameSize, colour); }

// A run-length stream of pixels pixels of colour, in runs of at most 250
// (so that it never begins with the raw marker), with no closing pairs.
inline std::vector<uint8_t> RunsOf(size_t pixels, uint8_t colour)
{
    std::vector<uint8_t> stream;
    while (pixels > 0) {
        auto run = static_cast<uint8_t>(pixels > 250 ? 250 : pixels);
        stream.push_back(run);
        stream.push_back(colour);
        pixels -= run;
    }
    return stream;
}

// A frame whose pixel i is colour + i % 5: a picture in which a shift or a
// wrong start shows.
inline std::vector<uint8_t> PatternFrame(uint8_t colour)
{
    std::vector<uint8_t> frame(FrameSize);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(colour + i % 5);
    return frame;
}

inline showwriter::SlideRecord Record(int number, int32_t offset, size_t size, bool last)
{
    showwriter::SlideRecord record;
    record.name = "S" + std::to_string(number);
    record.title = "Slide " + std::to_string(number);
    record.dataOffset = offset;
    record.dataSize = static_cast<uint16_t>(size);
    for (size_t i = 0; i < record.palette.size(); ++i) record.palette[i] = static_cast<uint8_t>((i + number) % 64);
    record.duration = {};  // 0 s
    if (last) record.options = "X";
    return record;
}

// Builds shows for one player image and root name.
class ShowMaker {
public:
    ShowMaker(std::span<const uint8_t> playerTemplate, std::string rootName)
        : player_(showwriter::ConfigurePlayer(playerTemplate, rootName)), rootName_(std::move(rootName))
    {
        if (player_.size() > 20000) throw std::invalid_argument("the player image leaves no room below 20000");
    }

    const std::vector<uint8_t>& player() const { return player_; }

    // A show of the given images, back to back after the records, one slide
    // each; sizes[i] overrides the recorded size of image i when set (>= 0);
    // offsets[i] (when not kNoOverride) overrides its offset.
    static constexpr int64_t kNoOverride = INT64_MIN;
    std::vector<uint8_t> show(const std::vector<std::vector<uint8_t>>& images, std::vector<int64_t> sizes = {},
                              std::vector<int64_t> offsets = {}, std::optional<uint8_t> countByte = {}) const
    {
        showwriter::ShowLayout layout;
        layout.playerImage = player_;
        layout.countByte = countByte;
        uint64_t at = showwriter::FirstImageOffset(images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            int64_t size = i < sizes.size() && sizes[i] >= 0 ? sizes[i] : static_cast<int64_t>(images[i].size());
            int64_t offset = i < offsets.size() && offsets[i] != kNoOverride ? offsets[i] : static_cast<int64_t>(at);
            layout.records.push_back(
                showwriter::EncodeRecord(Record(static_cast<int>(i + 1), static_cast<int32_t>(offset),
                                                static_cast<size_t>(size), i + 1 == images.size())));
            layout.chunks.push_back({at, images[i]});
            at += images[i].size();
        }
        layout.fileSize = at;
        return showwriter::LayOutShow(layout);
    }

    // A show of n slides (1..70) sharing one solid image of colour 11; the
    // last has option X.
    std::vector<uint8_t> sharedImageShow(size_t n, std::optional<uint8_t> countByte = {}) const
    {
        std::vector<uint8_t> image = showwriter::EncodeRunLength(SolidFrame(11));
        showwriter::ShowLayout layout;
        layout.playerImage = player_;
        layout.countByte = countByte;
        uint64_t at = showwriter::FirstImageOffset(n);
        for (size_t i = 0; i < n; ++i) {
            layout.records.push_back(showwriter::EncodeRecord(
                Record(static_cast<int>(i + 1), static_cast<int32_t>(at), image.size(), i + 1 == n)));
        }
        layout.chunks.push_back({at, image});
        return showwriter::LayOutShow(layout);
    }

private:
    std::vector<uint8_t> player_;
    std::string rootName_;
};

// What the player does with a show, on the virtual PC and on DOS alike.
enum class Ending {
    Credits,   // the show played; the credit lines on a cleared text screen
    Silent,    // the show played; a read error was pending, so no credits
    NoSlides,  // "Lanterna aborted.  No slides in root file ..."
};

struct MalformedCase {
    std::string name;  // also the fixture kind
    std::function<std::vector<uint8_t>(const ShowMaker&)> make;
    // The player.
    Ending ending;
    int slideLoads;  // LoadSlide calls (0 when there is no show)
    // The picture at the last slide's wait; empty: not checked.
    std::function<std::vector<uint8_t>()> lastPicture;
    // The inspector: the problem kinds, in order, and `lanterna info`'s exit code.
    std::vector<std::string> problems;
    int infoExit;
};

// Image i of a two-slide show where slide 2 is the broken one.
inline std::vector<std::vector<uint8_t>> GoodThen(std::vector<uint8_t> second)
{
    return {showwriter::EncodeRunLength(SolidFrame(21)), std::move(second)};
}

inline std::vector<MalformedCase> MalformedCases()
{
    using V = std::vector<uint8_t>;
    auto solid = [](uint8_t c) { return [c] { return SolidFrame(c); }; };
    std::vector<MalformedCase> cases;

    cases.push_back({"count-zero",
                     [](const ShowMaker& m) { return m.show({showwriter::EncodeRunLength(SolidFrame(5))}, {}, {}, 0); },
                     Ending::NoSlides,
                     0,
                     {},
                     {"no-slides"},
                     1});

    // 70 records in the file, a count byte above 70: the first 70 play.
    cases.push_back({"count-71",
                     [](const ShowMaker& m) { return m.sharedImageShow(70, 71); },
                     Ending::Credits,
                     71,
                     solid(11),
                     {"too-many-slides"},
                     1});
    cases.push_back({"count-255",
                     [](const ShowMaker& m) { return m.sharedImageShow(70, 255); },
                     Ending::Credits,
                     71,
                     solid(11),
                     {"too-many-slides"},
                     1});
    // The count says 200, but the file ends inside record 3: slides 1 and 2
    // play, over and over (the X is on slide 70, which is never read), until
    // a key; the failed read leaves its error pending.
    cases.push_back({"count-200-two-records",
                     [](const ShowMaker& m) {
                         V file = m.sharedImageShow(3, 200);
                         // Move the image before the catalogue, then cut record 3.
                         V image = showwriter::EncodeRunLength(SolidFrame(11));
                         std::copy(image.begin(), image.end(), file.begin() + 20000);
                         for (int s = 0; s < 3; ++s) {
                             size_t record = CatalogueOffset + 1 + SlideRecordSize * static_cast<size_t>(s);
                             file[record + RecordDataOffset] = 20000 & 0xFF;
                             file[record + RecordDataOffset + 1] = 20000 >> 8;
                             file[record + RecordDataOffset + 2] = 0;
                             file[record + RecordDataOffset + 3] = 0;
                         }
                         file.resize(CatalogueOffset + 1 + SlideRecordSize * 2 + 400);
                         return file;
                     },
                     Ending::Silent,
                     -1,
                     solid(11),
                     {"too-many-slides", "catalogue-cut-short"},
                     1});
    // The count says 3, the file ends inside record 3; record 2 carries X.
    cases.push_back({"catalogue-cut-short",
                     [](const ShowMaker& m) {
                         V file = m.sharedImageShow(3);
                         V image = showwriter::EncodeRunLength(SolidFrame(11));
                         std::copy(image.begin(), image.end(), file.begin() + 20000);
                         for (int s = 0; s < 2; ++s) {
                             size_t record = CatalogueOffset + 1 + SlideRecordSize * static_cast<size_t>(s);
                             file[record + RecordDataOffset] = 20000 & 0xFF;
                             file[record + RecordDataOffset + 1] = 20000 >> 8;
                             file[record + RecordDataOffset + 2] = 0;
                             file[record + RecordDataOffset + 3] = 0;
                         }
                         size_t second = CatalogueOffset + 1 + SlideRecordSize;
                         file[second + RecordOptions] = 1;
                         file[second + RecordOptions + 1] = 'X';
                         file.resize(CatalogueOffset + 1 + SlideRecordSize * 2 + 400);
                         return file;
                     },
                     Ending::Silent,
                     3,
                     solid(11),
                     {"catalogue-cut-short"},
                     1});

    // A size of 65535 with as many bytes in the file: 65000 are read.
    cases.push_back({"data-size-above-65000",
                     [](const ShowMaker& m) {
                         V image = RunsOf(FrameSize, 7);
                         image.resize(65535, 0);  // empty pairs
                         return m.show({image});
                     },
                     Ending::Credits,
                     2,
                     solid(7),
                     {"data-size-too-large"},
                     1});
    // Slide 2 cannot be read: slide 1's picture stays in the FrameBuffer.
    cases.push_back(
        {"data-offset-negative",
         [](const ShowMaker& m) {
             return m.show(GoodThen(showwriter::EncodeRunLength(SolidFrame(9))), {}, {ShowMaker::kNoOverride, -5});
         },
         Ending::Silent,
         3,
         solid(21),
         {"data-offset-negative"},
         1});
    cases.push_back({"data-offset-minus-2g",
                     [](const ShowMaker& m) {
                         return m.show(GoodThen(showwriter::EncodeRunLength(SolidFrame(9))), {},
                                       {ShowMaker::kNoOverride, INT32_MIN});
                     },
                     Ending::Silent,
                     3,
                     solid(21),
                     {"data-offset-negative"},
                     1});
    cases.push_back(
        {"data-offset-past-end",
         [](const ShowMaker& m) {
             return m.show(GoodThen(showwriter::EncodeRunLength(SolidFrame(9))), {}, {ShowMaker::kNoOverride, 200000});
         },
         Ending::Silent,
         3,
         solid(21),
         {"data-offset-past-end"},
         1});
    // The first slide cannot be read at all: the screen stays black (not
    // whatever the FrameBuffer's fresh memory held).
    cases.push_back({"first-slide-unreadable",
                     [](const ShowMaker& m) { return m.show({showwriter::EncodeRunLength(SolidFrame(9))}, {}, {-5}); },
                     Ending::Silent,
                     2,
                     solid(0),
                     {"data-offset-negative"},
                     1});
    // The first slide's image is cut short by the end of the file: what
    // was read is decoded, over black.
    cases.push_back({"first-slide-cut-short",
                     [](const ShowMaker& m) {
                         V image;
                         for (int i = 0; i < 500; ++i) image.insert(image.end(), {3, 9});
                         return m.show({image}, {4000});
                     },
                     Ending::Silent,
                     2,
                     [] {
                         V frame = SolidFrame(0);
                         std::fill(frame.begin(), frame.begin() + 1500, 9);
                         return frame;
                     },
                     {"image-past-end"},
                     1});
    // Slide 2 says 4000 bytes, the file holds 1000 of them (500 runs of 3
    // pixels): those are decoded over slide 1's picture.
    cases.push_back({"image-past-end",
                     [](const ShowMaker& m) {
                         V image;
                         for (int i = 0; i < 500; ++i) image.insert(image.end(), {3, 9});
                         return m.show(GoodThen(image), {-1, 4000});
                     },
                     Ending::Silent,
                     3,
                     [] {
                         V frame = SolidFrame(21);
                         std::fill(frame.begin(), frame.begin() + 1500, 9);
                         return frame;
                     },
                     {"image-past-end"},
                     1});
    // Run-length streams describing more than a Frame: the decoder stops at
    // 64000 pixels.
    cases.push_back({"run-length-beyond-64000",
                     [](const ShowMaker& m) {
                         V image = RunsOf(FrameSize, 4);
                         V more = RunsOf(500, 6);
                         image.insert(image.end(), more.begin(), more.end());
                         return m.show({image});
                     },
                     Ending::Credits,
                     2,
                     solid(4),
                     {"run-length-long"},
                     1});
    cases.push_back({"run-length-beyond-65000",
                     [](const ShowMaker& m) {
                         V image = RunsOf(63990, 4);
                         V more = RunsOf(120000 - 63990, 6);
                         image.insert(image.end(), more.begin(), more.end());
                         return m.show({image});
                     },
                     Ending::Credits,
                     2,
                     [] {
                         V frame = SolidFrame(4);
                         std::fill(frame.begin() + 63990, frame.end(), 6);
                         return frame;
                     },
                     {"run-length-beyond-buffer"},
                     1});
    // Raw data of 64998 pixels (the whole LoadBuffer): the first 64000 show.
    cases.push_back({"raw-longer-than-frame",
                     [](const ShowMaker& m) {
                         V image = {0, 1};
                         V pixels = PatternFrame(30);
                         image.insert(image.end(), pixels.begin(), pixels.end());
                         image.insert(image.end(), 998, 0xEE);
                         return m.show({image});
                     },
                     Ending::Credits,
                     2,
                     [] { return PatternFrame(30); },
                     {"raw-image-long"},
                     1});

    cases.push_back({"zero-length-file",
                     [](const ShowMaker&) { return V{}; },
                     Ending::NoSlides,
                     0,
                     {},
                     {"not-an-mz-program", "file-too-short"},
                     1});
    // The player image alone, as a configured player that was never given
    // a show.
    cases.push_back({"shorter-than-25000",
                     [](const ShowMaker& m) { return m.player(); },
                     Ending::NoSlides,
                     0,
                     {},
                     {"file-too-short"},
                     1});
    cases.push_back({"shorter-than-25000-by-one",
                     [](const ShowMaker& m) {
                         V file = m.player();
                         file.resize(CatalogueOffset, 0);
                         return file;
                     },
                     Ending::NoSlides,
                     0,
                     {},
                     {"file-too-short"},
                     1});
    // The player never looks at the MZ header; DOS would not load the file
    // as this program, so this one is for the host alone.
    cases.push_back({"not-an-mz-program",
                     [](const ShowMaker& m) {
                         V file = m.show({showwriter::EncodeRunLength(SolidFrame(8))});
                         file[0] = 'X';
                         file[1] = 'Y';
                         return file;
                     },
                     Ending::Credits,
                     2,
                     solid(8),
                     {"not-an-mz-program"},
                     1});
    // The MZ header claims 30000 bytes: DOS loads the catalogue's start as
    // part of the program; the show itself is untouched.
    cases.push_back({"player-image-past-25000",
                     [](const ShowMaker& m) {
                         V file = m.show({showwriter::EncodeRunLength(SolidFrame(12))});
                         uint16_t pages = (30000 + 511) / 512;
                         uint16_t last = 30000 % 512;
                         file[2] = static_cast<uint8_t>(last);
                         file[3] = static_cast<uint8_t>(last >> 8);
                         file[4] = static_cast<uint8_t>(pages);
                         file[5] = static_cast<uint8_t>(pages >> 8);
                         return file;
                     },
                     Ending::Credits,
                     2,
                     solid(12),
                     {"player-image-past-catalogue"},
                     1});
    // Control characters in the texts (a terminal title sequence, a screen
    // clear, a bell): the player never shows them and plays; the host tools
    // report them and print them escaped.
    cases.push_back({"texts-with-control-characters",
                     [](const ShowMaker& m) {
                         V file = m.show({showwriter::EncodeRunLength(SolidFrame(13))});
                         auto put = [&file](size_t at, const std::string& text) {
                             file[CatalogueOffset + 1 + at] = static_cast<uint8_t>(text.size());
                             std::copy(text.begin(), text.end(),
                                       file.begin() + static_cast<std::ptrdiff_t>(CatalogueOffset + 2 + at));
                         };
                         put(RecordName, "\x1B[2J");
                         put(RecordTitle, "\x1B]0;PWN\x07\x1B[");
                         put(RecordOptions, "X\x07");
                         return file;
                     },
                     Ending::Credits,
                     2,
                     solid(13),
                     {"control-characters", "control-characters", "control-characters"},
                     1});
    return cases;
}

}  // namespace malformed

#endif
