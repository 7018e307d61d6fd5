// Reading a show file back for the host tools, with everything wrong with it
// as a problem; see show_reader.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/show_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "display/effect_table.h"
#include "showwriter/player_image.h"
#include "showwriter/regular_file.h"
#include "showwriter/stored_image.h"

namespace showwriter {

namespace {

// Inspects a show file and gathers its contents and the problems found in one ShowInfo. The
// Inspection class reads through a Source, either bytes in memory or an open file, and goes
// through the player image, the file name and the catalogue in that order; each record leads on to
// its image. Damage in the format is recorded as a problem and the inspection goes on where it
// can, while a file that shrinks during the reading raises an exception. WhyNotAShow then judges
// from the finished ShowInfo whether the file is a show at all.
std::string Upper(std::string text)
{
    // The step through unsigned char is needed because toupper is undefined for negative values
    // other than EOF: with a signed char, byte E9h would arrive as -23.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Number(uint64_t value) { return std::to_string(value); }

// Bytes 0..31 and 127: what a terminal acts on instead of showing.
bool HasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the conversion, bytes from 80h up would be negative where char is signed and
        // pass for control characters.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

const std::string ControlCharactersNote = " holds control characters (bytes 00h to 1Fh or 7Fh)";

// The bytes the inspection reads, wherever they are: in memory, or in a
// file read piece by piece at the offsets the layout gives.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Up to count bytes from offset (fewer only at the end); valid until the
    // next read.
    virtual std::span<const uint8_t> read(uint64_t offset, size_t count) = 0;
};

// Views the caller's bytes without copying them, so they have to outlive the source.
class MemorySource : public Source {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    std::span<const uint8_t> read(uint64_t offset, size_t count) override
    {
        // An offset past the end would be undefined behaviour in subspan. An offset equal to the
        // size gives an empty span as well.
        if (offset >= bytes_.size()) return {};
        // Shortens a read at the end: of 100 bytes, 20 from offset 90 gives the last 10.
        return bytes_.subspan(static_cast<size_t>(offset),
                              std::min<size_t>(count, bytes_.size() - static_cast<size_t>(offset)));
    }

private:
    std::span<const uint8_t> bytes_;
};

// Holds just the piece read last. Each read reuses the one buffer, which is why a span from an
// earlier read must not be used afterwards.
class FileSource : public Source {
public:
    explicit FileSource(const RegularFile& file) : file_(file) {}
    uint64_t size() const override { return file_.size(); }
    std::span<const uint8_t> read(uint64_t offset, size_t count) override
    {
        // First made as large as the request, so that readAt has room, then cut to the number of
        // bytes that arrived.
        buffer_.resize(count);
        buffer_.resize(file_.readAt(offset, buffer_));
        return buffer_;
    }

private:
    // Not owned: the open file must outlive this source.
    const RegularFile& file_;
    std::vector<uint8_t> buffer_;
};

// Serves for one inspection: run() moves the result out, after which the object has nothing left
// to give. The Source is kept by reference and must live until run() returns.
class Inspection {
public:
    Inspection(Source& file, std::string_view fileName) : file_(file)
    {
        info_.fileName = std::string(fileName);
        info_.fileSize = file.size();
    }

    // The player comes first because inspectFileName relies on the root name and slot text it
    // finds. Problems in one step do not stop the later ones, so a damaged player still has its
    // slides listed.
    ShowInfo run()
    {
        inspectPlayer();
        inspectFileName();
        inspectCatalogue();
        return std::move(info_);
    }

private:
    // Slide numbers start at 1; a 0 marks a problem of the file as a whole.
    void report(ProblemKind kind, int slide, std::string message)
    {
        info_.problems.push_back({kind, slide, std::move(message)});
    }

