// The virtual PC's machine model; see virtual_pc.h and docs/virtual-pc.md.
#include "virtual_pc.h"
#include "far_buffer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>


namespace vpc {

namespace {

VirtualPc* Current = nullptr;

// DOS error codes.
constexpr uint16_t DosFileNotFoundCode = 2;
constexpr uint16_t DosPathNotFoundCode = 3;
constexpr uint16_t DosTooManyOpenFilesCode = 4;
constexpr uint16_t DosAccessDeniedCode = 5;
constexpr uint16_t DosInvalidHandleCode = 6;

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr size_t GraphicsBytes = 65536;
constexpr size_t TextBytes = 32768;
constexpr size_t FrameBytes = 64000;
constexpr size_t MaxHandles = 20;        // FILES=20
constexpr size_t FirstFileHandle = 5;    // 0..4 are the standard devices
constexpr size_t KeyBufferSize = 15;

// A file name as DOS stores it, upper case, or nothing if DOS cannot name
// it.  With truncate, the parts are cut to 8 and 3 characters as DOS cuts the
// names a program passes; without, longer parts make the name invalid.
std::optional<std::string> DosShortName(const std::string& name, bool truncate)
{
    static const std::string invalid = " \"*+,/:;<=>?[]|";
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || extension.find('.') != std::string::npos) return std::nullopt;
    if (truncate) {
        base = base.substr(0, 8);
        extension = extension.substr(0, 3);
    } else if (base.size() > 8 || extension.size() > 3) {
        return std::nullopt;
    }
    std::string result = base + (extension.empty() ? "" : "." + extension);
    for (char& c : result) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (c != '.' && invalid.find(c) != std::string::npos)) return std::nullopt;
        c = static_cast<char>(std::toupper(byte));
    }
    return result;
}

// What a DOS handle stands for: a host file, or one of DOS's character
// devices, which DOS opens under their names whatever the extension.
enum class DosDevice : uint8_t { None, Console, Null };

// DOS's character device names, which a program opens as devices whatever
// extension it gives.  The console reads the keyboard; the others read as
// empty here (there is nothing on the ports).
std::optional<DosDevice> DeviceNamed(const std::string& shortName)
{
    std::string base = shortName.substr(0, shortName.find('.'));
    if (base == "CON") return DosDevice::Console;
    if (base == "NUL" || base == "AUX" || base == "PRN" || base == "CLOCK$") return DosDevice::Null;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
        base[3] <= '9') {
        return DosDevice::Null;
    }
    return std::nullopt;
}

// A host file opened for a DOS handle, or the DOS error code.
struct HostOpen {
    int fd = -1;
    bool readOnly = false;
    uint16_t error = 0;
};

HostOpen Refused(uint16_t code)
{
    HostOpen refused;
    refused.error = code;
    return refused;
}

// What is open on fd, when it is a regular file: DOS sees nothing else.
HostOpen Checked(int fd, const std::string& hostPath)
{
    struct stat info {};
    if (fd < 0) return Refused(DosFileNotFoundCode);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Refused(DosFileNotFoundCode);
    }
    HostOpen opened;
    opened.fd = fd;
    opened.readOnly = (info.st_mode & 0222) == 0 || ::access(hostPath.c_str(), W_OK) != 0;
    return opened;
}

// The file the machine was given to show under a DOS name: opened as named
// (it was named on purpose), if it is a regular file.
HostOpen OpenNamedFile(const std::filesystem::path& path)
{
    return Checked(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), path.string());
}

