// Building show files: player image, catalogue, records and stored images,
// and writing them without leaving partial files; see show_builder.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/show_builder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "showwriter/player_image.h"
#include "showwriter/stored_image.h"

namespace showwriter {

namespace {

// Lays out show files in memory and puts them on disk through a temporary file. The building half
// validates each slide, appends its stored image and writes the matching record at a fixed place
// near the front, with byte placement going through PlaceBytes. The writing half is
// AtomicFileWriter: its constructor clears out leftovers and opens a temporary file, write() fills
// it, and commit() gives it its final name. A process-wide table of temporary paths, guarded by a
// mutex for its writers and by atomic flags for the signal handler, connects the writers to the
// cleanup on a signal.
void PlaceBytes(std::vector<uint8_t>& file, uint64_t offset, std::span<const uint8_t> bytes)
{
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Slides are counted from 0 in the code and from 1 in messages: index 0 with the name SEA gives
// "slide 1 (SEA)".
std::string SlideLabel(size_t index, const Slide& slide)
{
    std::string label = "slide " + std::to_string(index + 1);
    if (!slide.name.empty()) label += " (" + slide.name + ")";
    return label;
}

[[noreturn]] void Refuse(const std::string& text) { throw std::invalid_argument(text); }

// Reads errno, so it has to be called before anything else that may change it; callers that must
// clean up build the text first and clean up afterwards.
std::string SystemError(const std::string& what, const std::filesystem::path& path)
{
    return what + " '" + path.string() + "': " + std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> LayOutShow(const ShowLayout& layout)
{
    // The file starts as 25000 zero bytes, so the gap between the end of the player image and the
    // catalogue needs no filling of its own. A longer player image makes the file grow and is then
    // overwritten from offset 25000 by the count byte and the records.
    std::vector<uint8_t> file(CatalogueOffset, 0);
    PlaceBytes(file, 0, layout.playerImage);
    // Without an explicit count byte the number of records is reduced to 8 bits: 3 records give 3,
    // 300 give 44.
    uint8_t count = layout.countByte.value_or(static_cast<uint8_t>(layout.records.size()));
    PlaceBytes(file, CatalogueOffset, std::span<const uint8_t>(&count, 1));
    for (size_t i = 0; i < layout.records.size(); ++i) {
        PlaceBytes(file, CatalogueOffset + 1 + SlideRecordSize * i, layout.records[i]);
    }
    for (const auto& chunk : layout.chunks) PlaceBytes(file, chunk.offset, chunk.bytes);
    // Comes last because it may cut off bytes that the chunks have placed.
    if (layout.fileSize) file.resize(*layout.fileSize, 0);
    return file;
}

std::vector<uint8_t> BuildShowFile(std::span<const uint8_t> playerTemplate, std::string_view rootName,
                                   const std::vector<Slide>& slides)
{
    // An empty order stands for slide order.
    return BuildShowFile(playerTemplate, rootName, slides, {});
}

// Validates everything before it reaches the file: first the slide count and the order, then each
// slide in the order of the images. Nothing is returned for a partly valid show; the first failure
// throws, with the slide's label when it belongs to one slide.
std::vector<uint8_t> BuildShowFile(std::span<const uint8_t> playerTemplate, std::string_view rootName,
                                   const std::vector<Slide>& slides, std::span<const int> imageOrder)
{
    if (slides.empty() || slides.size() > MaxSlides) {
        Refuse("a show holds 1 to " + std::to_string(MaxSlides) + " slides, not " + std::to_string(slides.size()));
    }
    std::vector<int> order(imageOrder.begin(), imageOrder.end());
    if (order.empty()) {
        for (size_t i = 0; i < slides.size(); ++i) order.push_back(static_cast<int>(i));
    }
    // Marks the slides already seen in the order. With three slides, {2, 0, 1} passes, {0, 0, 1}
    // fails at the second 0, and {0, 1} gets through the loop but fails the length check after it.
    // Together the two checks make the order a permutation, so every record in the catalogue is
    // filled.
    std::vector<bool> named(slides.size(), false);
    for (int i : order) {
        if (i < 0 || static_cast<size_t>(i) >= slides.size() || named[static_cast<size_t>(i)]) {
            Refuse("the order of the stored images names each of the " + std::to_string(slides.size()) +
                   " slides once");
        }
        named[static_cast<size_t>(i)] = true;
    }
    if (order.size() != slides.size()) {
        Refuse("the order of the stored images names each of the " + std::to_string(slides.size()) + " slides once");
    }
    // The file grows image by image: each image is encoded, appended and
    // dropped, and its record written into its place in the catalogue.
    std::vector<uint8_t> file(FirstImageOffset(slides.size()), 0);
    // The catalogue's space is reserved already, so the end of the file is where the first image
    // goes, and stays the place of the next image throughout the loop.
    PlaceBytes(file, 0, ConfigurePlayer(playerTemplate, rootName));
    file[CatalogueOffset] = static_cast<uint8_t>(slides.size());
    for (int index : order) {
        const size_t i = static_cast<size_t>(index);
        const Slide& slide = slides[i];
        std::string label = SlideLabel(i, slide);
        if (slide.pixels.size() != FrameSize) {
            Refuse(label + ": a picture has " + std::to_string(FrameSize) + " pixels (320 x 200), not " +
                   std::to_string(slide.pixels.size()));
        }
        if (auto problem = PaletteProblem(slide.palette)) Refuse(label + ": " + *problem);
        // Written as !(x >= 0) so that NaN, which fails every ordered comparison, is refused too;
        // isfinite then catches infinity. Stored duration bytes skip the check, since they are
        // copied and not converted.
        if (!slide.storedDuration && (!(slide.durationSeconds >= 0) || !std::isfinite(slide.durationSeconds))) {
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
            // EncodeReal48 still refuses finite durations outside the format's range, such as
            // 2^127 seconds; the catch turns that into the same exception type as the other
            // refusals, with the slide's label.
            record.duration = slide.storedDuration ? *slide.storedDuration : EncodeReal48(slide.durationSeconds);
        } catch (const std::out_of_range& error) {
            Refuse(label + ": " + error.what());
        }
        std::vector<uint8_t> image = slide.storage == Slide::Storage::Raw         ? EncodeRaw(slide.pixels)
                                     : slide.storage == Slide::Storage::RunLength ? EncodeRunLength(slide.pixels)
                                                                                  : EncodeStoredImage(slide.pixels);
        // Has to precede the narrowing of the size to 16 bits below: 65000 still fits in a
        // uint16_t, whose largest value is 65535.
        if (image.size() > BufferSize) {
            Refuse(label + ": its run-length image takes " + std::to_string(image.size()) +
                   " bytes, more than the player reads (" + std::to_string(BufferSize) + "); store it raw");
        }
        // The current end of the file is where this image will start, so nothing may lengthen the
        // file between here and the insert at the end of the loop. The offset fits 32 bits easily:
        // 70 images of at most 65000 bytes come to 4550000 bytes.
        record.dataOffset = static_cast<int32_t>(file.size());
        record.dataSize = static_cast<uint16_t>(image.size());
        RecordBytes bytes{};
        try {
            bytes = EncodeRecord(record);
        } catch (const std::invalid_argument& error) {
            Refuse(label + ": " + error.what());
        }
        // Done on the encoded bytes, so that these values replace the ones EncodeRecord has put
        // there.
        if (slide.unread) PutUnreadBytes(bytes, *slide.unread);
        // The place follows the slide's number, not its turn in the order: with the order {2, 0,
        // 1} the first image stored belongs to the third record.
        PlaceBytes(file, CatalogueOffset + 1 + SlideRecordSize * i, bytes);
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

// ---- Temporary files and the signals that end a process ----------------
//
// The signal handler finds the temporary files of the process in a fixed
// table of paths: a slot is filled while the signals are blocked in the
// writing thread, and marked in use (an atomic flag, lock-free, so that a
// handler on any thread sees the whole path) only once its path is there.

namespace {

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t SignalCount = std::size(CleanupSignals);
// At most this many temporary files are covered by the signal handler at once; a further writer
// still works, but without that cover.
constexpr size_t PartialSlots = 16;
// Includes the terminating NUL, so the longest path that fits has 4095 bytes.
constexpr size_t PartialPathCapacity = 4096;
constexpr auto StaleAge = std::chrono::minutes(10);

// Static storage, because a signal handler may not allocate memory or use a std::string that
// another thread is changing.
char partialPaths[PartialSlots][PartialPathCapacity];
std::atomic<bool> partialInUse[PartialSlots];
// A flag built on a lock could deadlock the handler if the signal arrived while the interrupted
// thread held that lock.
static_assert(std::atomic<bool>::is_always_lock_free);

std::mutex partialMutex;  // the table's writers, and the handlers' installation
// Number of slots in use, guarded by partialMutex. Going from 0 to 1 installs the handlers and
// going back to 0 restores the former ones.
int partialCount = 0;
struct sigaction previousActions[SignalCount];
// Tells whether previousActions holds a saved action for the signal at the same index.
bool installed[SignalCount];

// Limited to atomic loads and to unlink, sigaction and raise, which POSIX allows in a handler. It
// takes no mutex, since the interrupted thread may be the one that holds it.
extern "C" void RemovePartialFilesAndResignal(int signal)
{
    int savedErrno = errno;
    for (size_t i = 0; i < PartialSlots; ++i) {
        if (partialInUse[i].load()) ::unlink(partialPaths[i]);
    }
    // The signal's former course: the action from before ours, the signal
    // raised again (it is blocked while this handler runs, and is delivered
    // as it returns).
    for (size_t k = 0; k < SignalCount; ++k) {
        if (CleanupSignals[k] == signal && installed[k]) ::sigaction(signal, &previousActions[k], nullptr);
    }
    ::raise(signal);
    // Matters when the former action lets the process go on: the interrupted code may be about to
    // look at errno.
    errno = savedErrno;
}

// Blocks the cleanup signals in this thread for its lifetime.
class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : CleanupSignals) sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    // Restores the saved mask instead of unblocking the three signals, so that one the caller had
    // blocked stays blocked. A signal held back meanwhile is delivered here.
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// Called with partialMutex held, when the first slot is taken.
void InstallHandlers()
{
    for (size_t k = 0; k < SignalCount; ++k) {
        struct sigaction current {};
        installed[k] = false;
        // A signal that is ignored, as SIGHUP is under nohup, gets no handler; otherwise it would
        // start to end the process.
        if (::sigaction(CleanupSignals[k], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction ours {};
        ours.sa_handler = RemovePartialFilesAndResignal;
        sigemptyset(&ours.sa_mask);
        // Keeps a second cleanup signal from interrupting the handler on the same thread.
        for (int signal : CleanupSignals) sigaddset(&ours.sa_mask, signal);
        ours.sa_flags = 0;
        if (::sigaction(CleanupSignals[k], &ours, &previousActions[k]) == 0) installed[k] = true;
    }
}

// Called with partialMutex held, once the last slot is free.
void RestoreHandlers()
{
    for (size_t k = 0; k < SignalCount; ++k) {
        if (!installed[k]) continue;
        // Only when ours is still the handler: one installed since stays.
        struct sigaction current {};
        if (::sigaction(CleanupSignals[k], nullptr, &current) == 0 &&
            current.sa_handler == RemovePartialFilesAndResignal) {
            ::sigaction(CleanupSignals[k], &previousActions[k], nullptr);
        }
        installed[k] = false;
    }
}

// Puts path in the table (signals blocked by the caller); -1 when it is
// full or the path too long, and then nothing removes it on a signal.
int RegisterPartial(const std::string& path)
{
    std::lock_guard lock(partialMutex);
    if (path.size() >= PartialPathCapacity) return -1;
    for (size_t i = 0; i < PartialSlots; ++i) {
        if (partialInUse[i].load()) continue;
        std::memcpy(partialPaths[i], path.c_str(), path.size() + 1);
        // The handlers are in place before the flag is set, and the path is complete before both,
        // so a handler that sees the flag finds a whole path.
        if (partialCount++ == 0) InstallHandlers();
        partialInUse[i].store(true);
        return static_cast<int>(i);
    }
    return -1;
}

// Accepts -1, so callers need not ask whether their file got a slot. Call it once the temporary
// file is removed or renamed; before that, a signal would leave the file behind.
void UnregisterPartial(int slot)
{
    if (slot < 0) return;
    std::lock_guard lock(partialMutex);
    partialInUse[static_cast<size_t>(slot)].store(false);
    if (--partialCount == 0) RestoreHandlers();
}

// Signal 0 delivers nothing and only tests for the process. A failure other than ESRCH, such as
// EPERM for another user's process, counts as running, so doubt keeps the file.
bool ProcessRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// The process number in "PID-RANDOM", or nothing when rest is not that.
std::optional<long> PartialOwner(std::string_view rest)
{
    size_t dash = rest.find('-');
    // Matches what the constructor's format writes: in "1234-00000000deadbeef" the dash is at 4
    // and 21 - 4 - 1 leaves 16 hex digits. At most ten digits are taken as a process number.
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() - dash - 1 != 16) return std::nullopt;
    auto digits = [](std::string_view text, bool hex) {
        return std::all_of(text.begin(), text.end(), [hex](unsigned char c) {
            // Capital hex digits are refused because %016llx writes small ones.
            return std::isdigit(c) || (hex && std::isxdigit(c) && !std::isupper(c));
        });
    };
    if (!digits(rest.substr(0, dash), false) || !digits(rest.substr(dash + 1), true)) return std::nullopt;
    return std::stol(std::string(rest.substr(0, dash)));
}

}  // namespace

std::vector<std::filesystem::path> StalePartialFiles(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> stale;
    // A bare file name has an empty parent path, which stands for the current folder.
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string partial = "." + path.filename().string() + AtomicFileWriter::PartialMarker;
    const std::string legacy = "." + path.filename().string() + ".";
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    // The error_code forms do not throw on a folder that cannot be read: the loop ends and what
    // was found so far is returned.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::error_code statError;
        // is_regular_file follows links, hence the second test, which leaves symbolic links alone.
        if (!entry->is_regular_file(statError) || entry->is_symlink(statError)) continue;
        auto modified = fs::last_write_time(entry->path(), statError);
        // When the time cannot be read the file counts as recent.
        bool old = !statError && now - modified > StaleAge;
        if (name.compare(0, partial.size(), partial) == 0) {
            std::optional<long> owner = PartialOwner(std::string_view(name).substr(partial.size()));
            if (!owner) continue;
            bool mine = *owner == static_cast<long>(::getpid());
            // Files under our own process number wait for the age limit, since another writer in
            // this process may be using them. Those of a process that is gone go at once.
            if (old || (!mine && !ProcessRuns(*owner))) stale.push_back(entry->path());
        } else if (name.size() == legacy.size() + 20 && name.compare(0, legacy.size(), legacy) == 0 &&
                   name.compare(name.size() - 4, 4, ".tmp") == 0) {
            // The length test above allows for 16 digits and ".tmp", 20 characters: for A.EXE the
            // prefix ".A.EXE." has 7, so the whole name has 27.
            std::string_view hex = std::string_view(name).substr(legacy.size(), 16);
            bool digits = std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); });
            if (digits && old) stale.push_back(entry->path());
        }
    }
    return stale;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path, bool replace) : path_(path), replace_(replace)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status does not follow links, so a link that points nowhere also counts as an
    // existing target.
    if (!replace && fs::exists(fs::symlink_status(path, error))) {
        throw FileExistsError("'" + path.string() + "' exists already");
    }
    // Failures to remove are ignored; a leftover does not hinder the new file, which gets a name
    // of its own.
    for (const fs::path& stale : StalePartialFiles(path)) fs::remove(stale, error);