    // The player image: everything before the catalogue.
    void inspectPlayer()
    {
        // Shorter than asked when the file ends before the catalogue; the steps below work with
        // what there is.
        std::span<const uint8_t> head = file_.read(0, CatalogueOffset);
        // The length is tested first, so that an empty or one-byte file is not read past its end.
        // The result is kept apart from the image size, since WhyNotAShow asks for the signature
        // alone.
        info_.mzSignature = head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
        std::string why;
        info_.playerImageSize = PlayerImageLength(head, &why);
        if (!info_.playerImageSize) {
            report(ProblemKind::NotAnMzProgram, 0, "the file is not an MS-DOS program: " + why);
        } else if (*info_.playerImageSize > CatalogueOffset) {
            report(ProblemKind::PlayerImagePastCatalogue, 0,
                   "the player image is " + Number(*info_.playerImageSize) +
                       " bytes long (from its MZ header) and reaches past the catalogue at offset " +
                       Number(CatalogueOffset));
        }
        // The slot is looked for where the player's own image lies: within
        // its length, and never beyond the catalogue.
        size_t limit = head.size();
        // With an image length of 18000 the search covers 18000 bytes; with a claimed 30000 it
        // stays within the 25000 read. Without a valid length all of the head is searched.
        if (info_.playerImageSize) limit = std::min(limit, *info_.playerImageSize);
        auto image = head.first(limit);
        if (auto slot = FindRootNameSlot(image)) {
            info_.slotText = SlotText(image, *slot);
            // The name loses its trailing spaces while slotText keeps them: "SHOW    " gives the
            // root name "SHOW". The messages below quote the slot as it is stored.
            std::string name = *info_.slotText;
            while (!name.empty() && name.back() == ' ') name.pop_back();
            info_.rootName = name;
            info_.rootNameFromSlot = true;
            if (IsTemplateText(*info_.slotText)) {
                report(ProblemKind::UnconfiguredPlayer, 0,
                       "the player is an unconfigured template (its root name slot holds \"" + *info_.slotText +
                           "\"); it refuses to run");
            } else if (HasControlCharacters(*info_.slotText)) {
                report(ProblemKind::ControlCharacters, 0,
                       "the root name slot \"" + *info_.slotText + "\"" + ControlCharactersNote +
                           ", which no DOS file name holds");
            }
        } else {
            // Without a slot the name comes from the file's own: folder and extension are dropped,
            // the rest is cut to RootNameLength characters and put in capitals. rootNameFromSlot
            // keeps its default, and inspectFileName then has nothing to compare.
            std::string stem = std::filesystem::path(info_.fileName).stem().string();
            info_.rootName = Upper(stem.substr(0, RootNameLength));
        }
        // Applies to both origins of the root name, from the slot and from the file name.
        if (auto device = DosDeviceName(info_.rootName)) {
            report(ProblemKind::DeviceRootName, 0,
                   "the root name " + info_.rootName + " is the DOS device " + *device +
                       ": DOS opens the device, not the show file, and the player never reads its slides");
        }
    }

    // The player opens ROOTNAME.EXE in the current directory (DOS names
    // know no case): a show stored under another name never starts.  A
    // template refuses to run anyway, and a player made elsewhere takes its
    // root name from the file's name.
    void inspectFileName()
    {
        // The first test also protects the second, which dereferences slotText: that is set
        // whenever rootNameFromSlot is.
        if (!info_.rootNameFromSlot || IsTemplateText(*info_.slotText)) return;
        std::string expected = Upper(info_.rootName) + ".EXE";
        // Folders are left out and both sides are in capitals, so "shows/tour.exe" matches the
        // root name TOUR.
        if (Upper(std::filesystem::path(info_.fileName).filename().string()) == expected) return;
        report(ProblemKind::FileNameMismatch, 0,
               "the root name is " + info_.rootName + ", so the player looks for " + expected +
                   " and will not find this file");
    }

