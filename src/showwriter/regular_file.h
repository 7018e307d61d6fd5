// Reading input files that may be anything: the host tools read only
// regular files.  A folder, a FIFO, a device or a socket (also behind a
// symbolic link) is refused before a byte is read and without waiting: a
// FIFO is opened without blocking, and the file that was opened is checked
// again, so that nothing put in its place meanwhile is read either.  A file
// is read only up to the size it had when it was opened, and only as far as
// the caller asks: show files by their layout, scripts and pictures in
// full below a limit the caller checks against size().
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_REGULAR_FILE_H
#define LANTERNA_SHOWWRITER_REGULAR_FILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "showwriter/show_report.h"

namespace showwriter {

// A file that cannot be read.  what() is "cannot read 'PATH': REASON" (the
// path with its unprintable bytes escaped); reason alone is the system's
// message ("No such file or directory") or what the file is instead ("it is
// a FIFO", "it is a symbolic link to a device").
struct FileReadError : std::runtime_error {
    FileReadError(const std::filesystem::path& path, std::string why)
        : std::runtime_error("cannot read '" + NameText(path.string()) + "': " + why), reason(std::move(why))
    {}
    std::string reason;
};

// What a file that is not a regular file is, as a phrase: "a folder", "a
// FIFO", "a device", "a socket".
inline std::string FileTypePhrase(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A regular file open for reading.
class RegularFile {
public:
    // Throws FileReadError when path is missing, unreadable or no regular file.
    explicit RegularFile(const std::filesystem::path& path) : path_(path)
    {
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) throw FileReadError(path, std::strerror(errno));
        if (!S_ISREG(named.st_mode)) refuse(named.st_mode);
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) throw FileReadError(path, std::strerror(errno));
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            int error = errno;
            close();
            throw FileReadError(path, std::strerror(error));
        }
        if (!S_ISREG(opened.st_mode)) {
            close();
            refuse(opened.st_mode);
        }
        size_ = static_cast<uint64_t>(opened.st_size);
    }
    ~RegularFile() { close(); }
    RegularFile(RegularFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), size_(other.size_)
    {}
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The size when it was opened: nothing past it is ever read here.
    uint64_t size() const { return size_; }
    // The open file, for a reader that reads it as a stream (a picture
    // decoder); it stays open as long as this.
    int descriptor() const { return fd_; }

    // Up to out.size() bytes from offset into out; fewer only at the end of
    // the file (or where it has been cut short since it was opened).
    // Throws FileReadError when the system cannot read it.
    size_t readAt(uint64_t offset, std::span<uint8_t> out) const
    {
        if (offset >= size_) return 0;
        size_t wanted = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - offset));
        size_t done = 0;
        while (done < wanted) {
            ssize_t got = ::pread(fd_, out.data() + done, wanted - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw FileReadError(path_, std::strerror(errno));
            }
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    // The whole file, as large as it was when it was opened.  The caller
    // checks size() against its own limit first.
    std::vector<uint8_t> readAll() const
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(size_));
        bytes.resize(readAt(0, bytes));
        return bytes;
    }

private:
    [[noreturn]] void refuse(mode_t mode) const
    {
        struct stat link {};
        bool linked = ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        throw FileReadError(path_, linked ? "it is a symbolic link to " + FileTypePhrase(mode)
                                          : "it is " + FileTypePhrase(mode));
    }
    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// "4 MiB", "64 KiB" or "1000 bytes": a limit in words.
inline std::string SizeText(uint64_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace showwriter

#endif
