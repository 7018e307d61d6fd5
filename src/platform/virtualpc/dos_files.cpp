// DOS file access: handles, devices and DOS's rules; see dos_files.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "private/host_drive.h"
#include "text_screen.h"

namespace vpc {

namespace {

constexpr uint16_t DosInvalidAccessCode = 12;
constexpr size_t MaxHandles = 20;      // FILES=20
constexpr size_t FirstFileHandle = 5;  // 0..4 are the standard devices
constexpr uint8_t ReadAccess = 0;
constexpr uint8_t ReadWriteAccess = 2;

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

}  // namespace

struct DosFiles::OpenFile {
    int fd = -1;  // the host file, read only; -1 for a device
    uint32_t position = 0;
    DosDevice device = DosDevice::None;
    std::string consoleLine;  // Console: the rest of the line typed last
};

DosFiles::DosFiles(Clock& clock, IdleWatch& idle, Trace& trace, Keyboard& keyboard, const MachineConfig& config)
    : clock_(clock), idle_(idle), trace_(trace), keyboard_(keyboard), config_(config)
{
    handles_.resize(MaxHandles);
}

DosFiles::~DosFiles()
{
    for (auto& file : handles_) {
        if (file && file->fd >= 0) host::Close(file->fd);
    }
}

size_t DosFiles::openFiles() const
{
    return static_cast<size_t>(
        std::count_if(handles_.begin(), handles_.end(), [](const auto& file) { return file != nullptr; }));
}

uint16_t DosFiles::open(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle)
{
    clock_.advance(config_.costs.fileOpen);
    idle_.service();
    // DOS takes the name up to its first zero byte.
    std::string wanted(name, length);
    wanted = wanted.substr(0, wanted.find('\0'));
    if (accessMode > ReadWriteAccess) return DosInvalidAccessCode;
    // Only plain names in the current directory are reachable: no drive,
    // no directory part, no "." or "..".
    if (wanted.find_first_of("/\\:") != std::string::npos) return DosPathNotFound;
    auto requested = host::DosShortName(wanted, true);
    if (!requested) return DosFileNotFound;
    size_t slot = FirstFileHandle;
    while (slot < handles_.size() && handles_[slot]) ++slot;
    if (slot >= handles_.size()) return DosTooManyOpenFiles;

    // CON, NUL, AUX ... are devices, whatever the extension and whatever
    // lies in the folder.
    DosDevice device = DosDevice::None;
    if (auto named = DeviceNamed(*requested)) {
        device = *named;
    }
    int fd = -1;
    if (device == DosDevice::None) {
        const auto& mapped = config_.mappedFile;
        host::HostOpen opened = mapped && host::DosShortName(mapped->dosName, true) == requested
                                    ? host::OpenNamedFile(mapped->hostPath)
                                    : host::OpenInFolder(config_.currentDirectory, wanted);
        if (opened.error != 0) return opened.error;
        // A file nobody may write stands for the DOS read-only attribute: an
        // open for writing or for reading and writing is refused, whoever
        // runs the virtual PC.  The host file itself is only ever opened for
        // reading.
        if (accessMode != ReadAccess && opened.readOnly) {
            host::Close(opened.fd);
            return DosAccessDenied;
        }
        fd = opened.fd;
    }
    handles_[slot] = std::make_unique<OpenFile>();
    handles_[slot]->fd = fd;
    handles_[slot]->device = device;
    *handle = static_cast<uint16_t>(slot);
    emitFileEvent(EventKind::Open, static_cast<uint16_t>(slot), Cp437ToUtf8(wanted));
    return DosOk;
}

// DOS reads the console a line at a time: the keys typed up to Enter, then
// CR LF, handed out over as many reads as the program makes.  With nobody at
// the keyboard the read waits as it does on DOS (and the machine stops a run
// that would wait for ever).
uint16_t DosFiles::readConsole(OpenFile& file, uint8_t* dest, uint16_t count)
{
    if (file.consoleLine.empty()) {
        for (;;) {
            auto character = static_cast<uint8_t>(keyboard_.read() & 0xFF);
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

uint16_t DosFiles::seek(uint16_t handle, uint32_t position)
{
    clock_.advance(config_.costs.fileSeek);
    idle_.service();
    if (handle >= handles_.size() || !handles_[handle]) return DosInvalidHandle;
    // DOS takes any 32-bit position; reads beyond the end deliver nothing.
    handles_[handle]->position = position;
    return DosOk;
}

uint16_t DosFiles::read(uint16_t handle, uint8_t* dest, uint16_t count, uint16_t* done)
{
    idle_.service();
    *done = 0;
    if (handle >= handles_.size() || !handles_[handle]) {
        clock_.advance(config_.costs.fileReadBase);
        return DosInvalidHandle;
    }
    OpenFile& file = *handles_[handle];
    if (file.device != DosDevice::None) {
        *done = file.device == DosDevice::Console ? readConsole(file, dest, count) : 0;
        clock_.advance(config_.costs.fileReadBase);
        return DosOk;
    }
    uint16_t got = host::ReadAt(file.fd, dest, count, file.position);
    file.position += got;
    *done = got;
    clock_.advance(config_.costs.fileReadBase +
                   static_cast<Micros>(config_.costs.fileReadPerByte * static_cast<double>(got)));
    return DosOk;
}

uint16_t DosFiles::close(uint16_t handle)
{
    clock_.advance(config_.costs.fileClose);
    idle_.service();
    if (handle < FirstFileHandle || handle >= handles_.size() || !handles_[handle]) return DosInvalidHandle;
    if (handles_[handle]->fd >= 0) host::Close(handles_[handle]->fd);
    handles_[handle].reset();
    emitFileEvent(EventKind::Close, handle);
    return DosOk;
}

void DosFiles::emitFileEvent(EventKind kind, uint16_t handle, std::string name)
{
    Event event{kind};
    event.handle = handle;
    event.text = std::move(name);
    trace_.emit(std::move(event));
}

}  // namespace vpc
