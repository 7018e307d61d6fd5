// Hostile input files for the readers of scripts, pictures and show files:
// paths that name no regular file (a folder, a FIFO nobody writes to, a
// device, a symbolic link to one) and sparse files of gigabytes that cost
// no disk.  Each reader must refuse the first kind at once, with what the
// file is, and read the second only as far as it needs.
//
// A reader that waits on a FIFO or reads a device without end would hang
// the test: HangGuard ends the test program (SIGALRM) after a time instead.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_MALFORMED_HOSTILE_FILES_H
#define LANTERNA_TESTS_MALFORMED_HOSTILE_FILES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostile {

namespace fs = std::filesystem;

struct NotAFile {
    std::string name;    // for the test's name
    std::string reason;  // what the readers say of it (a part of their message)
    // Makes it at path (or picks a path of the system's) and returns the
    // path to give the reader.
    std::function<fs::path(const fs::path& path)> make;
};

inline fs::path LinkTo(const fs::path& target, const fs::path& path)
{
    fs::create_symlink(target, path);
    return path;
}

inline std::vector<NotAFile> NotRegularFiles()
{
    return {
        {"missing", "No such file or directory", [](const fs::path& path) { return path; }},
        {"folder", "it is a folder",
         [](const fs::path& path) {
             fs::create_directory(path);
             return path;
         }},
        {"fifo", "it is a FIFO",
         [](const fs::path& path) {
             if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
             return path;
         }},
        {"dev_zero", "it is a device", [](const fs::path&) { return fs::path("/dev/zero"); }},
        {"link_to_dev_zero", "it is a symbolic link to a device",
         [](const fs::path& path) { return LinkTo("/dev/zero", path); }},
        {"link_to_dev_urandom", "it is a symbolic link to a device",
         [](const fs::path& path) { return LinkTo("/dev/urandom", path); }},
        {"link_to_a_fifo", "it is a symbolic link to a FIFO",
         [](const fs::path& path) {
             fs::path fifo = path.string() + ".fifo";
             if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
             return LinkTo(fifo, path);
         }},
        {"dangling_link", "No such file or directory",
         [](const fs::path& path) { return LinkTo(path.string() + ".gone", path); }},
    };
}

// A file of size bytes that begins with head and is a hole after it: it
// takes no disk, and reads as zero bytes.
inline fs::path MakeSparse(const fs::path& path, uint64_t size, std::span<const uint8_t> head = {})
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    }
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) throw std::runtime_error("truncate failed");
    return path;
}

// Ends the test program with SIGALRM when it is not destroyed within
// seconds: a reader that hangs fails its test instead of stopping the run.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// The peak resident size of this process from now on (Linux: writing 5 to
// clear_refs resets the peak).  Nothing where the system does not allow it.
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        available_ = static_cast<bool>(reset);
        start_ = Field("VmRSS:");
    }
    bool available() const { return available_; }
    // KiB above the resident size when this was made.
    long growthKiB() const { return Field("VmHWM:") - start_; }

private:
    static long Field(const std::string& name)
    {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word) {
            if (word == name) {
                long kib = 0;
                status >> kib;
                return kib;
            }
        }
        return 0;
    }
    bool available_ = false;
    long start_ = 0;
};

// Whether text holds a byte a terminal would act on or show as something
// else: anything but printable ASCII, line breaks and tabs.
inline bool HasRawControlBytes(const std::string& text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' || byte == '\t') continue;
        if (byte < 0x20 || byte >= 0x7F) return true;
    }
    return false;
}

}  // namespace hostile

#endif
