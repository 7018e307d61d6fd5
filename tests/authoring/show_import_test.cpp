// Checks lanterna init --from: a show file read back as palette pictures and a
// script, and built again from them into the same catalogue and images.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/show_compiler.h"
#include "authoring/show_import.h"
#include "authoring/show_script.h"
#include "authoring/show_text.h"
#include "authoring/starter_script.h"
#include "fixtures.h"
#include "showfile/show_layout.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"
#include "showwriter/slide_record.h"
#include "showwriter/stored_image.h"

namespace {

namespace fs = std::filesystem;
using authoring::Rgb8;
using authoringtest::Lanterna;
using showwriter::Real48;
using showwriter::RecordBytes;
using showwriter::SlideRecord;
using testsupport::ScratchDirectory;

using Frame = std::vector<uint8_t>;

// The callback runs once per pixel, top row first and left to right, and its result lands at y *
// FrameWidth + x. Pixel (5, 2) of a 320-wide frame is therefore byte 645.
Frame MakeFrame(const std::function<uint8_t(int x, int y)>& at)
{
    Frame frame(FrameSize);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) frame[static_cast<size_t>(y * FrameWidth + x)] = at(x, y);
    }
    return frame;
}

// Long runs: stored run-length.
Frame Stripes(int seed)
{
    // Gives twenty bands of ten rows, each band one colour index. With seed 2, row 35 holds 35 /
    // 10 + 2 = 5, and the indices used run from 2 to 21.
    return MakeFrame([=](int, int y) { return static_cast<uint8_t>(y / 10 + seed); });
}
// No runs at all: stored raw.
Frame Noise(int seed)
{
    // The unsigned factor makes the product wrap modulo 2^32, and the shift keeps its top byte.
    // One step to the right adds 7 to the sum, which moves that byte by 83 or 84 modulo 256, so
    // two neighbours in a row are never equal.
    return MakeFrame([=](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + seed) * 2654435761u >> 24); });
}
// Runs of 1 and 3 pixels by turns: a run-length stream of 64004 bytes, two
// more than raw.
Frame NearlyRaw()
{
    Frame frame(FrameSize);
    uint8_t value = 0;
    // Only the inner loop advances i, and its own bound check keeps the last run inside the frame.
    // Two runs cover 4 pixels, so the frame takes 32000 of them. When value wraps from 255 to 0 it
    // still goes from odd to even, so the lengths keep alternating and adjacent runs keep
    // different colours.
    for (size_t i = 0; i < FrameSize;) {
        size_t run = (value % 2 == 0) ? 1 : 3;
        for (size_t k = 0; k < run && i < FrameSize; ++k) frame[i++] = value;
        ++value;
    }
    return frame;
}

// A palette is a plain function of its seed: equal seeds give equal palettes, which the cases on
// shared palettes rely on. The modulo keeps each component in the 6-bit range 0 to 63. For seed 2,
// component 3 is 15 + 22 = 37.
showwriter::Palette MakePalette(int seed)
{
    showwriter::Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 5 + seed * 11) % 64);
    return palette;
}

// One slide of a crafted show: its record (offset and size filled in by
// Craft) and its stored image.
struct CraftedSlide {
    SlideRecord record;
    // These are the bytes as they go into the file, already encoded and not pixels. Passing them
    // in encoded lets a case pick raw or run-length itself instead of leaving the choice to the
    // builder.
    std::vector<uint8_t> image;
};

// Fills a record with ordinary values, which a case then overwrites where it needs odd ones. The
// offset and the size stay unset here, because they depend on the images laid out before this one.
CraftedSlide Slide(const std::string& name, std::vector<uint8_t> image, int paletteSeed = 0, double seconds = 2)
{
    CraftedSlide slide;
    slide.record.name = name;
    slide.record.title = "The " + name;
    slide.record.palette = MakePalette(paletteSeed);
    slide.record.effectIn = 1;
    slide.record.effectOut = 2;
    slide.record.duration = showwriter::EncodeReal48(seconds);
    slide.image = std::move(image);
    return slide;
}

// A player made elsewhere: an MS-DOS program without our root name slot.
std::vector<uint8_t> OtherPlayer()
{
    std::vector<uint8_t> player = showwriter::MinimalPlayerTemplate();
    auto slot = showwriter::FindRootNameSlot(player);
    EXPECT_TRUE(slot.has_value());
    // Overwrites the 13 bytes directly in front of the slot and keeps the length of the player, so
    // everything behind it stays at its offset. Shows built on this player are expected to import
    // with ours false.
    std::fill(player.begin() + static_cast<std::ptrdiff_t>(*slot - 13),
              player.begin() + static_cast<std::ptrdiff_t>(*slot), 'Q');
    return player;
}

