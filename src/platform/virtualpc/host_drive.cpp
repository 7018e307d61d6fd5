// The host side of DOS file access: DOS's name rules over a host folder, and
// host files opened read only, found and checked with POSIX calls; see
// private/host_drive.h and docs/virtual-pc.md, "Files".
// SPDX-License-Identifier: GPL-3.0-or-later
#include "private/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "dos_files.h"
#include "platform/platform.h"

namespace vpc {

namespace host {

namespace {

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
    if (fd < 0) return Refused(DosFileNotFound);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Refused(DosFileNotFound);
    }
    HostOpen opened;
    opened.fd = fd;
    opened.readOnly = (info.st_mode & 0222) == 0 || ::access(hostPath.c_str(), W_OK) != 0;
    return opened;
}

}  // namespace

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
    if (!found) return Refused(DosFileNotFound);
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return Refused(DosPathNotFound);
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
        return Refused(DosFileNotFound);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(directory);
        return Refused(DosAccessDenied);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(directory);
        return Refused(DosFileNotFound);
    }
    int fd = ::openat(directory, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(directory);
    HostOpen opened = Checked(fd, (folder / entry).string());
    if (opened.error == 0) {
        struct stat now {};
        // The entry checked is the file opened.
        if (::fstat(opened.fd, &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
            ::close(opened.fd);
            return Refused(DosFileNotFound);
        }
    }
    return opened;
}

uint16_t ReadAt(int fd, uint8_t* dest, uint16_t count, uint32_t position)
{
    ssize_t got = ::pread(fd, dest, count, static_cast<off_t>(position));
    return got < 0 ? 0 : static_cast<uint16_t>(got);
}

void Close(int fd) { ::close(fd); }

}  // namespace host

std::optional<std::filesystem::path> FindDosFile(const std::filesystem::path& folder, const std::string& name)
{
    if (name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    // DOS cuts each part of a name to 8.3 and does not tell upper from lower
    // case.
    auto requested = host::DosShortName(name, true);
    if (!requested) return std::nullopt;
    std::vector<std::string> matches;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return std::nullopt;
    while (dirent* entry = ::readdir(directory)) {
        auto entryName = host::DosShortName(entry->d_name, false);
        if (entryName && *entryName == *requested) matches.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    if (matches.empty()) return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

}  // namespace vpc
