#include "showwriter/show_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "showwriter/player_image.h"
#include "showwriter/stored_image.h"

namespace showwriter {

namespace {

void PlaceBytes(std::vector<uint8_t>& file, uint64_t offset, std::span<const uint8_t> bytes)
{
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string SlideLabel(size_t index, const Slide& slide)
{
    std::string label = "slide " + std::to_string(index + 1);
    if (!slide.name.empty()) label += " (" + slide.name + ")";
    return label;
}

[[noreturn]] void Refuse(const std::string& text)
{
    throw std::invalid_argument(text);
}

std::string SystemError(const std::string& what, const std::filesystem::path& path)
{
    return what + " '" + path.string() + "': " + std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> LayOutShow(const ShowLayout& layout)
{
    std::vector<uint8_t> file(CatalogueOffset, 0);
    PlaceBytes(file, 0, layout.playerImage);
    uint8_t count = layout.countByte.value_or(static_cast<uint8_t>(layout.records.size()));
    PlaceBytes(file, CatalogueOffset, std::span<const uint8_t>(&count, 1));
    for (size_t i = 0; i < layout.records.size(); ++i) {
        PlaceBytes(file, CatalogueOffset + 1 + SlideRecordSize * i, layout.records[i]);
    }
    for (const auto& chunk : layout.chunks) PlaceBytes(file, chunk.offset, chunk.bytes);
    if (layout.fileSize) file.resize(*layout.fileSize, 0);
    return file;
}

std::vector<uint8_t> BuildShowFile(std::span<const uint8_t> playerTemplate, std::string_view rootName,
                                   const std::vector<Slide>& slides)
{
    if (slides.empty() || slides.size() > MaxSlides) {
        Refuse("a show holds 1 to " + std::to_string(MaxSlides) + " slides, not " + std::to_string(slides.size()));
    }
    ShowLayout layout;
    layout.playerImage = ConfigurePlayer(playerTemplate, rootName);
    uint64_t next = FirstImageOffset(slides.size());
    for (size_t i = 0; i < slides.size(); ++i) {
        const Slide& slide = slides[i];
        std::string label = SlideLabel(i, slide);
        if (slide.pixels.size() != FrameSize) {
            Refuse(label + ": a picture has " + std::to_string(FrameSize) + " pixels (320 x 200), not " +
                   std::to_string(slide.pixels.size()));
        }
        if (auto problem = PaletteProblem(slide.palette)) Refuse(label + ": " + *problem);
        if (!(slide.durationSeconds >= 0) || !std::isfinite(slide.durationSeconds)) {
            Refuse(label + ": the duration must be a number of seconds, 0 or more");
        }
        SlideRecord record;
        record.name = slide.name;
        record.title = slide.title;
        record.palette = slide.palette;
        record.effectIn = slide.effectIn;
        record.effectOut = slide.effectOut;
        record.keepPalette = slide.keepPalette ? 1 : 0;
        record.options = slide.options;
        try {
            record.duration = EncodeReal48(slide.durationSeconds);
        } catch (const std::out_of_range& error) {
            Refuse(label + ": " + error.what());
        }
        std::vector<uint8_t> image = EncodeStoredImage(slide.pixels);
        record.dataOffset = static_cast<int32_t>(next);
        record.dataSize = static_cast<uint16_t>(image.size());
        try {
            layout.records.push_back(EncodeRecord(record));
        } catch (const std::invalid_argument& error) {
            Refuse(label + ": " + error.what());
        }
        layout.chunks.push_back({next, std::move(image)});
        next += layout.chunks.back().bytes.size();
    }
    return LayOutShow(layout);
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool replace)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!replace && fs::exists(fs::symlink_status(path, error))) {
        throw FileExistsError("'" + path.string() + "' exists already");
    }
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();

    // A temporary name of our own in the target's folder, so that the final
    // rename does not cross file systems.
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        temporary = folder / ("." + path.filename().string() + suffix);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) throw std::runtime_error(SystemError("cannot create", temporary));
    }
    if (fd < 0) throw std::runtime_error("cannot find a free temporary name in '" + folder.string() + "'");

    auto fail = [&](const std::string& text) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        throw std::runtime_error(text);
    };
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(SystemError("cannot write", temporary));
        }
        written += static_cast<size_t>(done);
    }
    if (::fsync(fd) != 0) fail(SystemError("cannot flush", temporary));
    int closing = ::close(fd);
    fd = -1;
    if (closing != 0) fail(SystemError("cannot close", temporary));

    if (replace) {
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail(SystemError("cannot rename the new file to", path));
        return;
    }
    // link() refuses an existing target, so a file that appeared meanwhile
    // is kept too.  File systems without hard links fall back to a rename
    // after a fresh look.
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return;
    }
    if (errno == EEXIST) {
        ::unlink(temporary.c_str());
        throw FileExistsError("'" + path.string() + "' exists already");
    }
    if (fs::exists(fs::symlink_status(path, error))) {
        ::unlink(temporary.c_str());
        throw FileExistsError("'" + path.string() + "' exists already");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(SystemError("cannot rename the new file to", path));
}

}  // namespace showwriter