// A show laid out by hand: the images back to back from the catalogue on,
// in the given order of the slides (0-based; empty for slide order).
std::vector<uint8_t> Craft(const std::vector<uint8_t>& player, std::vector<CraftedSlide> slides,
                           std::vector<int> order = {})
{
    if (order.empty()) {
        for (size_t i = 0; i < slides.size(); ++i) order.push_back(static_cast<int>(i));
    }
    showwriter::ShowLayout layout;
    layout.playerImage = player;
    // The first image's place depends on the number of slides, since the records come before the
    // images.
    uint64_t offset = showwriter::FirstImageOffset(slides.size());
    // Offsets are handed out in file order, while each record stays with its slide. With the order
    // {2, 0, 1} the third slide's image comes first, then the first slide's, then the second's.
    for (int i : order) {
        CraftedSlide& slide = slides[static_cast<size_t>(i)];
        slide.record.dataOffset = static_cast<int32_t>(offset);
        // The size field has 16 bits, so an image must stay below 65536 bytes. A raw frame with
        // its two marker bytes takes 64002.
        slide.record.dataSize = static_cast<uint16_t>(slide.image.size());
        layout.chunks.push_back({offset, slide.image});
        offset += slide.image.size();
    }
    // The records are encoded only after the loop above, which fills in their offsets and sizes,
    // and they go in slide order whatever the order of the images.
    for (const CraftedSlide& slide : slides) layout.records.push_back(showwriter::EncodeRecord(slide.record));
    return showwriter::LayOutShow(layout);
}

// The import written into a folder, then built as lanterna build builds it.
std::vector<uint8_t> Rebuild(const ScratchDirectory& dir, const authoring::ImportedShow& show,
                             std::vector<authoring::Diagnostic>* diagnostics = nullptr)
{
    // The pictures go into the same folder as the script, because the script names them by bare
    // file name.
    for (const auto& picture : show.pictures) authoringtest::WriteBytes(dir.path() / picture.fileName, picture.png);
    authoringtest::WriteText(dir.path() / "show.toml", show.script);
    authoring::ScriptResult parsed = authoring::ParseShowScript(dir.path() / "show.toml");
    for (const auto& d : parsed.diagnostics) {
        EXPECT_FALSE(d.error) << d.text() << "\n" << show.script;
    }
    // A failed parse or compile gives an empty vector. The callers assert that the result is not
    // empty before they compare it, so such a failure shows with its script and not as a
    // difference in bytes.
    if (!parsed.ok()) return {};
    authoring::CompiledShow compiled = authoring::CompileShow(*parsed.script, {}, 1);
    for (const auto& d : compiled.diagnostics) {
        EXPECT_FALSE(d.error) << d.text() << "\n" << show.script;
    }
    // Copied before the check below, so that a caller also gets the diagnostics of a compile that
    // failed.
    if (diagnostics) *diagnostics = compiled.diagnostics;
    if (!compiled.ok()) return {};
    std::string root = parsed.script->rootName.empty() ? "REBUILT" : parsed.script->rootName;
    // The rebuilt file stands on the minimal template whatever player the show came with. Passing
    // the image order on is what puts the images back in their old places when they were not
    // stored in slide order.
    return showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), root, compiled.slides, compiled.imageOrder);
}

std::vector<uint8_t> From25000(const std::vector<uint8_t>& file)
{
    // Drops the player and keeps the catalogue and the images, for shows whose player is not the
    // one Rebuild uses. The minimum turns a file shorter than the catalogue offset into an empty
    // result instead of an iterator past its end.
    return {file.begin() + std::min<size_t>(file.size(), CatalogueOffset), file.end()};
}

// Takes at most six bytes and leaves those not given at zero, so an empty list is the stored form
// of 0. It can make patterns that no number encodes to, such as a zero exponent byte with other
// bytes set.
Real48 Bytes(std::initializer_list<uint8_t> bytes)
{
    Real48 real{};
    std::copy(bytes.begin(), bytes.end(), real.begin());
    return real;
}

struct CraftedShow {
    // Also the name of the test case, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* what;
    // A function and not the bytes themselves, so a show is built when its test runs and not while
    // the static table is set up.
    std::function<std::vector<uint8_t>()> make;
    bool ours;  // built by lanterna on the minimal template: the whole file comes back
    const char* fileName = "SHOW.EXE";
};

std::vector<uint8_t> Ours(std::vector<showwriter::Slide> slides)
{
    // BuildShowFile chooses how each image is stored, and the name SHOW is written into the
    // player. The rebuilt file can match as a whole only if the script brings that name back.
    return showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "SHOW", slides);
}

