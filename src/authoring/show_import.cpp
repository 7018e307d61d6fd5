// An existing show file as pictures and a show script; see show_import.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_import.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <tuple>

#include <toml++/toml.h>

#include "authoring/png_file.h"
#include "authoring/quantize.h"
#include "authoring/show_compiler.h"
#include "authoring/show_export.h"
#include "authoring/show_script.h"
#include "authoring/show_text.h"
#include "authoring/starter_script.h"
#include "display/effect_table.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showfile/decoder.h"
#include "showfile/show_layout.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"
#include "showwriter/slide_record.h"
#include "showwriter/stored_image.h"

namespace authoring {

namespace {

// The value the script's reader takes from a duration key's text.
std::optional<double> ReadDuration(const std::string& text)
{
    // The text is parsed as TOML rather than by a number routine, so it gets the reading a script
    // would give it: "0" or "12" comes out as an integer, "2.5" as a floating-point number, and
    // both are accepted.
    try {
        toml::table table = toml::parse("d = " + text);
        const toml::node* node = table.get("d");
        if (node->is_integer()) return static_cast<double>(*node->value<int64_t>());
        if (node->is_floating_point()) return *node->value<double>();
    } catch (const toml::parse_error&) {
    }
    // Reached after a parse error and also when the text parses as some other kind of value.
    return std::nullopt;
}

// Upper-case pairs with one space between them: the bytes 0, 26 and 255 give "00 1A FF". The
// buffer holds exactly a space, two digits and the terminator.
std::string Hex(std::span<const uint8_t> bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", byte);
        text += pair;
    }
    return text;
}

// 17 significant digits tell any two doubles apart. ImportShow puts this text only in a script
// comment, so its form does not affect a build.
std::string Seconds(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Why a duration needs its bytes in the script.
std::string DurationReason(const showwriter::Real48& stored, double value)
{
    // The tests follow the order in which ExactDurationText refuses a value, so the last line is
    // left for a value in range whose decimals all failed. The zero test comes first because such
    // a value would otherwise be called shorter than one tick.
    if (stored[0] == 0) return "a zero with other bytes set";
    if (value < 0) return "negative, which the player takes as already reached";
    if (value > MaxDurationSeconds) return "longer than the hour a script's duration holds";
    if (value < OneTickSeconds) return "shorter than one tick, which a script's duration stores as one tick";
    return "no decimal of up to 17 places is stored as the same bytes";
}

// What the first pass of ImportShow gathers for a slide. The later passes, over palettes, storage
// and script text, work from this and not from the file's bytes.
struct ImportedSlide {
    showwriter::SlideInfo info;
    std::vector<uint8_t> frame;
    showwriter::Palette palette{};
    // The form of the image as found in the file; the rebuilt show may need the other one, which
    // ImportShow decides later in a list of its own.
    bool raw = false;
    showwriter::UnreadBytes unread{};
    bool plainUnread = true;  // as a build writes them
};

}  // namespace

// Finds the shortest decimal that gives back the same stored bytes, by printing the value with
// more and more places and taking each text through the script's reading and EncodeReal48. A
// stored 2.75 fails as "3" and as "2.8" and passes as "2.75". Without a result, ImportShow writes
// the bytes themselves as duration_real48.
std::optional<std::string> ExactDurationText(const showwriter::Real48& stored)
{
    if (std::all_of(stored.begin(), stored.end(), [](uint8_t byte) { return byte == 0; })) return "0";
    // A first byte of 0 means zero whatever the other bytes hold. Writing "0" here would lose
    // those other bytes, so the caller has to keep them all.
    if (stored[0] == 0) return std::nullopt;
    double value = showwriter::DecodeReal48(stored);
    if (!(value >= OneTickSeconds && value <= MaxDurationSeconds)) return std::nullopt;
    for (int places = 0; places <= 17; ++places) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", places, value);
        std::optional<double> read = ReadDuration(text);
        // Rounding to few places can leave the range although the value is inside it: 0.3 prints
        // as "0" at no places. More places may still succeed, so the search goes on.
        if (!read || *read < OneTickSeconds || *read > MaxDurationSeconds) continue;
        try {
            // The bytes are compared, not the doubles, because the promise is that a build stores
            // the same record.
            if (showwriter::EncodeReal48(*read) == stored) return std::string(text);
        } catch (const std::out_of_range&) {
        }
    }
    return std::nullopt;
}