    // A temporary name of our own in the target's folder, so that the final
    // rename does not cross file systems.  It is in the table before the
    // file exists, so that no signal comes between the two.
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Only a name that is taken leads to another attempt; other failures throw from inside the
    // loop.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[64];
        // Fits the 64 bytes: 18 for the marker, up to 20 for the number, a dash, 16 hex digits and
        // the NUL make 56.
        std::snprintf(suffix, sizeof suffix, "%s%ld-%016llx", PartialMarker, static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(random()));
        temporary_ = folder / ("." + path.filename().string() + suffix);
        SignalsBlocked blocked;
        slot_ = RegisterPartial(temporary_.string());
        // O_EXCL guarantees that the file is new and that no existing file or link is opened in
        // its place.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            int failure = errno;
            // Undone by hand, because the destructor does not run for an object whose constructor
            // throws. errno was saved first, as this call may change it.
            UnregisterPartial(std::exchange(slot_, -1));
            if (failure != EEXIST) {
                // The file is named as the caller named it: the temporary
                // name is ours.
                if (failure == ENOENT || failure == ENOTDIR) {
                    throw std::runtime_error("cannot create '" + path.string() + "': there is no folder '" +
                                             folder.string() + "'");
                }
                errno = failure;
                throw std::runtime_error(SystemError("cannot create", path));
            }
        }
    }
    if (fd_ < 0) throw std::runtime_error("cannot find a free temporary name in '" + folder.string() + "'");
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