// Effects 3 and 5 are the ones WritesPlainKeysWhereTheyKeepTheBytes expects as wipe-right and
// sweep-down. The duration 1.25 is an exact binary fraction, so its short decimal text gives the
// same bytes.
showwriter::Slide OurSlide(const std::string& name, Frame pixels, int paletteSeed, bool keep = false)
{
    showwriter::Slide slide;
    slide.name = name;
    slide.title = "Slide " + name;
    slide.pixels = std::move(pixels);
    slide.palette = MakePalette(paletteSeed);
    slide.effectIn = 3;
    slide.effectOut = 5;
    slide.keepPalette = keep;
    slide.durationSeconds = 1.25;
    return slide;
}

// Each entry aims at one thing that an import could lose. A new entry must import without notes,
// since the test below expects none; shows that lose something belong in NotesWhatIsNotKept.
const CraftedShow CraftedShows[] = {
    {"raw_and_run_length",
     [] {
         return Ours({OurSlide("NOISE", Noise(1), 1), OurSlide("STRIPES", Stripes(2), 2)});
     },
     true},
    {"shared_palettes",
     [] {
         // 1 and 2 share one palette; 3 passes its palette on to 4, which
         // stores another; 5 passes its own on to slide 1 when the show
         // comes round again.
         return Ours({OurSlide("A", Stripes(1), 1, true), OurSlide("B", Noise(2), 1),
                      OurSlide("C", Stripes(3), 3, true), OurSlide("D", Stripes(4), 4),
                      OurSlide("E", Noise(5), 5, true)});
     },
     true},
    {"stored_against_the_choice",
     [] {
         // Raw where run-length is smaller, and run-length where raw is.
         return Craft(OtherPlayer(), {Slide("RAWSTRIPE", showwriter::EncodeRaw(Stripes(1))),
                                      Slide("RLE", showwriter::EncodeRunLength(NearlyRaw()), 2)});
     },
     false},
    {"images_out_of_order",
     [] {
         // The order {2, 0, 1} is not its own inverse. Mixing up "the slide at this place" with
         // "the place of this slide" would give {1, 2, 0} and so another file, which a mere swap
         // of two images would not reveal.
         return Craft(OtherPlayer(),
                      {Slide("ONE", showwriter::EncodeStoredImage(Stripes(1)), 1),
                       Slide("TWO", showwriter::EncodeStoredImage(Noise(2)), 2),
                       Slide("THREE", showwriter::EncodeStoredImage(Stripes(3)), 3)},
                      {2, 0, 1});
     },
     false, "OLDSHOW.EXE"},
    {"odd_durations",
     [] {
         std::vector<CraftedSlide> slides;
         // Some of these have a plain decimal that encodes to the same bytes, such as 18.2 and
         // 3600. Others, such as 0.01, the negative one and the zero with other bytes set, have
         // none and must come back through the exact form.
         const Real48 durations[] = {
             showwriter::EncodeReal48(18.2),
             showwriter::EncodeReal48(1.0 / 3),
             showwriter::EncodeReal48(0.1),
             showwriter::EncodeReal48(3600),
             Bytes({}),
             Bytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}),  // zero, other bytes set
             showwriter::EncodeReal48(0.01),
             showwriter::EncodeReal48(7200),
             showwriter::EncodeReal48(-2.5),
             Bytes({0x81, 0x01, 0x00, 0x00, 0x00, 0x00}),  // 1 + 2^-39
             showwriter::EncodeReal48(authoring::OneTickSeconds),
             showwriter::EncodeReal48(std::ldexp(1.0, -100)),
         };
         for (size_t i = 0; i < std::size(durations); ++i) {
             slides.push_back(
                 Slide("D" + std::to_string(i), showwriter::EncodeStoredImage(Stripes(static_cast<int>(i)))));
             // The bytes are put into the record directly, because a number passed through
             // EncodeReal48 could not give each of these patterns.
             slides.back().record.duration = durations[i];
         }
         return Craft(OtherPlayer(), slides);
     },
     false},
    {"bytes_the_player_never_reads",
     [] {
         std::vector<uint8_t> file = Craft(OtherPlayer(), {Slide("LONGNAME", showwriter::EncodeStoredImage(Stripes(1))),
                                                           Slide("B", showwriter::EncodeStoredImage(Stripes(2)), 2)});
         // A shorter text over a longer one, as a record reused in memory
         // leaves it; reserved bytes; another mode number.
         const size_t first = CatalogueOffset + 1, second = first + SlideRecordSize;
         // The length falls from 8 to 3, so the name now reads LON while the other letters remain
         // in the field behind it. A rebuild from the name alone would lose those letters.
         file[first + RecordName] = 3;
         file[first + RecordOptions + 4] = 'Q';
         file[first + RecordReserved1 + 1] = 0xAB;
         file[second + RecordReserved2 + 1] = 0xCD;
         file[second + RecordModeNumber] = 18;
         // The title "The B" has five characters, so this byte lies beyond its length, where only
         // the unread bytes can carry it.
         file[second + RecordTitle + 25] = '!';
         return file;
     },
     false},
    {"texts_options_and_effects",
     [] {
         std::vector<CraftedSlide> slides;
         slides.push_back(Slide("CAF\x82", showwriter::EncodeStoredImage(Stripes(1))));
         // The explicit length of 17 counts the two quotes and the backslash once each, without
         // their escapes. The text mixes control characters, bytes above 0x7F and characters that
         // need escaping in the script.
         slides.back().record.title = std::string("\x01\x7F\xFF\xE1 \"quoted\" \\ x", 17);
         slides.back().record.options = "FX";
         slides.back().record.effectIn = 12;
         slides.back().record.effectOut = 65535;
         // The length argument keeps the zero byte and the L behind it; without it the string
         // would end after N.
         slides.push_back(Slide(std::string("N\0L", 3), showwriter::EncodeStoredImage(Stripes(2))));
         slides.back().record.title = "";
         slides.back().record.options = "x";
         slides.back().record.keepPalette = 1;
         slides.push_back(Slide("", showwriter::EncodeStoredImage(Stripes(3))));
         // The same letters as FX in the other order. Two yes-or-no keys can stand for only one of
         // the two orders, so at least one of them needs its text kept as written.
         slides.back().record.options = "XF";
         slides.back().record.effectIn = 0;
         slides.back().record.effectOut = 11;
         return Craft(OtherPlayer(), slides);
     },
     false},
};

