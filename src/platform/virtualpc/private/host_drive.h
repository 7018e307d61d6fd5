// The host side of DOS file access (host_drive.cpp): DOS's name rules over a
// host folder, and host files opened read only with POSIX calls.  Only
// dos_files.cpp uses it; all of the virtual PC's host file calls are there.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_PRIVATE_HOST_DRIVE_H
#define LANTERNA_PLATFORM_VIRTUALPC_PRIVATE_HOST_DRIVE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vpc::host {

// A file name as DOS stores it, upper case, or nothing if DOS cannot name
// it.  With truncate, the parts are cut to 8 and 3 characters as DOS cuts the
// names a program passes; without, longer parts make the name invalid.
std::optional<std::string> DosShortName(const std::string& name, bool truncate);

// A host file opened for a DOS handle, or the DOS error code.
struct HostOpen {
    int fd = -1;
    bool readOnly = false;  // nobody may write it: the DOS read-only attribute
    uint16_t error = 0;
};

// The file the machine was given to show under a DOS name: opened as named
// (it was named on purpose), if it is a regular file.
HostOpen OpenNamedFile(const std::filesystem::path& path);
// A file of folder, found by DOS's name rules (docs/virtual-pc.md, "Files").
HostOpen OpenInFolder(const std::filesystem::path& folder, const std::string& wanted);
// Up to count bytes at position; what was read (0 at the end or on an error).
uint16_t ReadAt(int fd, uint8_t* dest, uint16_t count, uint32_t position);
void Close(int fd);

}  // namespace vpc::host

#endif