// May be called repeatedly, as each step resets its member. The file is removed before its slot is
// freed, so that a signal in between still finds it in the table.
void AtomicFileWriter::discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    UnregisterPartial(std::exchange(slot_, -1));
}

void AtomicFileWriter::write(std::span<const uint8_t> bytes)
{
    // The descriptor is closed after a commit and also after a failed write, so neither can be
    // followed by more data.
    if (fd_ < 0) throw std::logic_error("the file is written already");
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t done = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            // The message is built before discard(), whose own system calls may change errno.
            std::string text = SystemError("cannot write", path_);
            discard();
            throw std::runtime_error(text);
        }
        // write() may take fewer bytes than offered; the loop goes on with the rest.
        written += static_cast<size_t>(done);
    }
}

// Permissions and contents are settled before the name changes, so the target never shows a file
// that is still in progress. Each failure discards the temporary file before it throws.
void AtomicFileWriter::commit()
{
    namespace fs = std::filesystem;
    if (fd_ < 0) throw std::logic_error("the file is written already");
    auto fail = [&](const std::string& text) {
        discard();
        throw std::runtime_error(text);
    };
    // A file replaced keeps its permission bits (a new one gets the
    // umask's): a show made private stays private.
    if (struct stat existing{}; replace_ && ::lstat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        if (::fchmod(fd_, existing.st_mode & 0777) != 0) fail(SystemError("cannot set the permissions of", temporary_));
    }
    // Before the rename, so that the final name is not given to contents the system has yet to
    // write out.
    if (::fsync(fd_) != 0) fail(SystemError("cannot flush", temporary_));
    int closing = ::close(fd_);
    // Reset before the result is looked at: a descriptor must not be closed a second time by
    // discard(), even when close() reports an error.
    fd_ = -1;
    if (closing != 0) fail(SystemError("cannot close", temporary_));

    if (replace_) {
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(SystemError("cannot rename the new file to", path_));
        // The temporary name no longer exists, and an empty path keeps the destructor from
        // unlinking it.
        temporary_.clear();
        UnregisterPartial(std::exchange(slot_, -1));
        return;
    }
    // link() refuses an existing target, so a file that appeared meanwhile
    // is kept too.  File systems without hard links fall back to a rename
    // after a fresh look.
    if (::link(temporary_.c_str(), path_.c_str()) == 0) {
        // The file now has two names; this removes the temporary one, and the contents stay under
        // the target's.
        discard();
        return;
    }
    std::error_code error;
    // errno is tested first because the look at the target may change it.
    if (errno == EEXIST || fs::exists(fs::symlink_status(path_, error))) {
        discard();
        throw FileExistsError("'" + path_.string() + "' exists already");
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(SystemError("cannot rename the new file to", path_));
    temporary_.clear();
    UnregisterPartial(std::exchange(slot_, -1));
}

// When write() or commit() throws, the writer's destructor takes care of the temporary file.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool replace)
{
    AtomicFileWriter writer(path, replace);
    writer.write(bytes);
    writer.commit();
}

}  // namespace showwriter