class CraftedShowsRoundTrip : public testing::TestWithParam<CraftedShow> {};

TEST_P(CraftedShowsRoundTrip, BuildBackTheSameBytes)
{
    const CraftedShow& crafted = GetParam();
    std::vector<uint8_t> original = crafted.make();
    authoring::ImportedShow show = authoring::ImportShow(original, crafted.fileName);
    EXPECT_EQ(show.ours, crafted.ours);
    // No notes means the import claims to have kept everything, and the comparison of bytes below
    // holds it to that.
    EXPECT_TRUE(show.notes.empty()) << testing::PrintToString(show.notes);
    ScratchDirectory dir;
    std::vector<uint8_t> rebuilt = Rebuild(dir, show);
    ASSERT_FALSE(rebuilt.empty()) << show.script;
    if (crafted.ours) {
        // Compared inside EXPECT_TRUE so that a failure prints the script and not two whole files
        // of bytes.
        EXPECT_TRUE(rebuilt == original) << show.script;
    } else {
        EXPECT_TRUE(From25000(rebuilt) == From25000(original)) << show.script;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedShowsRoundTrip, testing::ValuesIn(CraftedShows),
                         [](const testing::TestParamInfo<CraftedShow>& info) { return std::string(info.param.what); });

// The script says what it keeps in the keys a person would write, and the
// exact forms only where they are needed.
TEST(ShowImport, WritesPlainKeysWhereTheyKeepTheBytes)
{
    // Both slides use palette seed 1 and the first keeps its palette, so sharing alone gives the
    // second slide its stored palette. That is why own_palette must be absent below.
    std::vector<uint8_t> show = Ours({OurSlide("A", Stripes(1), 1, true), OurSlide("B", Noise(2), 1)});
    std::string script = authoring::ImportShow(show, "SHOW.EXE").script;
    for (const char* expected :
         {"name = \"SHOW\"\n", "image = \"01-A.png\"\n", "title = \"Slide A\"\n", "duration = 1.25\n",
          "effect_in = \"wipe-right\"\n", "effect_out = \"sweep-down\"\n", "keep_palette = true\n"}) {
        EXPECT_NE(script.find(expected), std::string::npos) << expected << "\n" << script;
    }
    for (const char* absent : {"storage", "own_palette", "duration_real48", "image_order", "options"}) {
        // The key is searched together with its equals sign, so the bare word elsewhere in the
        // script does not count as the key.
        EXPECT_EQ(script.find(std::string(absent) + " ="), std::string::npos) << absent << "\n" << script;
    }
}

// Gaps and bytes after the images, and a length byte larger than its
// field, are not kept, and the notes say so; the slides still come back.
TEST(ShowImport, NotesWhatIsNotKept)
{
    std::vector<uint8_t> file = Craft(OtherPlayer(), {Slide("A", showwriter::EncodeStoredImage(Stripes(1)), 1),
                                                      Slide("B", showwriter::EncodeStoredImage(Stripes(2)), 2)});
    // Skips the one byte that holds the number of slides, then the first record.
    const size_t record2 = CatalogueOffset + 1 + SlideRecordSize;
    file[record2 + RecordTitle] = 40;
    file.push_back(7);  // a byte after the last image
    authoring::ImportedShow show = authoring::ImportShow(file, "SHOW.EXE");
    std::string notes;
    for (const auto& line : show.notes) notes += line + "\n";
    EXPECT_NE(notes.find("slide 2: the length byte of its title, 40, is larger than the field"), std::string::npos)
        << notes;
    EXPECT_NE(notes.find("back to back"), std::string::npos) << notes;
    EXPECT_NE(show.script.find("# Not kept as it is"), std::string::npos) << show.script;
    ScratchDirectory dir;
    std::vector<uint8_t> rebuilt = Rebuild(dir, show);
    ASSERT_FALSE(rebuilt.empty());
    showwriter::ShowInfo before = showwriter::InspectShow(file, "SHOW.EXE");
    showwriter::ShowInfo after = showwriter::InspectShow(rebuilt, "REBUILT.EXE");
    ASSERT_EQ(after.slides.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after.slides[i].title, before.slides[i].title);
        EXPECT_EQ(after.slides[i].palette, before.slides[i].palette);
        EXPECT_EQ(after.slides[i].duration, before.slides[i].duration);
    }
    // The appended byte is the only difference in length. Records have a fixed size, so the
    // corrected title length moves nothing.
    EXPECT_EQ(rebuilt.size(), file.size() - 1);
}