// A file of the current directory, found by DOS's name rules.  Only regular
// files that lie in the folder are opened: a symbolic link whose target is
// not an entry of the same folder is not there for DOS; devices, FIFOs and
// sockets are never opened, and a folder is refused as DOS refuses one.
// What was opened is checked, not the name before opening it.
HostOpen OpenInFolder(const std::filesystem::path& folder, const std::string& wanted)
{
    auto found = FindDosFile(folder, wanted);
    if (!found) return Refused(DosFileNotFoundCode);
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return Refused(DosPathNotFoundCode);
    std::string entry = found->filename().string();
    struct stat info {};
    bool present = ::fstatat(directory, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISLNK(info.st_mode)) {
        // Followed only to an entry of this folder.
        std::error_code error;
        auto target = std::filesystem::canonical(*found, error);
        auto home = std::filesystem::canonical(folder, error);
        present = !error && target.parent_path() == home &&
                  ::fstatat(directory, target.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (present) entry = target.filename().string();
    }
    if (!present || S_ISLNK(info.st_mode)) {
        ::close(directory);
        return Refused(DosFileNotFoundCode);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(directory);
        return Refused(DosAccessDeniedCode);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(directory);
        return Refused(DosFileNotFoundCode);
    }
    int fd = ::openat(directory, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(directory);
    HostOpen opened = Checked(fd, (folder / entry).string());
    if (opened.error == 0) {
        struct stat now {};
        // The entry checked is the file opened.
        if (::fstat(opened.fd, &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
            ::close(opened.fd);
            return Refused(DosFileNotFoundCode);
        }
    }
    return opened;
}

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

// Ticks since the midnight before the start, at virtual time at, and the
// virtual time at which a count of them begins (the BIOS wrap aside).
uint64_t TicksSinceMidnight(uint64_t offsetMicros, Micros at)
{
    unsigned __int128 micros = offsetMicros + at;
    return static_cast<uint64_t>(micros * PitHz / (65536ull * 1000000ull));
}

Micros TicksBegin(uint64_t offsetMicros, uint64_t ticks)
{
    auto micros = static_cast<uint64_t>((static_cast<unsigned __int128>(ticks) * 65536ull * 1000000ull + PitHz - 1) / PitHz);
    return micros > offsetMicros ? micros - offsetMicros : 0;
}

// The 64 colours of the EGA palette the VGA BIOS loads for text modes:
// each component is 2/3 * primary bit + 1/3 * secondary bit, in 6 bits.
void EgaColour(int index, uint8_t* rgb)
{
    int primary[3] = {(index >> 2) & 1, (index >> 1) & 1, index & 1};
    int secondary[3] = {(index >> 5) & 1, (index >> 4) & 1, (index >> 3) & 1};
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(primary[i] * 42 + secondary[i] * 21);
}

// The 16 CGA colours (text colours 0..15).
void CgaColour(int index, uint8_t* rgb)
{
    int intensity = (index & 8) ? 21 : 0;
    rgb[0] = static_cast<uint8_t>(((index >> 2) & 1) * 42 + intensity);
    rgb[1] = static_cast<uint8_t>(((index >> 1) & 1) * 42 + intensity);
    rgb[2] = static_cast<uint8_t>((index & 1) * 42 + intensity);
    if (index == 6) rgb[1] = 21;   // brown
}

}  // namespace

struct VirtualPc::OpenFile {
    int fd = -1;                  // the host file, read only; -1 for a device
    uint32_t position = 0;
    DosDevice device = DosDevice::None;
    std::string consoleLine;      // Console: the rest of the line typed last
};

VirtualPc::VirtualPc(MachineConfig config)
    : config_(std::move(config)), work_(config_.speed, config_.spinNanos), accessMark_(ByteAccesses)
{
    graphics_.assign(GraphicsBytes, 0);
    text_.assign(TextBytes, 0);
    handles_.resize(MaxHandles);
    keyBuffer_.reserve(KeyBufferSize);
    uint64_t dayMicros = static_cast<uint64_t>(config_.startTimeCentis % 8640000u) * 10000ull;
    tickOffsetMicros_ = dayMicros;
    uint64_t reserved = (static_cast<uint64_t>(DosShareKiB) + ProgramBlockKiB) * 1024;
    uint64_t total = static_cast<uint64_t>(config_.memoryKiB) * 1024;
    memoryLimit_ = total > reserved ? total - reserved : 0;

    // The machine as DOS leaves it: 80x25 colour text, a blank screen in
    // light grey on black, the text-mode colours in the DAC.
    videoMode_ = 3;
    bda_[0x49] = 3;
    setTextScreenBlank(0x07);
    loadDefaultPalette(3);
    if (config_.maxSeconds > 0) {
        scheduleKey(KeyEvent{static_cast<Micros>(config_.maxSeconds * 1e6), KeySpace, true});
    }
}

VirtualPc::~VirtualPc()
{
    for (auto& file : handles_) {
        if (file && file->fd >= 0) ::close(file->fd);
    }
}

// ---- clock -----------------------------------------------------------------

void VirtualPc::advance(Micros micros)
{
    // The processor's work since the last move comes first.
    work_.add(work::ByteAccess, ByteAccesses - accessMark_);
    accessMark_ = ByteAccesses;
    Micros work = work_.take();
    workTime_ += work;
    micros += work;
    if (micros == 0) return;
    Micros from = now_;
    now_ += micros;
    if (config_.hardLimitSeconds > 0 && static_cast<double>(now_) > config_.hardLimitSeconds * 1e6) {
        halt("virtual time limit of " + std::to_string(config_.hardLimitSeconds) + " s reached");
    }
    checkRetrace(from, now_);
    if (pace_ != nullptr) pace_(paceContext_, from, now_);
}

uint32_t VirtualPc::tickCount() const { return tickCountAt(now_); }

uint32_t VirtualPc::tickCountAt(Micros at) const
{
    // Ticks since the start's midnight, then the BIOS's wrap at 1800B0h.
    return static_cast<uint32_t>(TicksSinceMidnight(tickOffsetMicros_, at) % TicksPerDay);
}

Micros VirtualPc::tickTime(uint32_t ticks) const
{
    if (ticks == 0) return now_;
    return TicksBegin(tickOffsetMicros_, TicksSinceMidnight(tickOffsetMicros_, now_) + ticks);
}

// ---- keyboard -------------------------------------------------------------

void VirtualPc::scheduleKey(KeyEvent key) { scheduleKey(key, nullptr); }

void VirtualPc::scheduleKey(KeyEvent key, std::function<void()> onArrival)
{
    auto position = std::upper_bound(scheduled_.begin() + static_cast<long>(nextScheduled_), scheduled_.end(), key.at,
                                     [](Micros at, const ScheduledKey& b) { return at < b.key.at; });
    scheduled_.insert(position, ScheduledKey{key, std::move(onArrival)});
}

void VirtualPc::deliverDueKeys()
{
    while (nextScheduled_ < scheduled_.size() && scheduled_[nextScheduled_].key.at <= now_) {
        // Taken out: its onArrival may schedule keys of its own.
        KeyEvent key = scheduled_[nextScheduled_].key;
        std::function<void()> onArrival = std::move(scheduled_[nextScheduled_].onArrival);
        ++nextScheduled_;
        if (key.timeout && onWarning) {
            onWarning("no key after " + std::to_string(static_cast<long long>(config_.maxSeconds)) +
                      " s of virtual time: pressing space");
        }
        if (key.code == 0) {
            // Ctrl-Break: the BIOS empties its buffer and stores 0000h.
            keyBuffer_.clear();
            keyBuffer_.push_back(0);
        } else if (keyBuffer_.size() < KeyBufferSize) {
            keyBuffer_.push_back(key.code);
        }
        if (onArrival) onArrival();
    }
}

size_t VirtualPc::keysWaiting()
{
    deliverDueKeys();
    return keyBuffer_.size();
}

bool VirtualPc::biosKeyWaiting()
{
    advance(config_.costs.keyTest);
    deliverDueKeys();
    lastWasStatusRead_ = false;
    bool waiting = !keyBuffer_.empty();
    if (!waiting) skipIdlePasses();
    if (onKeyTest) onKeyTest();
    return waiting;
}

// A program that tests for a key, finds none, reads the tick count and
// tests again, with nothing else between, is waiting for the tick or for a
// key: every such pass is the same as the one before until one of them
// changes.  The clock moves on by whole passes, to the last pass before the
// next tick or key, so a wait of seconds costs microseconds of host time
// and ends exactly where pass after pass would have ended it.
void VirtualPc::skipIdlePasses()
{
    uint32_t tick = tickCount();
    bool repeat = idlePoll_ && tick == idleTick_;
    Micros previous = idleTestAt_;
    idlePoll_ = true;
    idleTick_ = tick;
    idleTestAt_ = now_;
    if (!repeat || now_ <= previous) return;
    Micros pass = now_ - previous;
    // The next change: the next tick, the next key, the end of the run.
    Micros next = tickTime(1);
    if (nextScheduled_ < scheduled_.size()) next = std::min(next, scheduled_[nextScheduled_].key.at);
    if (config_.hardLimitSeconds > 0) {
        next = std::min(next, static_cast<Micros>(config_.hardLimitSeconds * 1e6));
    }
    if (next <= now_) return;
    Micros passes = (next - now_) / pass;
    if (passes < 2) return;
    advance((passes - 1) * pass);
    idleTestAt_ = now_;
}

uint16_t VirtualPc::biosReadKey()
{
    advance(config_.costs.keyRead);
    deliverDueKeys();
    noteService();
    if (keyBuffer_.empty()) {
        if (nextScheduled_ >= scheduled_.size()) {
            halt("the program waits for a key, and none will come");
        }
        Micros at = scheduled_[nextScheduled_].key.at;
        if (at > now_) advance(at - now_);
        deliverDueKeys();
    }
    uint16_t code = keyBuffer_.front();
    keyBuffer_.erase(keyBuffer_.begin());
    Event event{EventKind::Key};
    event.code = code;
    emit(std::move(event));
    return code;
}

// ---- program end --------------------------------------------------------

void VirtualPc::dosExit(uint8_t code)
{
    if (!pendingLine_.empty()) emitLine(std::exchange(pendingLine_, {}));
    Event event{EventKind::Exit};
    event.code = code;
    emit(std::move(event));
    exitCode_ = code;
    LeaveProgram(ProgramEnd{code, false, {}});
}

void VirtualPc::halt(std::string reason)
{
    LeaveProgram(ProgramEnd{0, true, std::move(reason)});
}

// ---- memory -----------------------------------------------------------------

uint16_t VirtualPc::dosAllocate(uint16_t bytes, uint8_t** block)
{
    advance(config_.costs.allocate);
    noteService();
    size_t rounded = (static_cast<size_t>(bytes) + 15) & ~static_cast<size_t>(15);
    if (allocatedBytes_ + rounded > memoryLimit_) return 8;
    // Fresh DOS memory holds whatever was there before: a fixed pattern here,
    // so that nothing can rely on it being zero.
    auto memory = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes);
    std::memset(memory.get(), 0xE5, bytes == 0 ? 1 : bytes);
    *block = memory.get();
    blocks_.push_back(std::move(memory));
    allocatedBytes_ += rounded;
    return 0;
}

// ---- DOS files -----------------------------------------------------------------

size_t VirtualPc::openFiles() const
{
    return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(),
                                             [](const auto& file) { return file != nullptr; }));
}

