// What the window tests need of the X side: an Xvfb server of their own,
// programs started with a chosen environment, the X tools (xdotool, xwd)
// run to completion, and screenshots read back from xwd's files.  Programs
// are started through tests/support/process.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_WINDOW_X_SESSION_H
#define LANTERNA_TESTS_WINDOW_X_SESSION_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/process.h"

namespace xtest {

using testsupport::EnvChanges;
using testsupport::FindProgram;

// An Xvfb server on a display number it chooses itself (-displayfd), for
// the life of the object.
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& xvfb, int width, int height);  // throws std::runtime_error
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; }  // ":N"

private:
    std::unique_ptr<testsupport::Child> server_;
    std::string name_;
};

// A program running in the background in directory, its standard output
// and error going to files.
class Process {
public:
    Process(const std::vector<std::string>& argv, const EnvChanges& env, const std::filesystem::path& directory,
            const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool running() { return child_.running(); }
    // The exit code (128 + signal for a killed one), or nothing when it did
    // not end within the time.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    pid_t pid() const { return child_.pid(); }

private:
    static testsupport::LaunchOptions Options(const std::vector<std::string>& argv, const EnvChanges& env,
                                              const std::filesystem::path& directory,
                                              const std::filesystem::path& stdoutFile,
                                              const std::filesystem::path& stderrFile);
    testsupport::Child child_;  // killed at the end if it still runs
};

struct Captured {
    int exitCode = -1;
    std::string output;  // standard output
};

// Runs a program to its end (at most timeout) and takes its standard output.
Captured Run(const std::vector<std::string>& argv, const EnvChanges& env,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// A screenshot: 0xRRGGBB pixels, row-major.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An xwd file (ZPixmap, 24 or 32 bits a pixel) as an Image; throws
// std::runtime_error for anything else.
Image ReadXwd(const std::string& bytes);

std::string Hex(uint32_t rgb);

// Sends the window what a window manager's close button sends, the
// WM_DELETE_WINDOW message; false when the display cannot be opened.
bool AskToClose(const std::string& display, const std::string& windowId);

}  // namespace xtest

#endif