// The unread bytes with the fields give back every record whose length
// bytes fit their fields, whatever else it holds.
TEST(UnreadBytes, WithTheFieldsGiveBackTheRecord)
{
    uint32_t state = 12345;
    // A generator with a fixed start, so each run checks the same 200 records. The shift by 16
    // passes over the lowest bits, which repeat after few steps in a generator of this kind.
    auto next = [&] { return static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16); };
    for (int round = 0; round < 200; ++round) {
        RecordBytes stored{};
        for (uint8_t& byte : stored) byte = next();
        // The modulo by capacity + 1 allows every length from 0 to a full field. A larger length
        // byte would not survive decoding, so it is kept out here.
        stored[RecordName] = static_cast<uint8_t>(next() % (NameCapacity + 1));
        stored[RecordTitle] = static_cast<uint8_t>(next() % (TitleCapacity + 1));
        stored[RecordOptions] = static_cast<uint8_t>(next() % (OptionsCapacity + 1));
        SlideRecord fields = showwriter::DecodeRecord(stored);
        RecordBytes again = showwriter::EncodeRecord(fields);
        // Decoding keeps only what the fields hold, and encoding fills the rest with defaults. The
        // unread bytes therefore have to go in last, over those defaults, and together the two
        // must cover the whole record.
        showwriter::PutUnreadBytes(again, showwriter::UnreadBytesOf(stored));
        ASSERT_EQ(again, stored) << "round " << round;
    }
    // A record lanterna writes holds mode 19 and zero bytes there.
    SlideRecord plain;
    plain.name = "AB";
    showwriter::UnreadBytes expected{};
    expected[0] = ScreenModeNumber;
    EXPECT_EQ(showwriter::DefaultUnreadBytes(plain), expected);
}

TEST(ShowImport, RefusesWhatIsNoShow)
{
    struct Bad {
        std::vector<uint8_t> file;
        const char* message;
    };
    std::vector<uint8_t> noSlides = Craft(OtherPlayer(), {Slide("A", showwriter::EncodeStoredImage(Stripes(1)))});
    // The first byte of the catalogue is the number of slides; the records and the image stay in
    // place.
    noSlides[CatalogueOffset] = 0;
    std::vector<uint8_t> cut = Ours({OurSlide("A", Stripes(1), 1), OurSlide("B", Stripes(2), 2)});
    // The catalogue still announces two slides, but the file ends ten bytes into the second
    // record.
    cut.resize(CatalogueOffset + 1 + SlideRecordSize + 10);
    const Bad cases[] = {
        {std::vector<uint8_t>(30000, 'x'), "not a show file: no MZ header"},
        {std::vector<uint8_t>(showwriter::MinimalPlayerTemplate()), "not a show file: too short"},
        {noSlides, "not a show file"},
        {cut, "its catalogue cannot be read"},
    };
    for (const Bad& bad : cases) {
        try {
            authoring::ImportShow(bad.file, "BAD.EXE");
            // Reached only when the import accepts the file. An exception of a type other than
            // ImportError is not caught here and fails the test as well.
            ADD_FAILURE() << bad.message;
        } catch (const authoring::ImportError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos) << error.what();
        }
    }
}