    // Reads the count byte and then one record after another, as far as the file reaches.
    // Returning early leaves the slide list empty, and countByte too stays at its default when the
    // file is too short to have one.
    void inspectCatalogue()
    {
        // The count byte has index 25000, so a file of exactly 25000 bytes is still one byte too
        // short.
        if (file_.size() <= CatalogueOffset) {
            report(ProblemKind::FileTooShort, 0,
                   "the file is " + Number(file_.size()) + " bytes long and ends before the slide count at offset " +
                       Number(CatalogueOffset));
            return;
        }
        std::span<const uint8_t> count = file_.read(CatalogueOffset, 1);
        // The size was checked just above, so an empty result means that the file has shrunk since
        // it was opened. That is an exception and not a problem of the show, as the remaining
        // findings would describe a file that no longer exists in that form.
        if (count.empty())
            throw std::runtime_error("'" + NameText(info_.fileName) + "' was cut short while it was read");
        // Keeps the byte as stored. With a count of 200, countByte stays 200 although the loop
        // below stops at 70 records.
        info_.countByte = count[0];
        int records = info_.countByte;
        if (records == 0) {
            report(ProblemKind::NoSlides, 0, "the slide count is 0: the show has no slides");
            return;
        }
        if (records > MaxSlides) {
            report(ProblemKind::TooManySlides, 0,
                   "the slide count is " + Number(records) + "; a show holds at most " + Number(MaxSlides) +
                       " (the player reads the first " + Number(MaxSlides) + ")");
            records = MaxSlides;
        }
        for (int s = 1; s <= records; ++s) {
            // s counts from 1, so the first record starts right after the count byte, at 25001.
            size_t start = CatalogueOffset + 1 + size_t{SlideRecordSize} * static_cast<size_t>(s - 1);
            if (start + SlideRecordSize > file_.size()) {
                report(ProblemKind::CatalogueCutShort, s,
                       "its record (offset " + Number(start) + ", " + Number(SlideRecordSize) +
                           " bytes) is cut short by the end of the file at " + Number(file_.size()) + "; " +
                           Number(static_cast<uint64_t>(s - 1)) + " of " + Number(static_cast<uint64_t>(records)) +
                           " records are complete");
                // Later records lie further on and cannot be complete either, so the first one cut
                // short ends the list with a single problem.
                break;
            }
            RecordBytes record{};
            std::span<const uint8_t> bytes = file_.read(start, SlideRecordSize);
            if (bytes.size() < SlideRecordSize) {
                throw std::runtime_error("'" + NameText(info_.fileName) + "' was cut short while it was read");
            }
            // Copied because inspectSlide goes on to read the image from the same source, which
            // would invalidate this span.
            std::copy(bytes.begin(), bytes.end(), record.begin());
            inspectSlide(s, record);
        }
    }

    // Expects a complete record. Every slide given here ends up in the list, whatever problems it
    // has, so list positions follow the record numbers.
    void inspectSlide(int s, std::span<const uint8_t> record)
    {
        SlideInfo slide;
        // Fills the SlideRecord part that SlideInfo inherits; the members of its own are set below
        // and in inspectImage.
        static_cast<SlideRecord&>(slide) = DecodeRecord(record.first<SlideRecordSize>());
        slide.number = s;
        slide.durationSeconds = DecodeReal48(slide.duration);

        struct TextField {
            const char* what;
            uint16_t at;
            uint8_t capacity;
        };
        for (TextField field :
             {TextField{"name", RecordName, NameCapacity}, TextField{"title", RecordTitle, TitleCapacity},
              TextField{"options", RecordOptions, OptionsCapacity}}) {
            // Looks at the length byte in the record itself, which may claim more characters than
            // the field has room for.
            if (record[field.at] > field.capacity) {
                report(ProblemKind::TextTooLong, s,
                       std::string("the ") + field.what + " length byte is " + Number(record[field.at]) +
                           "; the field holds " + Number(field.capacity) + " characters");
                // Such a length cannot delimit the text: reading that many characters would run
                // into the following fields, so the check for control characters is left out.
                continue;
            }
            // The characters follow their length byte: a length of 3 covers the bytes at +1, +2
            // and +3.
            std::string_view text(reinterpret_cast<const char*>(&record[field.at + 1]), record[field.at]);
            if (HasControlCharacters(text)) {
                report(ProblemKind::ControlCharacters, s,
                       std::string("the ") + field.what + " \"" + std::string(text) + "\"" + ControlCharactersNote);
            }
        }
        if (slide.modeNumber != ScreenModeNumber) {
            report(ProblemKind::BadModeNumber, s,
                   "the mode number is " + Number(slide.modeNumber) + ", not " + Number(ScreenModeNumber));
        }
        if (auto problem = PaletteProblem(slide.palette)) report(ProblemKind::PaletteValueTooHigh, s, *problem);
        // Has to run before the slide is moved into the list, because it adds the storage form and
        // the pixel count.
        inspectImage(slide);
        info_.slides.push_back(std::move(slide));
    }

