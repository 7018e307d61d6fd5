// Building show files: the configured PlayerImage, zero bytes up to the
// catalogue, the count byte, one record per slide and the stored images,
// slide 1 first and back to back, the file ending with the last image.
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
    std::string name;               // at most 9 characters
    std::string title;              // at most 25 characters
    std::vector<uint8_t> pixels;    // 320 x 200, row-major
    Palette palette{};
    uint16_t effectIn = 0;
    uint16_t effectOut = 0;
    bool keepPalette = false;
    double durationSeconds = 3;     // 0 or more
    std::string options;            // at most 5 characters: "X" ends the show, "F" sets the flag
};

// The whole show file for a template, a root name and 1..70 slides.  Throws
// std::invalid_argument naming the slide and field when anything does not
// fit the format.
std::vector<uint8_t> BuildShowFile(std::span<const uint8_t> playerTemplate, std::string_view rootName,
                                   const std::vector<Slide>& slides);

// ---- The lower level: records and bytes placed by hand ------------------

// A show file put together piece by piece, the records encoded with
// EncodeRecord (showwriter/slide_record.h; a test wanting odd length bytes
// edits the encoded bytes).  LayOutShow writes the player image at 0, the
// count byte at 25000 and the records after it, then each chunk at its
// offset in turn (later ones over earlier ones; the file grows with zero
// bytes as needed), and last cuts or extends the file to fileSize.
struct ShowLayout {
    std::vector<uint8_t> playerImage;
    std::optional<uint8_t> countByte;   // default: the number of records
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

// Writes bytes to path through a temporary file in the same folder that is
// renamed into place, so that the path holds either its former contents or
// all of the new ones.  An existing file is kept (FileExistsError) unless
// replace is set; other failures throw std::runtime_error.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool replace);

}  // namespace showwriter

#endif