// Works in passes that depend on each other: decode every image and check its record, find the
// storage order, compare palettes within each run, settle raw or run-length, and only then write
// the script. Throws ImportError when the catalogue gives no usable slides; lesser differences
// become notes and the import goes on.
ImportedShow ImportShow(std::span<const uint8_t> file, std::string_view fileName)
{
    showwriter::ShowInfo info = showwriter::InspectShow(file, fileName);
    if (auto why = showwriter::WhyNotAShow(info)) throw ImportError("not a show file: " + *why);
    for (const showwriter::Problem& problem : info.problems) {
        using Kind = showwriter::ProblemKind;
        // With these problems the slide records themselves cannot be relied on, so the import
        // stops. Other problems do not end it here.
        if (problem.kind == Kind::NoSlides || problem.kind == Kind::TooManySlides ||
            problem.kind == Kind::CatalogueCutShort || problem.kind == Kind::FileTooShort) {
            throw ImportError("its catalogue cannot be read: " + problem.message);
        }
    }
    if (info.slides.empty()) throw ImportError("its catalogue cannot be read: it holds no slide");

    ImportedShow show;
    show.rootName = info.rootName;
    show.ours = info.rootNameFromSlot;
    const size_t count = info.slides.size();
    // Slides are numbered from 1 here; 0 marks a note about the whole file and gets no prefix.
    auto note = [&](int slide, const std::string& text) {
        show.notes.push_back(slide ? "slide " + std::to_string(slide) + ": " + text : text);
    };

    // Each image as the player loads it: at most BufferSize bytes from its
    // offset, decoded by the core's own DecodeSlide over the frame before.
    std::vector<ImportedSlide> slides(count);
    {
        vpc::VirtualPc machine;
        vpc::MachineScope scope(machine);
        std::vector<uint8_t> loadBuffer(BufferSize);
        // Declared outside the loop so that a slide's pixels stay behind a following image that is
        // too short. It starts as zeros, so a short first image has entry 0 behind it.
        std::vector<uint8_t> frameBuffer(BufferSize);
        for (size_t i = 0; i < count; ++i) {
            ImportedSlide& slide = slides[i];
            slide.info = info.slides[i];
            const int number = static_cast<int>(i + 1);
            // Going through 32 unsigned bits turns a negative offset into a large one: -1 becomes
            // 4294967295, past the end of any smaller file, and nothing is delivered.
            auto offset = static_cast<uint64_t>(static_cast<uint32_t>(slide.info.dataOffset));
            size_t wanted = std::min<size_t>(slide.info.dataSize, BufferSize);
            // With 100000 bytes in the file, an offset of 70000 and a size of 40000, only 30000
            // bytes are delivered.
            size_t delivered = offset < file.size() ? std::min<uint64_t>(wanted, file.size() - offset) : 0;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), delivered, loadBuffer.begin());
            // Limited to the bytes delivered, since the rest of the load buffer may still hold an
            // earlier, longer image.
            std::span<const uint8_t> stored(loadBuffer.data(), delivered);
            uint16_t pixels = DecodeSlide(NearBuffer(loadBuffer.data()), NearBuffer(frameBuffer.data()),
                                          static_cast<uint16_t>(delivered));
            // Copied out because the next slide is decoded over the same buffer.
            slide.frame.assign(frameBuffer.begin(), frameBuffer.begin() + FrameSize);
            slide.raw = showwriter::IsRawImage(stored);
            if (pixels < FrameSize) {
                note(number, "its image describes " + std::to_string(pixels) +
                                 " of the 64000 pixels; the picture holds what the player shows (the slide before "
                                 "behind the rest), which the rebuilt show stores whole");
            } else {
                std::vector<uint8_t> ours =
                    slide.raw ? showwriter::EncodeRaw(slide.frame) : showwriter::EncodeRunLength(slide.frame);
                // Both ends are given, so a difference in length counts as well, such as spare
                // bytes after a complete image.
                if (!std::equal(ours.begin(), ours.end(), stored.begin(), stored.end())) {
                    note(number, std::string("its ") + (slide.raw ? "raw" : "run-length") +
                                     " image is not stored as lanterna stores one (" + std::to_string(stored.size()) +
                                     " bytes, against " + std::to_string(ours.size()) +
                                     "); the rebuilt show stores the same pixels");
                }
            }
            slide.palette = slide.info.palette;
            if (auto problem = showwriter::PaletteProblem(slide.palette)) {
                // A value of 70 becomes 6. This has to come before the palettes are compared
                // further down and before they are widened for the PNG.
                for (uint8_t& value : slide.palette) value &= DacLevelBits;
                note(number, *problem + "; the picture keeps the low 6 bits of each, which the DAC takes");
            }
            // The record as lanterna would write it, against the one stored.
            std::span<const uint8_t, SlideRecordSize> bytes(file.data() + CatalogueOffset + 1 + SlideRecordSize * i,
                                                            SlideRecordSize);
            // The bytes the player never reads are kept in unread_bytes
            // where they are not what a build writes.
            showwriter::SlideRecord again = showwriter::DecodeRecord(bytes);
            slide.unread = showwriter::UnreadBytesOf(bytes);
            slide.plainUnread = slide.unread == showwriter::DefaultUnreadBytes(again);
            // Each field is a length byte, at the given offset, followed by a fixed number of
            // characters; only the length byte is checked here.
            for (auto [at, capacity, what] : {std::tuple{size_t{RecordName}, size_t{NameCapacity}, "name"},
                                              std::tuple{size_t{RecordTitle}, size_t{TitleCapacity}, "title"},
                                              std::tuple{size_t{RecordOptions}, size_t{OptionsCapacity}, "options"}}) {
                if (bytes[at] > capacity) {
                    note(number, std::string("the length byte of its ") + what + ", " + std::to_string(bytes[at]) +
                                     ", is larger than the field; the whole field is kept, with the length " +
                                     std::to_string(capacity));
                }
            }
            // Any value other than 0 counts as true, so only the number itself is lost.
            if (slide.info.keepPalette > 1) {
                note(number,
                     "its keep-palette byte " + std::to_string(slide.info.keepPalette) + " (true) is stored as 1");
            }
        }
    }

    // The images in the order they are stored, and whether they lie back
    // to back from the catalogue to the end of the file, as a build lays
    // them out.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable so that images with the same offset stay in slide order and do not by
    // themselves call for an image_order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return slides[static_cast<size_t>(a)].info.dataOffset < slides[static_cast<size_t>(b)].info.dataOffset;
    });
    // The list holds each slide index once, so it is sorted only when it is 0, 1, 2 and so on.
    bool inSlideOrder = std::is_sorted(order.begin(), order.end());
    uint64_t expected = showwriter::FirstImageOffset(count);
    bool backToBack = true;
    for (int i : order) {
        const auto& slide = slides[static_cast<size_t>(i)].info;
        // Tested before expected moves on: after an image at 10000 of 5000 bytes, the next has to
        // start at 15000.
        backToBack = backToBack && slide.dataOffset >= 0 && static_cast<uint64_t>(slide.dataOffset) == expected;
        // A negative offset has already cleared backToBack; taking it as 0 only keeps the unsigned
        // sum sensible.
        expected = static_cast<uint64_t>(std::max<int32_t>(slide.dataOffset, 0)) + slide.dataSize;
    }
    // After the loop expected is the end of the last image, so a difference from the file's size
    // means bytes left over or an image cut short.
    if (!backToBack || expected != file.size()) {
        note(0,
             "the images do not lie back to back from the catalogue to the end of the file (gaps, bytes "
             "between or after them, or images that overlap); the rebuilt show lays them out back to back");
    }

    // Palettes: a slide whose palette is not the one its keep_palette run
    // shares keeps its own.
    std::vector<ScriptSlide> runs(count);
    for (size_t i = 0; i < count; ++i) {
        // Only what decides the grouping is filled in: whether a slide passes its palette on, and
        // whether the show ends there.
        runs[i].keepPalette = slides[i].info.keepPalette != 0;
        runs[i].endsShow = slides[i].info.options.find('X') != std::string::npos;
    }
    std::vector<int> groups = PaletteGroups(runs);
    std::vector<bool> ownPalette(count, false);
    for (size_t i = 0; i < count; ++i) {
        // The slide with the lowest number in the group is the measure, also for a run that wraps
        // from the last slide to slide 1. In a run with palettes A, A, B the third slide is marked
        // as having its own.
        size_t first = static_cast<size_t>(std::find(groups.begin(), groups.end(), groups[i]) - groups.begin());
        ownPalette[i] = slides[i].palette != slides[first].palette;
    }

    // A run-length image whose own stream is not the build's cannot be kept
    // run-length where the build's would not fit the player's buffer.
    std::vector<bool> raw(count);
    for (size_t i = 0; i < count; ++i) {
        raw[i] = slides[i].raw;
        // The frame is encoded anew, because that is what a build will store; a short image counts
        // here with its full 64000 pixels.
        if (!raw[i] && showwriter::EncodeRunLength(slides[i].frame).size() > BufferSize) {
            raw[i] = true;
            note(static_cast<int>(i + 1),
                 "its run-length image as lanterna stores it would take more than the "
                 "player's 65000 bytes; the rebuilt show stores it raw");
        }
    }

    std::string upper = info.rootName;
    const bool rootNameFits = !RootNameError(upper);
    if (!rootNameFits) {
        note(0, "the root name '" + info.rootName +
                    "' is no root name a script takes (1 to 8 characters of a DOS "
                    "file name); the script names none, so the build takes the show file's name");
    }

    // The script.
    std::string text;
    text +=
        "# The show " + ShowTextToUtf8(std::string(fileName)) + ", as `lanterna init --from` wrote it: one palette\n";
    text += "# picture (320x200) for each slide and the slide's settings as the show file holds them.\n";
    text += "# `lanterna build` takes it as it is and gives back the show's slides byte for byte.\n";
    text += "# Edit a picture (keep it a 320x200 palette PNG to keep its colours exactly), or any key.\n";
    // The notes have to be complete by now: one added further down would reach show.notes but not
    // the script.
    if (!show.notes.empty()) {
        text += "#\n# Not kept as it is in the show file:\n";
        for (const std::string& line : show.notes) text += "#   " + ShowTextToUtf8(line) + "\n";
    }
    text += "\n";
    if (rootNameFits) text += "name = " + TomlString(upper) + "\n";
    if (!inSlideOrder) {
        text += "# The images are stored in this order of the slides, not in slide order.\n";
        text += "image_order = [";
        // Written counting from 1, so the order 2, 0, 1 becomes [3, 1, 2].
        for (size_t k = 0; k < order.size(); ++k) text += (k ? ", " : "") + std::to_string(order[k] + 1);
        text += "]\n";
    }

    for (size_t i = 0; i < count; ++i) {
        const ImportedSlide& slide = slides[i];
        const showwriter::SlideInfo& record = slide.info;
        SlideFrame frame;
        // Only the number and the name are needed, to make the file name; the leading number keeps
        // the names apart when slides share a name.
        frame.number = static_cast<int>(i + 1);
        frame.name = record.name;
        ImportedPicture picture;
        picture.fileName = SlideFileName(frame);
        std::vector<Rgb8> palette(DacEntries);
        for (size_t e = 0; e < DacEntries; ++e) {
            // Widening loses nothing, as To6Bit gives the same level back: 32 becomes 130, and 130
            // becomes 32 again.
            palette[e] = {To8Bit(slide.palette[e * 3]), To8Bit(slide.palette[e * 3 + 1]),
                          To8Bit(slide.palette[e * 3 + 2])};
        }
        // The indices and all palette entries go in unchanged and in order, so a build can keep
        // them as they are.
        picture.png = EncodeIndexedPng(FrameWidth, FrameHeight, slide.frame, palette);

        text += "\n[[slide]]\n";
        text += "image = " + TomlString(picture.fileName) + "\n";
        text += "name = " + TomlString(ShowTextToUtf8(record.name)) + "\n";
        text += "title = " + TomlString(ShowTextToUtf8(record.title)) + "\n";
        if (auto seconds = ExactDurationText(record.duration)) {
            text += "duration = " + *seconds + "\n";
        } else {
            double value = showwriter::DecodeReal48(record.duration);
            text += "duration_real48 = \"" + Hex(record.duration) + "\"  # " + Seconds(value) +
                    " s as stored: " + DurationReason(record.duration, value) + "\n";
        }
        for (auto [key, effect] :
             {std::pair{"effect_in", record.effectIn}, std::pair{"effect_out", record.effectOut}}) {
            text += std::string(key) + " = ";
            // An effect outside the table is written as its number, so the stored value is not
            // lost.
            text += effect < EffectCount ? TomlString(showwriter::EffectName(effect))
                                         : std::to_string(effect) + "  # no effect the player has";
            text += "\n";
        }
        if (record.keepPalette) text += "keep_palette = true\n";
        ScriptSlide letters;
        letters.endsShow = record.options.find('X') != std::string::npos;
        letters.flag = record.options.find('F') != std::string::npos;
        // The two keys are used only if they would produce exactly the stored options. An extra
        // letter, or the same letters in another order, makes the script carry the options text
        // instead.
        if (letters.options() == record.options) {
            if (letters.endsShow) text += "ends_show = true\n";
            if (letters.flag) text += "flag = true\n";
        } else {
            text += "options = " + TomlString(ShowTextToUtf8(record.options)) + "\n";
        }
        bool smallerIsRaw = showwriter::IsRawImage(showwriter::EncodeStoredImage(slide.frame));
        // A storage key is written only where the form wanted differs from the one
        // EncodeStoredImage picks for the same pixels.
        if (raw[i] != smallerIsRaw) text += std::string("storage = ") + (raw[i] ? "\"raw\"" : "\"run-length\"") + "\n";
        if (ownPalette[i]) text += "own_palette = true\n";
        if (!slide.plainUnread) {
            text +=
                "# The bytes of the record that the player never reads, as stored: the mode number, the\n"
                "# reserved fields, the character bytes of the name, the title and the options.\n";
            text += "unread_bytes = \"" + Hex(slide.unread) + "\"\n";
        }
        show.pictures.push_back(std::move(picture));
    }
    show.script = std::move(text);
    return show;
}

}  // namespace authoring
