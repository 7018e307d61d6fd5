// fuzz_make_seeds FOLDER: writes the fuzzers' seed corpora, made by the show
// writer, into FOLDER/fuzz_decoder, FOLDER/fuzz_player and
// FOLDER/fuzz_show_reader.
//
//   fuzz_decoder    the count (2 bytes, little-endian) and a stored image
//   fuzz_player     a show file from offset 25000 on
//   fuzz_show_reader  0 and a whole show file, or 1 and the file from 25000 on
//   fuzz_real48     a tick count (4 bytes) and a Real48 duration
//
// The shows are small (run-length pictures, one raw one) so that the
// fuzzers stay fast: every effect in and out, keep-palette, the X and F
// options, zero and short durations, 70 slides sharing one image, and a few
// of the broken shapes the player has to survive.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "showfile/show_layout.h"
#include "showwriter/player_image.h"
#include "showwriter/real48.h"
#include "showwriter/show_builder.h"
#include "showwriter/stored_image.h"

namespace {

namespace fs = std::filesystem;
using showwriter::Slide;

// Throws when the file can't be opened or written, which ends the run through main's handler;
// seeds written before that stay in the folder.
void Write(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A frame of horizontal bands, each in a single colour, so that run-length coding makes it small.
// The row is multiplied by the band count before the division, as the integer result would
// otherwise be 0 in every row. Bands(3, 5) has colour 5 in the top third, then 12, then 19; larger
// values wrap at 256.
std::vector<uint8_t> Bands(int bands, int seed)
{
    std::vector<uint8_t> pixels(FrameSize);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(((i / FrameWidth) * bands / FrameHeight) * 7 + seed);
    }
    return pixels;
}

// The number alone decides the name, the title, the picture (1 to 9 bands) and the colours, so the
// seeds come out the same on each run. Palette bytes stay in 0..63. Options and keepPalette keep
// their defaults, and callers set them afterwards.
Slide MakeSlide(int number, uint16_t effectIn, uint16_t effectOut, double seconds)
{
    Slide slide;
    slide.name = "S" + std::to_string(number);
    slide.title = "Slide " + std::to_string(number);
    slide.pixels = Bands(1 + number % 9, number);
    for (size_t i = 0; i < slide.palette.size(); ++i) slide.palette[i] = static_cast<uint8_t>((i * (number + 1)) % 64);
    slide.effectIn = effectIn;
    slide.effectOut = effectOut;
    slide.durationSeconds = seconds;
    return slide;
}

std::vector<uint8_t> Template() { return showwriter::MinimalPlayerTemplate(); }

// Whole show files.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Shows()
{
    // The order of the entries matters: the broken shapes further down start from shows[1], which
    // is the two-slide show effects-0. A show built between one-slide and the effects loop would
    // change them.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> shows;
    auto build = [&](const std::string& name, const std::vector<Slide>& slides) {
        shows.emplace_back(name, showwriter::BuildShowFile(Template(), "FUZZ", slides));
    };
    build("one-slide", {MakeSlide(1, 0, 0, 0)});
    // Every effect in and out, two at a time.
    for (uint16_t effect = 0; effect < 12; effect += 2) {
        // The second slide swaps the two effects of the first. With effect = 4 the slides go in
        // with 4 and out with 5, then in with 5 and out with 4, so the six shows cover 0 to 11 in
        // both directions.
        build("effects-" + std::to_string(effect),
              {MakeSlide(effect, effect, static_cast<uint16_t>(effect + 1), 0),
               MakeSlide(effect + 1, static_cast<uint16_t>(effect + 1), effect, 0.1)});
    }
    {
        // The last slide's effect out, 12, is one past the highest numbered effect, 11: a show
        // file may hold such a number.
        std::vector<Slide> slides = {MakeSlide(1, 1, 2, 0), MakeSlide(2, 3, 4, 0), MakeSlide(3, 5, 12, 0)};
        slides[0].keepPalette = true;
        slides[1].options = "F";
        slides[2].options = "XF";
        build("options", slides);
    }
    {
        Slide raw = MakeSlide(4, 10, 11, 0.5);
        // Neighbouring pixels differ by 31 modulo 251 and so are never equal, which leaves
        // run-length coding no run to shorten.
        for (size_t i = 0; i < raw.pixels.size(); ++i) raw.pixels[i] = static_cast<uint8_t>(i * 31 % 251);
        build("raw", {raw});
    }
    // 70 slides sharing one small image, laid out by hand.
    {
        showwriter::ShowLayout layout;
        layout.playerImage = showwriter::ConfigurePlayer(Template(), "FUZZ");
        std::vector<uint8_t> image = showwriter::EncodeRunLength(Bands(3, 5));
        // The image goes behind a catalogue of 70 records, so this count must match the number of
        // records pushed below. Each record gets this same offset, and the image itself is added
        // once, after the loop.
        uint32_t at = showwriter::FirstImageOffset(MaxSlides);
        for (int s = 0; s < MaxSlides; ++s) {
            showwriter::SlideRecord record;
            record.name = "N" + std::to_string(s);
            record.dataOffset = static_cast<int32_t>(at);
            record.dataSize = static_cast<uint16_t>(image.size());
            record.effectIn = static_cast<uint16_t>(s % 12);
            // Runs five effects ahead of the effect in and wraps at 12: slide 8 comes in with 8
            // and leaves with (8 + 5) % 12 = 1.
            record.effectOut = static_cast<uint16_t>((s + 5) % 12);
            layout.records.push_back(showwriter::EncodeRecord(record));
        }
        layout.chunks.push_back({at, image});
        shows.emplace_back("seventy", showwriter::LayOutShow(layout));
    }
    // Broken shapes: a count above 70, a cut catalogue, odd images.
    {
        std::vector<uint8_t> show = shows[1].second;
        // The count now exceeds both the limit of 70 and the two records present. A reader that
        // takes min(count, 70, records that fit in the file) goes on into the image bytes and
        // reads them as records.
        show[CatalogueOffset] = 200;
        shows.emplace_back("count-200", show);
        // Starts again from the intact show, so the count of 200 doesn't carry over into this
        // seed.
        show = shows[1].second;
        // Keeps the count byte, one whole record and 300 bytes after it. Where a record is longer
        // than that, the second is cut off and only the first can be read in full.
        show.resize(CatalogueOffset + 1 + SlideRecordSize + 300);
        shows.emplace_back("cut-catalogue", show);
    }
    {
        showwriter::ShowLayout layout;
        layout.playerImage = showwriter::ConfigurePlayer(Template(), "FUZZ");
        showwriter::SlideRecord record;
        std::vector<uint8_t> image(65000);
        // Fills the image with pairs of 255 and an even byte. Taken as run length and colour, its
        // 32500 pairs ask for 32500 * 255 = 8287500 pixels.
        for (size_t i = 0; i + 1 < image.size(); i += 2) {
            image[i] = 255;
            image[i + 1] = static_cast<uint8_t>(i);
        }
        record.dataOffset = static_cast<int32_t>(showwriter::FirstImageOffset(2));
        record.dataSize = 65000;
        layout.records.push_back(showwriter::EncodeRecord(record));
        // Reuses the record, already encoded above, for a second slide whose offset lies before
        // the start of the file. No chunk belongs to it.
        record.dataOffset = -1;
        record.dataSize = 2000;
        layout.records.push_back(showwriter::EncodeRecord(record));
        layout.chunks.push_back({showwriter::FirstImageOffset(2), image});
        shows.emplace_back("long-runs-and-negative-offset", showwriter::LayOutShow(layout));
    }
    shows.emplace_back("no-slides", [] {
        showwriter::ShowLayout layout;
        layout.playerImage = showwriter::ConfigurePlayer(Template(), "FUZZ");
        layout.countByte = 0;
        return showwriter::LayOutShow(layout);
    }());
    return shows;
}

// The count is passed separately from the stored bytes, so that a seed can claim more or less than
// it holds. It goes low byte first: 65000 becomes E8 FD.
std::vector<uint8_t> WithCount(uint16_t count, const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> input = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    input.insert(input.end(), stored.begin(), stored.end());
    return input;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds FOLDER\n";
        return 2;
    }
    try {
        fs::path root = argv[1];
        for (const char* name : {"fuzz_decoder", "fuzz_player", "fuzz_show_reader", "fuzz_real48"}) {
            fs::create_directories(root / name);
        }
        // Tick counts and durations: 2 s at 36 and 37 ticks, 18.2 s, 0.
        std::vector<std::pair<uint32_t, double>> waits = {{36, 2}, {37, 2}, {331, 18.2}, {0, 0}, {1573040, 86400}};
        // At 18.2 ticks a second, 36 ticks are 1.98 s and 37 are 2.03 s, so the first two seeds
        // lie on either side of a 2 s wait. Likewise 331 ticks fall just short of 18.2 s, which
        // takes 331.24.
        for (size_t i = 0; i < waits.size(); ++i) {
            auto [ticks, seconds] = waits[i];
            std::vector<uint8_t> input = {static_cast<uint8_t>(ticks), static_cast<uint8_t>(ticks >> 8),
                                          static_cast<uint8_t>(ticks >> 16), static_cast<uint8_t>(ticks >> 24)};
            showwriter::Real48 real = showwriter::EncodeReal48(seconds);
            input.insert(input.end(), real.begin(), real.end());
            Write(root / "fuzz_real48" / ("wait-" + std::to_string(i)), input);
        }

        for (const auto& [name, show] : Shows()) {
            // The leading 0 tells fuzz_show_reader that a whole file follows. The leading 1 of the
            // tail form makes it put its own player image in front.
            std::vector<uint8_t> whole = {0};
            whole.insert(whole.end(), show.begin(), show.end());
            Write(root / "fuzz_show_reader" / name, whole);
            std::vector<uint8_t> tail = {1};
            tail.insert(tail.end(), show.begin() + CatalogueOffset, show.end());
            Write(root / "fuzz_show_reader" / (name + "-tail"), tail);
            // Has no leading form byte: fuzz_player takes the first input byte as the show's count
            // byte. Each show must reach at least CatalogueOffset, or the iterator would lie past
            // its end.
            Write(root / "fuzz_player" / name, std::vector<uint8_t>(show.begin() + CatalogueOffset, show.end()));
        }
        // Only the form byte, which stands for a show file of zero bytes.
        Write(root / "fuzz_show_reader" / "empty", {0});
        // The bare player template, neither configured with a root name nor padded to the
        // catalogue offset.
        std::vector<uint8_t> lone = {0};
        for (uint8_t byte : Template()) lone.push_back(byte);
        Write(root / "fuzz_show_reader" / "template", lone);

        // Stored images, each with its own size as the count, and some with
        // other counts.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> images = {
            {"rle-bands", showwriter::EncodeRunLength(Bands(7, 1))},
            {"rle-solid", showwriter::EncodeRunLength(std::vector<uint8_t>(FrameSize, 9))},
            {"raw-short", {0, 1, 5, 6, 7, 8}},
            {"rle-odd", {3, 4, 0, 9, 2, 2, 7}},
        };
        std::vector<uint8_t> raw = showwriter::EncodeRaw(Bands(200, 3));
        for (const auto& [name, stored] : images) {
            Write(root / "fuzz_decoder" / name, WithCount(static_cast<uint16_t>(stored.size()), stored));
        }
        Write(root / "fuzz_decoder" / "raw-full", WithCount(static_cast<uint16_t>(raw.size()), raw));
        Write(root / "fuzz_decoder" / "raw-count-65000", WithCount(65000, raw));
        // Claims 60000 bytes for the first entry of images, rle-bands, whose seven plain bands
        // take far fewer. Another image placed first in that list would change this seed.
        Write(root / "fuzz_decoder" / "rle-count-beyond-data", WithCount(60000, images[0].second));
    } catch (const std::exception& error) {
        std::cerr << "fuzz_make_seeds: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