    // The image as the player loads it: at most 65000 bytes from the offset.
    void inspectImage(SlideInfo& slide)
    {
        // Checks go from the record's numbers to the bytes they point at. After an early return
        // the storage form and the pixel count keep their defaults, since no image was measured.
        int s = slide.number;
        size_t size = slide.dataSize;
        if (size > BufferSize) {
            report(ProblemKind::DataSizeTooLarge, s,
                   "the image size is " + Number(size) + " bytes; the player reads at most " + Number(BufferSize));
            // Goes on with what the player would read: a size of 65200 is reported, and the first
            // 65000 bytes are then checked like any other image.
            size = BufferSize;
        }
        // Must come before the conversion to size_t, which would turn a negative offset into a
        // huge positive one.
        if (slide.dataOffset < 0) {
            report(ProblemKind::DataOffsetNegative, s,
                   "the image offset is negative (" + std::to_string(slide.dataOffset) + ")");
            return;
        }
        auto offset = static_cast<size_t>(slide.dataOffset);
        if (offset >= file_.size()) {
            report(ProblemKind::DataOffsetPastEnd, s,
                   "the image offset " + Number(offset) + " lies at or past the end of the file (" +
                       Number(file_.size()) + " bytes)");
            return;
        }
        // The sum cannot overflow, as the offset comes from a positive 32-bit number and the size
        // is at most 65000. In a file of 100000 bytes, offset 60000 with size 41000 ends at 101000
        // and is reported.
        if (offset + size > file_.size()) {
            report(ProblemKind::ImagePastEnd, s,
                   "the image (offset " + Number(offset) + ", " + Number(size) +
                       " bytes) runs past the end of the file at " + Number(file_.size()));
            return;
        }
        std::span<const uint8_t> bytes = file_.read(offset, size);
        // The range was checked against the size at opening, so a short read here again means that
        // the file has been cut since.
        if (bytes.size() < size)
            throw std::runtime_error("'" + NameText(info_.fileName) + "' was cut short while it was read");
        // Yields the form of the image and its number of pixels; the comparisons below need
        // nothing else.
        StoredImageSize image = MeasureStoredImage(bytes);
        slide.storage = image.raw ? Storage::Raw : Storage::RunLength;
        slide.pixelCount = image.pixels;
        size_t pixels = image.pixels;
        std::string counted = Number(pixels) + " pixels";
        if (image.raw) {
            // A raw image of exactly 64000 pixels is the one raw size that passes without a
            // problem.
            if (pixels < FrameSize) {
                report(ProblemKind::RawImageShort, s,
                       "the raw image holds " + counted + ", fewer than the " + Number(FrameSize) + " of a frame");
            } else if (pixels > FrameSize) {
                report(ProblemKind::RawImageLong, s,
                       "the raw image holds " + counted + ", more than the " + Number(FrameSize) + " of a frame");
            }
        } else if (pixels < FrameSize) {
            report(ProblemKind::RunLengthShort, s,
                   "the run-length image decodes to " + counted + ", fewer than the " + Number(FrameSize) +
                       " of a frame");
        } else if (pixels > BufferSize) {
            // Tested before the milder case below, which would match these images too. A
            // run-length image of 66000 pixels is beyond the buffer, one of 64500 is merely long,
            // and one of 64000 fits the frame.
            report(ProblemKind::RunLengthBeyondBuffer, s,
                   "the run-length image decodes to " + counted + ", beyond the " + Number(BufferSize) +
                       "-byte frame buffer");
        } else if (pixels > FrameSize) {
            report(ProblemKind::RunLengthLong, s,
                   "the run-length image decodes to " + counted + ", more than the " + Number(FrameSize) +
                       " of a frame");
        }
    }

