// Building show files: the configured PlayerImage, zero bytes up to the
// catalogue, the count byte, one record per slide and the stored images,
// slide 1 first and back to back, the file ending with the last image.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_SHOW_BUILDER_H
#define LANTERNA_SHOWWRITER_SHOW_BUILDER_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "showfile/show_layout.h"
#include "showwriter/real48.h"
#include "showwriter/slide_record.h"

namespace showwriter {

// One slide as an author describes it.
struct Slide {
    std::string name;             // at most 9 characters
    std::string title;            // at most 25 characters
    std::vector<uint8_t> pixels;  // 320 x 200, row-major
    Palette palette{};
    uint16_t effectIn = 0;
    uint16_t effectOut = 0;
    bool keepPalette = false;
    double durationSeconds = 3;  // 0 or more
    std::string options;         // at most 5 characters: "X" ends the show, "F" sets the flag
    // The duration's six bytes as they are to be stored, instead of
    // durationSeconds rounded (a show read back keeps its own, whatever
    // they hold).
    std::optional<Real48> storedDuration;
    // How the image is stored: the smaller form (run-length when the two are
    // the same size), or the one given.
    enum class Storage { Smaller, Raw, RunLength };
    Storage storage = Storage::Smaller;
    // The record's bytes that the player never reads (slide_record.h), as a
    // show read back holds them; by default mode 19 and zero bytes.
    std::optional<UnreadBytes> unread;
};

// The whole show file for a template, a root name and 1..70 slides.  Throws
// std::invalid_argument naming the slide and field when anything does not
// fit the format.
std::vector<uint8_t> BuildShowFile(std::span<const uint8_t> playerTemplate, std::string_view rootName,
                                   const std::vector<Slide>& slides);
// The same with the stored images in another order: imageOrder names the
// slides (0-based) whose images follow the catalogue, first to last, each
// slide once; empty for slide order.
std::vector<uint8_t> BuildShowFile(std::span<const uint8_t> playerTemplate, std::string_view rootName,
                                   const std::vector<Slide>& slides, std::span<const int> imageOrder);

// ---- The lower level: records and bytes placed by hand ------------------

// A show file put together piece by piece, the records encoded with
// EncodeRecord (showwriter/slide_record.h; a test wanting odd length bytes
// edits the encoded bytes).  LayOutShow writes the player image at 0, the
// count byte at 25000 and the records after it, then each chunk at its
// offset in turn (later ones over earlier ones; the file grows with zero
// bytes as needed), and last cuts or extends the file to fileSize.
struct ShowLayout {
    std::vector<uint8_t> playerImage;
    std::optional<uint8_t> countByte;  // default: the number of records
    std::vector<RecordBytes> records;
    struct Chunk {
        uint64_t offset = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Chunk> chunks;
    std::optional<uint64_t> fileSize;
};

std::vector<uint8_t> LayOutShow(const ShowLayout& layout);

// The offset of the first stored image in a show of slideCount slides.
constexpr uint32_t FirstImageOffset(size_t slideCount)
{
    return static_cast<uint32_t>(CatalogueOffset + 1 + SlideRecordSize * slideCount);
}

// ---- Writing to disk ---------------------------------------------------

// Raised when the target exists and replacing it was not asked for.
struct FileExistsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file written in pieces that appears under its name only when it is
// whole.  The pieces go to a temporary file in the same folder, named for
// what it is:
//
//   .NAME.lanterna-partial-PID-RANDOM     (NAME the file's own name)
//
// commit() renames it into place, so that the path holds either its former
// contents or all of the new ones; a file it replaces passes its permission
// bits on to the new one.  Until then the temporary file is
// removed when the writer is destroyed (an error, an exception) and when
// the process is ended by SIGINT, SIGTERM or SIGHUP: a handler removes
// every temporary file of the process, then the signal takes its former
// course (by default it ends the process, with the signal as its status).
// Signals the process ignores stay ignored.  A SIGKILL leaves the file
// behind; the next writer of the same path removes such files of processes
// that no longer run, and those not written to for 10 minutes (a process
// that runs under the same number now is another one), and also the
// ".NAME.<16 hex digits>.tmp" files of earlier versions once they are 10
// minutes old.  It never touches a temporary file that a running process
// is writing.
//
// An existing file at path is kept (FileExistsError) unless replace is set,
// checked when the writer is made and again at commit(); other failures
// throw std::runtime_error.
class AtomicFileWriter {
public:
    AtomicFileWriter(const std::filesystem::path& path, bool replace);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::span<const uint8_t> bytes);
    // Flushes the file to the disk and puts it in place.
    void commit();

    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // The part of a temporary file's name after the target's: ".lanterna-partial-".
    static constexpr const char* PartialMarker = ".lanterna-partial-";

private:
    void discard();

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    bool replace_ = false;
    int fd_ = -1;
    int slot_ = -1;  // its place in the list the signal handler removes
};

// The temporary files left at path's folder by writers of path that no
// longer run (see AtomicFileWriter); removed by every new writer of path.
std::vector<std::filesystem::path> StalePartialFiles(const std::filesystem::path& path);

// Writes bytes to path with an AtomicFileWriter.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool replace);

}  // namespace showwriter

#endif
