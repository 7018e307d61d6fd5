// DOS file access (int 21h) on the current directory given to the machine,
// plus the one mapped file (docs/virtual-pc.md, "Files"):
//   AH=3Dh  open (access 0 read, 1 write, 2 both; the host file is only ever
//           read), 3Fh read, 42h AL=00h seek, 3Eh close
// Handles 5..19 (FILES=20; 0..4 are the standard devices).  Names are cut to
// 8.3 and matched without regard to case; a name with a drive or a
// directory part is refused; CON, NUL, AUX, PRN, CLOCK$, COMn and LPTn are
// DOS's character devices, whatever the extension.  CON reads the keyboard a
// line at a time.  Opens and closes are events.  The host side (POSIX calls)
// is host_drive.cpp.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_DOS_FILES_H
#define LANTERNA_PLATFORM_VIRTUALPC_DOS_FILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "idle_watch.h"
#include "keyboard.h"
#include "machine_config.h"
#include "trace.h"

namespace vpc {

class DosFiles {
public:
    // Files come from config's currentDirectory and mappedFile; the costs
    // are config's.
    DosFiles(Clock& clock, IdleWatch& idle, Trace& trace, Keyboard& keyboard, const MachineConfig& config);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // The services; each returns a DOS error code.
    uint16_t open(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle);
    uint16_t seek(uint16_t handle, uint32_t position);
    uint16_t read(uint16_t handle, uint8_t* dest, uint16_t count, uint16_t* done);
    uint16_t close(uint16_t handle);
    size_t openFiles() const;

private:
    struct OpenFile;
    uint16_t readConsole(OpenFile& file, uint8_t* dest, uint16_t count);
    void emitFileEvent(EventKind kind, uint16_t handle, std::string name = {});

    Clock& clock_;
    IdleWatch& idle_;
    Trace& trace_;
    Keyboard& keyboard_;
    const MachineConfig& config_;
    std::vector<std::unique_ptr<OpenFile>> handles_;
};

// The host file in folder that DOS opens for name, a name as a program
// passes it (cut to 8.3, any case; no drive or directory part), or nothing
// when DOS would find none.  Host files whose names are not 8.3 names are not
// seen, as on a DOS drive; of names that differ only in case, the first in
// byte order is taken.
std::optional<std::filesystem::path> FindDosFile(const std::filesystem::path& folder, const std::string& name);

}  // namespace vpc

#endif