uint16_t VirtualPc::dosOpen(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle)
{
    advance(config_.costs.fileOpen);
    noteService();
    // DOS takes the name up to its first zero byte.
    std::string wanted(name, length);
    wanted = wanted.substr(0, wanted.find('\0'));
    if (accessMode > 2) return 12;   // invalid access code
    // Only plain names in the current directory are reachable: no drive,
    // no directory part, no "." or "..".
    if (wanted.find_first_of("/\\:") != std::string::npos) return DosPathNotFoundCode;
    auto requested = DosShortName(wanted, true);
    if (!requested) return DosFileNotFoundCode;
    size_t slot = FirstFileHandle;
    while (slot < handles_.size() && handles_[slot]) ++slot;
    if (slot >= handles_.size()) return DosTooManyOpenFilesCode;

    // CON, NUL, AUX ... are devices, whatever the extension and whatever
    // lies in the folder.
    DosDevice device = DosDevice::None;
    if (auto named = DeviceNamed(*requested)) {
        device = *named;
    }
    int fd = -1;
    if (device == DosDevice::None) {
        const auto& mapped = config_.mappedFile;
        HostOpen opened = mapped && DosShortName(mapped->dosName, true) == requested
                              ? OpenNamedFile(mapped->hostPath)
                              : OpenInFolder(config_.currentDirectory, wanted);
        if (opened.error != 0) return opened.error;
        // A file nobody may write stands for the DOS read-only attribute: an
        // open for writing or for reading and writing is refused, whoever
        // runs the virtual PC.  The host file itself is only ever opened for
        // reading.
        if (accessMode != 0 && opened.readOnly) {
            ::close(opened.fd);
            return DosAccessDeniedCode;
        }
        fd = opened.fd;
    }
    handles_[slot] = std::make_unique<OpenFile>();
    handles_[slot]->fd = fd;
    handles_[slot]->device = device;
    *handle = static_cast<uint16_t>(slot);
    emitFileEvent(EventKind::Open, static_cast<uint16_t>(slot), Cp437ToUtf8(wanted));
    return 0;
}