    Source& file_;
    ShowInfo info_;
};

}  // namespace

// The switch has no default label, so that compilers which check enumerations can warn about a
// kind added without a name here.
std::string_view ProblemKindName(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::FileTooShort: return "file-too-short";
    case ProblemKind::NotAnMzProgram: return "not-an-mz-program";
    case ProblemKind::PlayerImagePastCatalogue: return "player-image-past-catalogue";
    case ProblemKind::UnconfiguredPlayer: return "unconfigured-player";
    case ProblemKind::FileNameMismatch: return "file-name-mismatch";
    case ProblemKind::NoSlides: return "no-slides";
    case ProblemKind::TooManySlides: return "too-many-slides";
    case ProblemKind::CatalogueCutShort: return "catalogue-cut-short";
    case ProblemKind::TextTooLong: return "text-too-long";
    case ProblemKind::BadModeNumber: return "bad-mode-number";
    case ProblemKind::PaletteValueTooHigh: return "palette-value-too-high";
    case ProblemKind::DataSizeTooLarge: return "data-size-too-large";
    case ProblemKind::DataOffsetNegative: return "data-offset-negative";
    case ProblemKind::DataOffsetPastEnd: return "data-offset-past-end";
    case ProblemKind::ImagePastEnd: return "image-past-end";
    case ProblemKind::RawImageShort: return "raw-image-short";
    case ProblemKind::RawImageLong: return "raw-image-long";
    case ProblemKind::RunLengthShort: return "run-length-short";
    case ProblemKind::RunLengthLong: return "run-length-long";
    case ProblemKind::RunLengthBeyondBuffer: return "run-length-beyond-buffer";
    case ProblemKind::ControlCharacters: return "control-characters";
    case ProblemKind::DeviceRootName: return "device-root-name";
    }
    // Reached only by a value that is none of the enumerators above.
    return "unknown";
}

ShowInfo InspectShow(std::span<const uint8_t> file, std::string_view fileName)
{
    MemorySource source(file);
    // The source is a named variable because Inspection keeps a reference to it while it runs.
    return Inspection(source, fileName).run();
}

// Passes the whole path as the name; the file name check looks at its last component alone.
ShowInfo InspectShowFile(const RegularFile& file)
{
    FileSource source(file);
    return Inspection(source, file.path().string()).run();
}

// For callers whose file should be judged under a name other than the path it was opened by.
ShowInfo InspectShowFile(const RegularFile& file, std::string_view fileName)
{
    FileSource source(file);
    return Inspection(source, fileName).run();
}

// An empty result means that the file counts as a show, which does not mean that it has no
// problems. The tests run from the cheapest sign to the weakest one, and the first that fails
// gives the reason.
std::optional<std::string> WhyNotAShow(const ShowInfo& info)
{
    if (!info.mzSignature) return "no MZ header";
    if (info.fileSize <= CatalogueOffset) {
        return "too short to hold a catalogue at offset " + Number(CatalogueOffset);
    }
    // A player made elsewhere has no slot of ours, and old shows built on
    // one are kept alive: such a file is a show as long as its catalogue
    // looks like one.
    if (!info.slotText) {
        // Asks for a count of 1 to 70, at least one complete record, and the expected screen mode
        // in the first. The test for an empty list protects front(), since a count can be valid
        // while the first record is cut short.
        bool plausible = info.countByte >= 1 && info.countByte <= MaxSlides && !info.slides.empty() &&
                         info.slides.front().modeNumber == ScreenModeNumber;
        if (!plausible) return "no root name slot and no slide catalogue";
    }
    return std::nullopt;
}

// Opens, checks and reads through one RegularFile, so the size compared with the limit is that of
// the very file that is read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t limit)
{
    RegularFile file(path);
    // Checked before readAll() allocates its buffer. A file of exactly limit bytes is accepted.
    if (file.size() > limit) {
        throw FileReadError(path, "it is " + Number(file.size()) + " bytes long; at most " + SizeText(limit) +
                                      " are read whole");
    }
    return file.readAll();
}

// The temporary RegularFile lives until the inspection has returned, then closes the file.
ShowInfo InspectShowFile(const std::filesystem::path& path) { return InspectShowFile(RegularFile(path)); }

// The number comes straight from a record and may be anything up to 65535, so it is checked before
// it is used as an index.
std::string_view EffectName(uint16_t effect) { return effect < EffectCount ? Effects[effect].Name : "none"; }

}  // namespace showwriter
