// DOSBox in a window on an Xvfb display of its own, for the tests that
// look at what the DOS player puts on the screen: screenshots of the
// emulated VGA (DOSBox's own capture, Ctrl-F5, at the mode's native size),
// keys through xdotool, and afterwards what the batch file recorded (the
// exit code, the text screen through SCRDUMP, standard output).
//
// Drive C: is WORK_DIR/c.  The commands run from C:\RUN.BAT after CLS, as
// in tests/dos/dosbox-run.cmake: the last command's exit code goes to
// RC.TXT through IF ERRORLEVEL, then SCRDUMP writes the text screen to
// SCREEN.TXT.  Screenshots land in WORK_DIR/captures.  Everything stays in
// WORK_DIR for inspection.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_DOSBOX_SCREEN_DOSBOX_SESSION_H
#define LANTERNA_TESTS_DOSBOX_SCREEN_DOSBOX_SESSION_H

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "showwriter/show_builder.h"

namespace testsupport {
class Child;
}
namespace xtest {
class VirtualDisplay;
}

namespace dosscreen {

// A screenshot: 0xRRGGBB pixels, row-major.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    double seconds = 0;  // since DOSBox started, when it was asked for
    std::string file;    // the PNG DOSBox wrote
};

// A PNG file as RGB pixels; nothing when it cannot be read (yet).
std::optional<Screenshot> ReadPng(const std::filesystem::path& path);

// A DAC value (0..63) as DOSBox widens it to 8 bits for its screen and its
// screenshots: the six bits, then their top two bits again.
constexpr uint32_t WidenDac(uint8_t value) { return static_cast<uint32_t>(value << 2 | value >> 4) & 0xFF; }

// What a frame of palette indices looks like on the screen.
std::vector<uint32_t> FrameColours(const std::vector<uint8_t>& frame, const showwriter::Palette& palette);

// How many pixels of a screenshot differ from the expected 320x200
// colours; SIZE_MAX for a screenshot of another size.
size_t DifferingPixels(const Screenshot& shot, const std::vector<uint32_t>& expected);

// Where a screenshot differs from the expected 320x200 colours, in words
// (empty when it equals them): the size, the number of pixels that differ
// and the first few of them.
std::string Differences(const Screenshot& shot, const std::vector<uint32_t>& expected);

struct SessionOptions {
    std::filesystem::path workDir;
    std::filesystem::path scrdump;  // SCRDUMP.EXE, built by tests/dos
    struct File {
        std::string dosName;
        std::filesystem::path source;
        bool readOnly = false;  // host mode 0444 (see RefusesWrites)
    };
    std::vector<File> files;
    std::vector<std::string> commands;  // batch lines
};

struct SessionResult {
    bool finished = false;            // the batch file ran to its end
    std::string exitCode;             // as RC.TXT has it ("none" when no program ran)
    std::vector<std::string> screen;  // 25 rows, trailing blanks removed
    std::string standardOutput;       // OUT.TXT, CR removed
    double seconds = 0;               // DOSBox's run, start-up included
    std::string log;                  // what DOSBox wrote on its standard output and error
};

class DosboxSession {
public:
    // Writes the drive and the configuration, starts an Xvfb and DOSBox in
    // it and waits for DOSBox's window.  Throws std::runtime_error naming
    // what is missing or failed.
    explicit DosboxSession(SessionOptions options);
    ~DosboxSession();  // stops DOSBox and the display if they still run
    DosboxSession(const DosboxSession&) = delete;
    DosboxSession& operator=(const DosboxSession&) = delete;

    // Asks DOSBox for a screenshot and waits for the file; nothing when
    // DOSBox has ended (or wrote nothing within a few seconds).
    std::optional<Screenshot> screenshot();

    // A key (xdotool's name for it, e.g. "space") sent to DOSBox's window.
    void pressKey(const std::string& key);

    bool running();
    double seconds() const;  // since DOSBox started

    // Waits for DOSBox to end (it is killed after timeout) and reads what
    // the batch file left.
    SessionResult finish(std::chrono::seconds timeout);

    const std::filesystem::path& drive() const { return drive_; }

private:
    SessionOptions options_;
    std::filesystem::path drive_;
    std::filesystem::path captures_;
    std::unique_ptr<xtest::VirtualDisplay> display_;
    std::string xdotool_;
    std::string window_;
    std::unique_ptr<testsupport::Child> dosbox_;
    std::chrono::steady_clock::time_point started_;
    std::set<std::string> capturesSeen_;
};

// Why DOSBox may not open a file of host mode 0444 for writing here, or
// nothing when it may.  DOSBox opens a host file for DOS modes 1 and 2 with
// fopen "rb+", which root may do to any file; when the tests run as root,
// DOSBox runs without CAP_DAC_OVERRIDE, so that the mode counts for it too.
// This checks that the same holds for a program started that way.
std::optional<std::string> WritableDespiteMode(const std::filesystem::path& readOnlyFile);

// Whether the programs the tests need are installed (DOSBox, Xvfb,
// xdotool); the missing ones named, or nothing.
std::optional<std::string> MissingPrograms();

}  // namespace dosscreen

#endif