// Every byte a show's text may hold has a character of its own, which the
// script's reader stores as that byte again.
TEST(ShowText, EveryByteComesBackThroughAScript)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    // This checks the two conversions alone. The loop further down also sends the bytes through
    // the quoting and the script reader, where control characters, quotes and backslashes could go
    // wrong.
    EXPECT_EQ(authoring::Utf8ToShowText(authoring::ShowTextToUtf8(all)), all);
    EXPECT_EQ(authoring::ShowTextToUtf8("Caf\x82"), "Caf\xC3\xA9");
    EXPECT_EQ(authoring::Utf8ToShowText("\xC5\x81odz"), std::nullopt);  // Ł: not in code page 437
    EXPECT_EQ(authoring::Utf8ToShowText("\xC3"), std::nullopt);         // cut short
    // Cuts the 256 bytes into titles of 25, the last of which has the 6 bytes from 250 on.
    for (size_t start = 0; start < 256; start += 25) {
        std::string bytes = all.substr(start, 25);
        std::string script =
            "[[slide]]\nimage = \"a.png\"\ntitle = " + authoring::TomlString(authoring::ShowTextToUtf8(bytes)) + "\n";
        auto parsed = authoring::ParseShowScriptText(script, "show.toml");
        ASSERT_TRUE(parsed.ok()) << script;
        EXPECT_EQ(parsed.script->slides[0].title, bytes);
    }
}