// DOS reads the console a line at a time: the keys typed up to Enter, then
// CR LF, handed out over as many reads as the program makes.  With nobody at
// the keyboard the read waits as it does on DOS (and the machine stops a run
// that would wait for ever).
uint16_t VirtualPc::readConsole(OpenFile& file, uint8_t* dest, uint16_t count)
{
    if (file.consoleLine.empty()) {
        for (;;) {
            auto character = static_cast<uint8_t>(biosReadKey() & 0xFF);
            if (character == '\r') break;
            if (character == '\b') {
                if (!file.consoleLine.empty()) file.consoleLine.pop_back();
            } else if (character != 0) {
                file.consoleLine += static_cast<char>(character);
            }
        }
        file.consoleLine += "\r\n";
    }
    auto given = static_cast<uint16_t>(std::min<size_t>(count, file.consoleLine.size()));
    std::memcpy(dest, file.consoleLine.data(), given);
    file.consoleLine.erase(0, given);
    return given;
}

uint16_t VirtualPc::dosSeek(uint16_t handle, uint32_t position)
{
    advance(config_.costs.fileSeek);
    noteService();
    if (handle >= handles_.size() || !handles_[handle]) return DosInvalidHandleCode;
    // DOS takes any 32-bit position; reads beyond the end deliver nothing.
    handles_[handle]->position = position;
    return 0;
}

