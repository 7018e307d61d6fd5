// Reading a show file back for the host tools: the player image, the root
// name, the catalogue and what is wrong with any of it.  Any sequence of
// bytes can be inspected; whatever does not fit the format becomes a
// problem in the result, never an exception.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_SHOW_READER_H
#define LANTERNA_SHOWWRITER_SHOW_READER_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "showwriter/real48.h"
#include "showwriter/slide_record.h"

namespace showwriter {

enum class ProblemKind {
    FileTooShort,              // no count byte: shorter than 25001 bytes
    NotAnMzProgram,            // no usable MZ header at offset 0
    PlayerImagePastCatalogue,  // the MZ header's length reaches past 25000
    UnconfiguredPlayer,        // our player, its slot still "ZZZ..."
    FileNameMismatch,          // a root name from the slot, and the file not named ROOTNAME.EXE
    NoSlides,                  // count byte 0
    TooManySlides,             // count byte above 70
    CatalogueCutShort,         // a record cut off by the end of the file
    TextTooLong,               // a length byte larger than its field
    BadModeNumber,             // not 19
    PaletteValueTooHigh,       // a DAC value above 63
    DataSizeTooLarge,          // above 65000
    DataOffsetNegative,
    DataOffsetPastEnd,      // the image starts at or after the end of the file
    ImagePastEnd,           // the image starts in the file but runs past its end
    RawImageShort,          // raw, fewer than 64000 pixels
    RawImageLong,           // raw, more than 64000 pixels
    RunLengthShort,         // run-length, fewer than 64000 pixels
    RunLengthLong,          // run-length, more than 64000 pixels
    RunLengthBeyondBuffer,  // run-length, more than 65000 pixels
    ControlCharacters,      // a byte 0..31 or 127 in the root name slot, a name, title or options
    DeviceRootName,         // the root name is a DOS device's (CON, NUL, ...)
};

// A stable kebab-case name of a kind ("image-past-end"), for JSON output.
std::string_view ProblemKindName(ProblemKind kind);

struct Problem {
    ProblemKind kind;
    int slide = 0;        // 1-based; 0 for the file as a whole
    std::string message;  // what is wrong, without the file or slide
};

enum class Storage { Raw, RunLength, Unread };

// A record as read (DecodeRecord: texts of at most their fields' capacity),
// with what the reader found out about it.
struct SlideInfo : SlideRecord {
    int number = 0;
    double durationSeconds = 0;
    Storage storage = Storage::Unread;  // Unread when the image lies outside the file
    size_t pixelCount = 0;              // pixels the image describes (of the bytes the player reads)
};

struct ShowInfo {
    std::string fileName;
    uint64_t fileSize = 0;
    bool mzSignature = false;               // the file begins with "MZ"
    std::optional<size_t> playerImageSize;  // from the MZ header
    std::optional<std::string> slotText;    // the 11 slot characters, for a player of ours
    std::string rootName;                   // slot text without trailing blanks, or from the file name
    bool rootNameFromSlot = false;
    int countByte = -1;             // -1 when the file ends before it
    std::vector<SlideInfo> slides;  // the records read in full (at most 70)
    std::vector<Problem> problems;

    bool ok() const { return problems.empty(); }
};

// Inspects the bytes of a show file.  fileName (a name or a path) names it
// in the result and gives the fallback root name of a player made elsewhere
// (the file's name without the extension, upper-cased, cut to 11).
ShowInfo InspectShow(std::span<const uint8_t> file, std::string_view fileName);

// Why the file is no show at all, in one phrase, or nothing when it is one
// (a show with problems is still a show):
//   "no MZ header"                                  not an MS-DOS program;
//   "too short to hold a catalogue at offset 25000";
//   "no root name slot and no slide catalogue"      a program without our
//       slot whose catalogue does not look like one either: a count byte
//       of 0 or above 70, or a first record that is cut short or has a mode
//       number other than 19.
// A player made elsewhere with a plausible catalogue is a show.
std::optional<std::string> WhyNotAShow(const ShowInfo& info);

// Reads and inspects a file by its layout: the player image (the bytes
// before the catalogue), the count byte, the records and each image at its
// offset (at most 65000 bytes, as the player reads it), never more; a
// sparse file of gigabytes costs as little as a show.  The result is the
// one InspectShow gives for the file's bytes.  Throws std::runtime_error
// (FileReadError, showwriter/regular_file.h, when it is no regular file or
// cannot be read) when it cannot be read at all.
ShowInfo InspectShowFile(const std::filesystem::path& path);
class RegularFile;
ShowInfo InspectShowFile(const RegularFile& file);
// The same, the file taken as named fileName (a copy of a file under a name
// of its own, as the web player keeps the files it is given).
ShowInfo InspectShowFile(const RegularFile& file, std::string_view fileName);

// The bytes of a regular file, all of them; FileReadError when it cannot be
// read, is no regular file or is larger than limit.  For files of a known,
// small kind (the player template): a show file is read by its layout with
// InspectShowFile and authoring::ReadSlideFrames(path).
inline constexpr uint64_t WholeFileLimit = 256ull * 1024 * 1024;
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t limit = WholeFileLimit);

// The name of a transition effect as display/effect_table.h's Effects names
// it (0 cut, 1 fade, ...); "none" beyond the last.
std::string_view EffectName(uint16_t effect);

}  // namespace showwriter

#endif