TEST(ShowImport, DurationTextIsTheShortestThatKeepsTheBytes)
{
    struct Case {
        Real48 stored;
        // Empty when no plain number gives the stored bytes back.
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {showwriter::EncodeReal48(18.2), "18.2"},
        {showwriter::EncodeReal48(3), "3"},
        {showwriter::EncodeReal48(0.1), "0.1"},
        {showwriter::EncodeReal48(3600), "3600"},
        {Bytes({}), "0"},
        {Bytes({0x00, 1, 0, 0, 0, 0}), std::nullopt},
        {showwriter::EncodeReal48(0.01), std::nullopt},  // below a tick: the reader stores a tick
        {showwriter::EncodeReal48(3600.5), std::nullopt},
        {showwriter::EncodeReal48(-1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(authoring::ExactDurationText(c.stored), c.text) << testing::PrintToString(c.stored);
    // A Real48 with its last fraction bit set needs more places, and they keep it.
    Real48 fine = Bytes({0x81, 0x01, 0, 0, 0, 0});
    auto text = authoring::ExactDurationText(fine);
    ASSERT_TRUE(text.has_value());
    // Tested by its round trip and not against a fixed text, because what matters is that the
    // digits lead back to the same six bytes.
    EXPECT_EQ(showwriter::EncodeReal48(std::stod(*text)), fine) << *text;
}

// The keys that keep what a show file holds, as the script's reader takes
// them, and what it refuses.
TEST(ShowScriptExactKeys, AreTakenAsTheyAreWritten)
{
    auto result = authoring::ParseShowScriptText(
        "image_order = [2, 1]\n"
        "[[slide]]\nimage = \"a.png\"\noptions = \"FX\"\n"
        "storage = \"raw\"\nduration_real48 = \"85 9a 99 99 99 11\"\n"
        "[[slide]]\nimage = \"b.png\"\nown_palette = true\n"
        "storage = \"Run-Length\"\neffect_in = 65535\n",
        "show.toml");
    ASSERT_TRUE(result.ok()) << (result.diagnostics.empty() ? "" : result.diagnostics[0].text());
    const auto& slides = result.script->slides;
    // The script counts slides from 1 and the parsed order from 0.
    EXPECT_EQ(result.script->imageOrder, (std::vector<int>{1, 0}));
    EXPECT_EQ(slides[0].options(), "FX");
    EXPECT_TRUE(slides[0].endsShow);
    EXPECT_TRUE(slides[0].flag);
    EXPECT_EQ(slides[0].storage, authoring::ScriptSlide::Storage::Raw);
    // The first byte, 0x85, is the exponent: 133 - 129 = 4, so a factor of 16. The other bytes
    // hold the fraction 0.1375, and 16 x 1.1375 = 18.2. The lower-case digits in the script are
    // accepted too.
    EXPECT_EQ(slides[0].storedDuration, showwriter::EncodeReal48(18.2));
    EXPECT_TRUE(slides[1].ownPalette);
    EXPECT_EQ(slides[1].storage, authoring::ScriptSlide::Storage::RunLength);
    EXPECT_EQ(slides[1].effectIn, 65535);
    // An effect number without a meaning only warns, so the script still parses and the number is
    // kept. The expected text includes the place of effect_in in the script above, so adding a key
    // before it changes the text.
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_NE(result.diagnostics[0].text().find("show.toml:11: warning: slide 2: effect_in 65535 is no effect"),
              std::string::npos)
        << result.diagnostics[0].text();
}

TEST(ShowScriptExactKeys, RefuseWhatTheyCannotTake)
{
    struct Bad {
        std::string keys;  // of slide 1 of two
        std::string show;  // show keys
        const char* message;
    };
    const Bad cases[] = {
        {"options = \"X\"\nends_show = true\n", "", "leave out ends_show and flag"},
        {"options = \"ABCDEF\"\n", "", "is cut to 5 characters"},
        {"storage = \"packed\"\n", "", "storage must be \"raw\" or \"run-length\""},
        {"duration_real48 = \"85 9A\"\n", "", "six bytes in hexadecimal"},
        {"duration_real48 = \"85 9A 99 99 99 1G\"\n", "", "six bytes in hexadecimal"},
        {"duration_real48 = \"85 9A 99 99 99 11\"\nduration = 3\n", "", "leave out duration"},
        {"own_palette = 1\n", "", "own_palette must be true or false"},
        {"", "image_order = [1, 1]\n", "image_order must name each of the 2 slides once"},
        {"", "image_order = [1]\n", "image_order must name each of the 2 slides once"},
        {"", "image_order = [0, 1]\n", "image_order must name each of the 2 slides once"},
        {"", "image_order = \"2 1\"\n", "image_order must name each of the 2 slides once"},
    };
    for (const Bad& bad : cases) {
        // The show's keys must stand before the first [[slide]], since in TOML a key behind that
        // header belongs to the slide.
        std::string script = bad.show + "[[slide]]\nimage = \"a.png\"\n" + bad.keys + "[[slide]]\nimage = \"b.png\"\n";
        auto result = authoring::ParseShowScriptText(script, "show.toml");
        std::string all;
        for (const auto& d : result.diagnostics) all += d.text() + "\n";
        EXPECT_NE(all.find(bad.message), std::string::npos) << script << "\n" << all;
        // Options that are too long are cut with a warning, so this case is left out of the check
        // that parsing fails.
        if (std::string_view(bad.message).find("cut to") == std::string_view::npos) {
            EXPECT_FALSE(result.ok()) << script;
        }
    }
}

// own_palette keeps a palette PNG's own palette and indices, also where
// keep_palette would share another; it asks for such a picture.
TEST(ShowScriptExactKeys, OwnPaletteKeepsThePicturesPaletteOrSaysWhy)
{
    ScratchDirectory dir;
    std::vector<Rgb8> red(256, Rgb8{255, 0, 0}), blue(256, Rgb8{0, 0, 255});
    // Entry 0 is black in both palettes and the other 255 entries are a single colour, so one
    // component is enough to tell which palette a slide got.
    red[0] = blue[0] = Rgb8{};
    authoringtest::SaveIndexed(dir.path() / "red.png", Stripes(0), red);
    authoringtest::SaveIndexed(dir.path() / "blue.png", Stripes(5), blue);
    authoringtest::Save(dir.path() / "photo.png", authoringtest::Gradient(640, 480));
    auto compile = [&](const std::string& second) {
        // The first slide's keep_palette would hand its palette on to the second, which is what
        // own_palette has to override.
        authoringtest::WriteText(dir.path() / "show.toml",
                                 "[[slide]]\nimage = \"red.png\"\nkeep_palette = true\n[[slide]]\nimage = \"" + second +
                                     "\"\nown_palette = true\n");
        auto parsed = authoring::ParseShowScript(dir.path() / "show.toml");
        EXPECT_TRUE(parsed.ok());
        return authoring::CompileShow(*parsed.script, {}, 1);
    };
    authoring::CompiledShow kept = compile("blue.png");
    ASSERT_TRUE(kept.ok());
    // Component 3 is the red of entry 1, with 255 narrowed to 63. Component 5 on the next line is
    // the blue of entry 1, which would be 0 if the second slide had taken the red palette.
    EXPECT_EQ(kept.slides[0].palette[3], 63);
    EXPECT_EQ(kept.slides[1].palette[5], 63);
    EXPECT_EQ(kept.slides[1].pixels, Stripes(5));
    authoring::CompiledShow refused = compile("photo.png");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.diagnostics.back().text().find("own_palette keeps the palette and the indices of a 320x200 "
                                                     "palette PNG"),
              std::string::npos)
        << refused.diagnostics.back().text();
}

// The command: the demo back byte for byte, an edit of one duration
// changing that record's duration alone, and the errors.
class InitFrom : public testing::Test {
protected:
    // Each test gets a fixture and a scratch folder of its own, so the files one test writes
    // cannot reach another. If the demo cannot be made, the fatal assertion keeps the test body
    // from running.
    void SetUp() override { ASSERT_EQ(Lanterna(dir_.path(), "demo -o DEMO.EXE").code, 0); }
    fs::path path(const std::string& name) const { return dir_.path() / name; }
    ScratchDirectory dir_;
};

TEST_F(InitFrom, TheDemoComesBackByteForByte)
{
    auto init = Lanterna(dir_.path(), "init --from DEMO.EXE");
    ASSERT_EQ(init.code, 0) << init.err;
    EXPECT_NE(init.out.find("wrote DEMO/show.toml and 5 pictures from DEMO.EXE"), std::string::npos) << init.out;
    EXPECT_TRUE(fs::exists(path("DEMO/01-SUNSET.png")));
    // Built into another folder, so that DEMO.EXE stays as it was for the comparison.
    auto build = Lanterna(dir_.path(), "build DEMO/show.toml -o again/DEMO.EXE");
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_TRUE(authoringtest::ReadBytes(path("again/DEMO.EXE")) == authoringtest::ReadBytes(path("DEMO.EXE")));
}

TEST_F(InitFrom, AnEditedDurationChangesThatRecordAlone)
{
    ASSERT_EQ(Lanterna(dir_.path(), "init --from DEMO.EXE old").code, 0);
    std::string script = authoringtest::ReadText(path("old/show.toml"));
    // Slide 3's duration (the third duration key).
    size_t at = 0;
    // Each search starts one character behind the last match, so the third pass stops at the third
    // slide's key. The newline in the pattern ties the match to the start of a line.
    for (int k = 0; k < 3; ++k) at = script.find("\nduration = ", at + 1);
    ASSERT_NE(at, std::string::npos);
    size_t end = script.find('\n', at + 1);
    // The replaced part begins with the newline before the key and ends before the one after the
    // value, so the new text has a newline in front and none behind.
    script.replace(at, end - at, "\nduration = 7.5");
    authoringtest::WriteText(path("old/show.toml"), script);
    ASSERT_EQ(Lanterna(dir_.path(), "build old/show.toml -o new/DEMO.EXE").code, 0);
    std::vector<uint8_t> before = authoringtest::ReadBytes(path("DEMO.EXE"));
    std::vector<uint8_t> after = authoringtest::ReadBytes(path("new/DEMO.EXE"));
    ASSERT_EQ(before.size(), after.size());
    // Slide 3 has two whole records before it, after the byte with the number of slides.
    const size_t duration = CatalogueOffset + 1 + 2 * SlideRecordSize + RecordDuration;
    for (size_t i = 0; i < before.size(); ++i) {
        if (i >= duration && i < duration + 6) continue;
        ASSERT_EQ(before[i], after[i]) << "offset " << i;
    }
    Real48 stored{};
    std::copy_n(after.begin() + static_cast<std::ptrdiff_t>(duration), 6, stored.begin());
    // An exact comparison is right here, because 7.5 is a sum of powers of two and Real48 stores
    // it without rounding.
    EXPECT_EQ(showwriter::DecodeReal48(stored), 7.5);
}

TEST_F(InitFrom, RefusesWithAReason)
{
    authoringtest::WriteText(path("notes.txt"), std::string(30000, 'x'));
    fs::create_directories(path("full"));
    authoringtest::WriteText(path("full/keep.txt"), "mine");
    struct Bad {
        const char* arguments;
        const char* message;
    };
    const Bad cases[] = {
        {"init --from notes.txt out", "cannot start from notes.txt: not a show file: no MZ header"},
        {"init --from missing.exe out", "missing.exe"},
        {"init --from DEMO.EXE full", "the folder full is not empty; use --force"},
        {"init --from DEMO.EXE notes.txt", "'notes.txt' is not a folder"},
        {"init --from DEMO.EXE -o x.toml", "give the folder DIR instead of -o"},
    };
    for (const Bad& bad : cases) {
        auto run = Lanterna(dir_.path(), bad.arguments);
        EXPECT_EQ(run.code, 2) << bad.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(bad.message), std::string::npos) << bad.arguments << "\n" << run.err;
    }
    // A refused command must leave nothing behind: no new folder, and no file added to the one
    // that was already there.
    EXPECT_FALSE(fs::exists(path("out")));
    EXPECT_EQ(authoringtest::Listing(path("full")), std::vector<std::string>{"keep.txt"});
    // With --force the import writes into the filled folder but leaves the files there that are
    // not its own.
    auto forced = Lanterna(dir_.path(), "init --from DEMO.EXE full --force");
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_TRUE(fs::exists(path("full/show.toml")));
    EXPECT_TRUE(fs::exists(path("full/keep.txt")));
}

}  // namespace