uint16_t VirtualPc::dosRead(uint16_t handle, uint8_t* dest, uint16_t count, uint16_t* done)
{
    noteService();
    *done = 0;
    if (handle >= handles_.size() || !handles_[handle]) {
        advance(config_.costs.fileReadBase);
        return DosInvalidHandleCode;
    }
    OpenFile& file = *handles_[handle];
    if (file.device != DosDevice::None) {
        *done = file.device == DosDevice::Console ? readConsole(file, dest, count) : 0;
        advance(config_.costs.fileReadBase);
        return 0;
    }
    ssize_t got = ::pread(file.fd, dest, count, static_cast<off_t>(file.position));
    if (got < 0) got = 0;
    file.position += static_cast<uint32_t>(got);
    *done = static_cast<uint16_t>(got);
    advance(config_.costs.fileReadBase + static_cast<Micros>(config_.costs.fileReadPerByte * static_cast<double>(got)));
    return 0;
}

uint16_t VirtualPc::dosClose(uint16_t handle)
{
    advance(config_.costs.fileClose);
    noteService();
    if (handle < FirstFileHandle || handle >= handles_.size() || !handles_[handle]) return DosInvalidHandleCode;
    if (handles_[handle]->fd >= 0) ::close(handles_[handle]->fd);
    handles_[handle].reset();
    emitFileEvent(EventKind::Close, handle);
    return 0;
}

void VirtualPc::dosGetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths)
{
    advance(config_.costs.getTime);
    noteService();
    // DOS derives the time from the BIOS tick count.
    uint64_t centis = static_cast<uint64_t>(tickCount()) * 65536ull * 100ull / PitHz;
    *hours = static_cast<uint8_t>(centis / 360000 % 24);
    *minutes = static_cast<uint8_t>(centis / 6000 % 60);
    *seconds = static_cast<uint8_t>(centis / 100 % 60);
    *hundredths = static_cast<uint8_t>(centis % 100);
}

uint32_t VirtualPc::randomSeedSource()
{
    if (config_.seed) return *config_.seed;
    uint8_t h, m, s, c;
    dosGetTime(&h, &m, &s, &c);
    return static_cast<uint32_t>(h) << 24 | static_cast<uint32_t>(m) << 16 | static_cast<uint32_t>(s) << 8 | c;
}

void VirtualPc::dosWriteStdout(const char* text, uint16_t length)
{
    // Standard output goes to the screen at the cursor, through the BIOS.
    advance(config_.costs.consoleLine + config_.costs.consoleChar * length);
    noteService();
    for (uint16_t i = 0; i < length; ++i) putCharacter(static_cast<uint8_t>(text[i]));
}

// ---- text screen -------------------------------------------------------------

void VirtualPc::setTextScreenBlank(uint8_t attribute)
{
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        text_[cell * 2] = ' ';
        text_[cell * 2 + 1] = attribute;
    }
    cursorRow_ = 0;
    cursorColumn_ = 0;
}

void VirtualPc::scrollUp()
{
    std::memmove(text_.data(), text_.data() + TextColumns * 2, TextColumns * 2 * (TextRows - 1));
    for (int column = 0; column < TextColumns; ++column) {
        text_[((TextRows - 1) * TextColumns + column) * 2] = ' ';
        text_[((TextRows - 1) * TextColumns + column) * 2 + 1] = textAttribute_;
    }
}

void VirtualPc::emitLine(const std::string& cp437)
{
    std::string utf8 = Cp437ToUtf8(cp437);
    Event event{EventKind::Text};
    event.text = utf8;
    emit(std::move(event));
    if (onTextLine) onTextLine(utf8);
}

void VirtualPc::putCharacter(uint8_t character)
{
    switch (character) {
    case 7:
        return;   // the bell
    case 8:
        if (cursorColumn_ > 0) --cursorColumn_;
        if (!pendingLine_.empty()) pendingLine_.pop_back();
        return;
    case 13:
        cursorColumn_ = 0;
        return;
    case 10:
        emitLine(std::exchange(pendingLine_, {}));
        if (++cursorRow_ >= TextRows) {
            cursorRow_ = TextRows - 1;
            scrollUp();
        }
        return;
    default:
        break;
    }
    int cell = cursorRow_ * TextColumns + cursorColumn_;
    text_[cell * 2] = character;
    text_[cell * 2 + 1] = textAttribute_;
    pendingLine_ += static_cast<char>(character);
    if (++cursorColumn_ >= TextColumns) {
        cursorColumn_ = 0;
        if (++cursorRow_ >= TextRows) {
            cursorRow_ = TextRows - 1;
            scrollUp();
        }
    }
}

std::string VirtualPc::screenRow(int row) const
{
    std::string line;
    for (int column = 0; column < TextColumns; ++column) line += static_cast<char>(text_[(row * TextColumns + column) * 2]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

uint8_t VirtualPc::screenAttribute(int row, int column) const { return text_[(row * TextColumns + column) * 2 + 1]; }

void VirtualPc::consoleStart()
{
    noteService();
    if (!IsTextMode(videoMode_)) biosSetVideoMode(3);
    int cell = cursorRow_ * TextColumns + cursorColumn_;
    textAttribute_ = static_cast<uint8_t>(text_[cell * 2 + 1] & 0x7F);
}

void VirtualPc::consoleWriteLine(const char* text, uint16_t length)
{
    advance(config_.costs.consoleLine + config_.costs.consoleChar * length);
    noteService();
    for (uint16_t i = 0; i < length; ++i) putCharacter(static_cast<uint8_t>(text[i]));
    putCharacter(13);
    putCharacter(10);
}

void VirtualPc::consoleClear()
{
    advance(config_.costs.consoleClear);
    noteService();
    setTextScreenBlank(textAttribute_);
    pendingLine_.clear();
    emit(Event{EventKind::Clear});
}

void VirtualPc::consoleSetTextColor(uint8_t color)
{
    textAttribute_ = static_cast<uint8_t>((textAttribute_ & 0x70) | (color & 0x0F));
}

void VirtualPc::consoleDelay(uint16_t milliseconds)
{
    noteService();
    advance(static_cast<Micros>(milliseconds) * 1000);
}

// ---- BIOS ----------------------------------------------------------------------

void VirtualPc::loadDefaultPalette(uint8_t mode)
{
    dac_.fill(0);
    if (mode == 0x13) {
        for (int i = 0; i < 16; ++i) CgaColour(i, &dac_[i * 3]);
        for (int i = 0; i < 16; ++i) {
            uint8_t grey = static_cast<uint8_t>(i * 63 / 15);
            dac_[(16 + i) * 3] = dac_[(16 + i) * 3 + 1] = dac_[(16 + i) * 3 + 2] = grey;
        }
    } else {
        for (int i = 0; i < 64; ++i) EgaColour(i, &dac_[i * 3]);
    }
}

void VirtualPc::biosSetVideoMode(uint8_t mode)
{
    advance(config_.costs.modeSet);
    noteService();
    uint8_t number = static_cast<uint8_t>(mode & 0x7F);
    videoMode_ = number;
    bda_[0x49] = number;
    bool clear = (mode & 0x80) == 0;
    if (IsTextMode(number)) {
        if (clear) setTextScreenBlank(0x07);
        cursorRow_ = 0;
        cursorColumn_ = 0;
        pendingLine_.clear();
    } else if (clear) {
        std::fill(graphics_.begin(), graphics_.end(), 0);
    }
    loadDefaultPalette(number);
    dacWriteIndex_ = dacReadIndex_ = 0;
    dacWritePhase_ = dacReadPhase_ = 0;
    dacCapturing_ = false;
    haveFrame_ = false;
    Event event{EventKind::Mode};
    event.mode = number;
    emit(std::move(event));
}

uint8_t VirtualPc::biosDataRead(uint16_t offset)
{
    advance(config_.costs.biosDataAccess);
    offset &= 0xFF;
    // Reading the tick count keeps a key-and-clock wait idle.
    if (offset >= 0x6C && offset <= 0x6F) {
        lastWasStatusRead_ = false;
    } else {
        noteService();
    }
    if (offset >= 0x6C && offset <= 0x6F) {
        uint32_t ticks = tickCount();
        return static_cast<uint8_t>(ticks >> ((offset - 0x6C) * 8));
    }
    return bda_[offset];
}

void VirtualPc::biosDataWrite(uint16_t offset, uint8_t value)
{
    advance(config_.costs.biosDataAccess);
    noteService();
    offset &= 0xFF;
    bda_[offset] = value;
    if (offset == 0xF0) {
        Event event{EventKind::Flag};
        event.value = value;
        emit(std::move(event));
    }
}

// ---- VGA ports -------------------------------------------------------------------

bool VirtualPc::inRetrace(Micros at) const { return at - RetraceStart(RetraceFrameAt(at)) < RetraceLength; }

Micros VirtualPc::nextRetraceEdge(Micros at) const
{
    uint64_t frame = RetraceFrameAt(at);
    Micros start = RetraceStart(frame);
    if (at - start < RetraceLength) return start + RetraceLength;   // end of this retrace
    return RetraceStart(frame + 1);                                   // start of the next
}

uint8_t VirtualPc::portIn(uint16_t port)
{
    uint8_t value = 0xFF;
    if (port == 0x3DA) {
        // A program that reads the status again straight after reading it is
        // polling for a change: the clock moves on to that change at once
        // instead of through thousands of reads of the same value.
        if (lastWasStatusRead_) {
            uint8_t current = inRetrace(now_) ? 0x08 : 0x00;
            if (current == lastStatus_) advance(nextRetraceEdge(now_) - now_);
        }
        advance(config_.costs.portAccess);
        value = inRetrace(now_) ? 0x09 : 0x00;   // bit 0: display disabled
        lastWasStatusRead_ = true;
        idlePoll_ = false;
        lastStatus_ = static_cast<uint8_t>(value & 0x08);
    } else {
        advance(config_.costs.portAccess);
        noteService();
        if (port == 0x3C9) {
            value = dac_[dacReadIndex_ * 3 + dacReadPhase_];
            if (++dacReadPhase_ == 3) {
                dacReadPhase_ = 0;
                dacReadIndex_ = static_cast<uint16_t>((dacReadIndex_ + 1) & 0xFF);
            }
        } else if (port == 0x3C8) {
            value = static_cast<uint8_t>(dacWriteIndex_);
        }
    }
    if (config_.logPorts) portLog_.push_back(PortAccess{now_, port, value, false});
    return value;
}

void VirtualPc::portOut(uint16_t port, uint8_t value)
{
    advance(config_.costs.portAccess);
    noteService();
    if (config_.logPorts) portLog_.push_back(PortAccess{now_, port, value, true});
    switch (port) {
    case 0x3C8:
        dacWriteIndex_ = value;
        dacWritePhase_ = 0;
        dacCapturing_ = value == 0;
        dacCapture_.clear();
        break;
    case 0x3C7:
        dacReadIndex_ = value;
        dacReadPhase_ = 0;
        break;
    case 0x3C9:
        dac_[dacWriteIndex_ * 3 + dacWritePhase_] = value;   // kept as sent
        if (dacCapturing_) {
            dacCapture_.push_back(value);
            if (dacCapture_.size() == 768) {
                if (onEvent || onTrace) {
                    Event event{EventKind::Dac};
                    event.dacCrc = Crc32(dacCapture_.data(), 768);
                    emit(std::move(event));
                }
                dacCapturing_ = false;
            }
        }
        if (++dacWritePhase_ == 3) {
            dacWritePhase_ = 0;
            dacWriteIndex_ = static_cast<uint16_t>((dacWriteIndex_ + 1) & 0xFF);
            if (dacWriteIndex_ == 0) dacCapturing_ = false;
        }
        break;
    default:
        break;
    }
}

// The one look at the screen per retrace: onFrame, the frame events of the
// trace and every front-end (window, GIF) see the same changed frames.
void VirtualPc::checkRetrace(Micros from, Micros to)
{
    if (!watched()) return;
    // The first retrace start in (from, to]: memory cannot change during one
    // advance of the clock, so one look covers every start it passes.
    Micros start = RetraceStart(RetraceFrameAt(from) + 1);
    if (start > to) return;
    ScreenView view = screen();
    view.at = start;
    if (haveFrame_ && lastFrameMode_ == view.mode && lastFrameDac_ == dac_ &&
        std::equal(view.memory.begin(), view.memory.end(), lastFrameMemory_.begin(), lastFrameMemory_.end())) {
        return;
    }
    haveFrame_ = true;
    lastFrameMode_ = view.mode;
    lastFrameMemory_.assign(view.memory.begin(), view.memory.end());
    lastFrameDac_ = dac_;
    if (view.mode == 0x13 && (onEvent || onTrace)) {
        // The event belongs to the retrace start, not to the end of the advance.
        Event event{EventKind::Frame};
        event.at = start;
        event.tick = tickCountAt(start);
        event.vramCrc = Crc32(view.memory.data(), view.memory.size());
        event.dacCrc = Crc32(dac_.data(), dac_.size());
        dispatch(event);
    }
    if (onFrame) onFrame(view);
}

ScreenView VirtualPc::screen() const
{
    ScreenView view;
    view.at = now_;
    view.mode = videoMode_;
    view.text = IsTextMode(videoMode_);
    if (videoMode_ == 0x13) {
        view.memory = std::span<const uint8_t>(graphics_.data(), FrameBytes);
    } else if (view.text) {
        view.memory = std::span<const uint8_t>(text_.data(), static_cast<size_t>(TextColumns * TextRows * 2));
    }
    view.dac = dac_;
    return view;
}

uint8_t* VirtualPc::videoMemory(uint16_t segment)
{
    if (segment == 0xA000) return graphics_.data();
    if (segment == 0xB800) return text_.data();
    halt("no video memory at segment " + std::to_string(segment));
}

// ---- blocks ------------------------------------------------------------------

void VirtualPc::copyBlock(uint8_t* dest, const uint8_t* source, uint16_t count)
{
    work_.add(work::CopyCall);
    work_.add(work::CopyByte, count);
    advance(0);
    noteService();
    std::memmove(dest, source, count);
}

void VirtualPc::fillBlock(uint8_t* dest, uint16_t count, uint8_t value)
{
    work_.add(work::FillCall);
    work_.add(work::FillByte, count);
    advance(0);
    noteService();
    std::memset(dest, value, count);
}

void VirtualPc::spinDelay(uint16_t passes)
{
    noteService();
    work_.addSpinDelay(passes);
    advance(0);
    if (onSpinDelay) onSpinDelay(passes);
}

void VirtualPc::noteService()
{
    lastWasStatusRead_ = false;
    idlePoll_ = false;
}

// ---- events ------------------------------------------------------------------

void VirtualPc::emit(Event event)
{
    if (!onEvent && !onTrace) return;
    event.at = now_;
    event.tick = tickCount();
    dispatch(event);
}

void VirtualPc::emitFileEvent(EventKind kind, uint16_t handle, std::string name)
{
    Event event{kind};
    event.handle = handle;
    event.text = std::move(name);
    emit(std::move(event));
}

void VirtualPc::dispatch(const Event& event)
{
    if (onEvent) onEvent(event);
    if (onTrace) onTrace(EventJson(event));
}

// ---- scope and helpers ---------------------------------------------------------

MachineScope::MachineScope(VirtualPc& machine) : previous_(Current)
{
    Current = &machine;
    // Byte accesses made while no machine was current are no work of its.
    machine.accessMark_ = ByteAccesses;
}
MachineScope::~MachineScope() { Current = previous_; }

VirtualPc& CurrentMachine()
{
    if (Current == nullptr) LeaveProgram(ProgramEnd{0, true, "no virtual PC is running"});
    return *Current;
}

std::optional<std::filesystem::path> FindDosFile(const std::filesystem::path& folder, const std::string& name)
{
    if (name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    // DOS cuts each part of a name to 8.3 and does not tell upper from lower
    // case.
    auto requested = DosShortName(name, true);
    if (!requested) return std::nullopt;
    std::vector<std::string> matches;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return std::nullopt;
    while (dirent* entry = ::readdir(directory)) {
        auto entryName = DosShortName(entry->d_name, false);
        if (entryName && *entryName == *requested) matches.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    if (matches.empty()) return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

// The CRC-32 of zlib, PNG and Ethernet: polynomial EDB88320h (reflected),
// initial value and final XOR FFFFFFFFh, one table lookup a byte.
uint32_t Crc32(const uint8_t* data, size_t length)
{
    static const auto table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace vpc
