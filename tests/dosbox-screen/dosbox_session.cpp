// DOSBox on an Xvfb display of its own for the DOS screen tests: screenshots,
// keys through xdotool and what the batch file recorded; see dosbox_session.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dosbox_session.h"

#include <linux/capability.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../support/process.h"
#include "../window/x_session.h"

namespace dosscreen {

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as an empty string, not as an error. finish() relies on this
// for OUT.TXT, which exists only if a command redirected its output there.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed open also leaves the stream in its failed state, so the one test after the write covers
// both.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Takes CAP_DAC_OVERRIDE away from what this process execs: out of the
// bounding set, the inheritable set and the ambient set, so that a program
// run as root gets it neither from its file nor from us.  For a process
// that is not root it has nothing to take.
void DropDacOverride()
{
    if (::geteuid() != 0) return;
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // Version 3 of the capability interface passes 64 bits as two 32-bit words, hence the array of
    // two; pid 0 means the calling thread. CAP_DAC_OVERRIDE is a low number, so its bit is in the
    // first word.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        // Only the inheritable word changes; the permitted and effective sets go back as capget
        // gave them. For root, exec builds the new permitted set from the inheritable and bounding
        // sets, so the bit has to be gone from both.
        data[0].inheritable &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header, data);
    }
}

std::string Hex(uint32_t rgb)
{
    // Six digits and the terminating NUL fit because the mask below keeps the value to 24 bits.
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFF);
    return text;
}

std::string DosboxConfig(const std::filesystem::path& drive, const std::filesystem::path& captures)
{
    // As tests/dos/dosbox-run.cmake sets DOSBox up (VGA, 386, fixed 20000
    // cycles, no sound), with a window that does not take the mouse and
    // screenshots in captures.
    return "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\nwaitonerror=false\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=16\ncaptures=" +
           captures.string() +
           "\n[render]\nframeskip=0\n"
           "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 20000\n"
           "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n[sblaster]\nsbtype=none\n"
           "[gus]\ngus=false\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[joystick]\njoysticktype=none\n"
           "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
           "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n[ipx]\nipx=false\n"
           "[autoexec]\n@ECHO OFF\nMOUNT C \"" +
           drive.string() + "\"\nC:\nCALL RUN.BAT\nEXIT\n";
}

// Builds RUN.BAT so that it leaves two files for finish(): RC.TXT with the last command's exit
// code and SCREEN.TXT with the text screen. Lines end in CR LF, as DOS expects. RC starts as
// "none" and is overwritten by the tests that follow the commands.
std::string Batch(const std::vector<std::string>& commands)
{
    std::string batch = "@ECHO OFF\r\nCLS\r\nSET RC=none\r\n";
    for (const auto& line : commands) batch += line + "\r\n";
    // IF ERRORLEVEL n holds for every exit code of n or more, so the levels must rise and the last
    // match wins. With exit code 3, levels 0, 1, 2 and 3 each set RC, level 4 and up do not, and
    // RC ends as 3. Counting down would leave 0 for every code.
    for (int level = 0; level <= 255; ++level) {
        batch += "IF ERRORLEVEL " + std::to_string(level) + " SET RC=" + std::to_string(level) + "\r\n";
    }
    // The exit code is saved before SCRDUMP runs, and the ECHO is redirected, so it adds nothing
    // to the screen that SCRDUMP then reads.
    batch += "ECHO %RC%> RC.TXT\r\nSCRDUMP > SCREEN.TXT\r\n";
    return batch;
}

}  // namespace

// Uses libpng's simplified API. A file that is still being written fails to decode and gives
// nothing, which screenshot() takes as a reason to try again.
std::optional<Screenshot> ReadPng(const std::filesystem::path& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // Set between the two read calls: the first fills in the file's own format, and this asks the
    // second to convert whatever it is to three bytes a pixel. PNG_IMAGE_SIZE depends on it too.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Screenshot shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    // Packs each R, G, B triple into one number: bytes 12, 34, 56 (hex) become 0x123456, the form
    // FrameColours produces, so that the two compare directly.
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        shot.pixels[i] =
            static_cast<uint32_t>(bytes[i * 3]) << 16 | static_cast<uint32_t>(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }
    shot.file = path.string();
    return shot;
}

// Each palette entry is three consecutive DAC bytes, red first, so index i starts at i * 3. An
// entry of 63, 32, 0 widens to 255, 130, 0 and gives 0xFF8200.
std::vector<uint32_t> FrameColours(const std::vector<uint8_t>& frame, const showwriter::Palette& palette)
{
    std::vector<uint32_t> colours(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint8_t* entry = &palette[static_cast<size_t>(frame[i]) * 3];
        colours[i] = WidenDac(entry[0]) << 16 | WidenDac(entry[1]) << 8 | WidenDac(entry[2]);
    }
    return colours;
}

size_t DifferingPixels(const Screenshot& shot, const std::vector<uint32_t>& expected)
{
    // SIZE_MAX ranks a screenshot of another size behind every real count, so a search for the
    // closest one with "less than" passes over it.
    if (shot.width != FrameWidth || shot.height != FrameHeight || shot.pixels.size() != expected.size())
        return SIZE_MAX;
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += shot.pixels[i] != expected[i];
    return differing;
}

// Walks the expected colours and indexes the screenshot with the same position, so expected must
// hold one colour for each pixel of a 320x200 frame.
std::string Differences(const Screenshot& shot, const std::vector<uint32_t>& expected)
{
    if (shot.width != FrameWidth || shot.height != FrameHeight) {
        return shot.file + " is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ", not 320x200";
    }
    size_t differing = 0;
    std::string first;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (shot.pixels[i] == expected[i]) continue;
        // The count goes on past six, and only the listing stops there. Position 325 is reported
        // as (5,1): 325 % 320 is the column and 325 / 320 the row.
        if (++differing <= 6) {
            first += " (" + std::to_string(i % FrameWidth) + "," + std::to_string(i / FrameWidth) +
                     "): " + Hex(shot.pixels[i]) + " for " + Hex(expected[i]) + ";";
        }
    }
    if (differing == 0) return {};
    return shot.file + ": " + std::to_string(differing) + " of 64000 pixels differ, the first:" + first;
}

std::optional<std::string> MissingPrograms()
{
    std::string missing;
    for (const char* name : {LANTERNA_DOSBOX_PROGRAM, "Xvfb", "xdotool"}) {
        std::string program = name;
        // A name with a slash is a path and is checked as it stands; a bare name is looked up with
        // FindProgram.
        bool found = program.find('/') != std::string::npos ? ::access(program.c_str(), X_OK) == 0
                                                            : xtest::FindProgram(program).has_value();
        if (!found) missing += (missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty()) return std::nullopt;
    return missing;
}

std::optional<std::string> WritableDespiteMode(const std::filesystem::path& readOnlyFile)
{
    // A shell started as DOSBox is started tries what DOSBox's fopen "rb+"
    // does: open the file for reading and writing.
    testsupport::LaunchOptions options;
    // The path is passed as $0 instead of being pasted into the script, so spaces or quotes in it
    // do no harm. If the redirection of exec fails, the shell ends with a non-zero code, and that
    // is the answer read below.
    options.argv = {"/bin/sh", "-c", "exec 3<>\"$0\"", readOnlyFile.string()};
    options.directory = readOnlyFile.parent_path();
    options.standardOutput = testsupport::Output::Discard();
    options.standardError = testsupport::Output::Discard();
    options.inChild = DropDacOverride;
    testsupport::ExitStatus end = testsupport::Child(options).wait();
    if (!end.exited || end.code != 0) return std::nullopt;
    return readOnlyFile.string() + " (mode 0444) can still be opened for writing by a program started as DOSBox is" +
           (::geteuid() == 0 ? " (root without CAP_DAC_OVERRIDE)" : "");
}

DosboxSession::DosboxSession(SessionOptions options) : options_(std::move(options))
{
    namespace fs = std::filesystem;
    drive_ = options_.workDir / "c";
    captures_ = options_.workDir / "captures";
    // Empties the folder first, so that an RC.TXT or SCREEN.TXT of an earlier run cannot pass for
    // this one's. Whatever the caller keeps in workDir is lost.
    fs::remove_all(options_.workDir);
    fs::create_directories(drive_);
    fs::create_directories(captures_);
    fs::copy_file(options_.scrdump, drive_ / "SCRDUMP.EXE");
    bool anyReadOnly = false;
    for (const auto& file : options_.files) {
        fs::path target = drive_ / file.dosName;
        fs::copy_file(file.source, target, fs::copy_options::overwrite_existing);
        // Sets the mode outright, 0444 or 0644, so the copy does not depend on the mode of the
        // source file.
        fs::permissions(target, file.readOnly ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                              : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                    fs::perms::others_read);
        anyReadOnly = anyReadOnly || file.readOnly;
    }
    WriteText(drive_ / "RUN.BAT", Batch(options_.commands));
    WriteText(options_.workDir / "dosbox.conf", DosboxConfig(drive_, captures_));

    auto xdotool = xtest::FindProgram("xdotool");
    auto xvfb = xtest::FindProgram("Xvfb");
    if (!xdotool || !xvfb) throw std::runtime_error("Xvfb or xdotool is not installed");
    xdotool_ = *xdotool;
    // The display has to exist before DOSBox is launched, because its name goes into DOSBox's
    // environment below.
    display_ = std::make_unique<xtest::VirtualDisplay>(*xvfb, 1024, 768);

    started_ = Clock::now();
    testsupport::LaunchOptions dosbox;
    dosbox.argv = {LANTERNA_DOSBOX_PROGRAM, "-conf", (options_.workDir / "dosbox.conf").string(), "-noconsole",
                   "-exit"};
    dosbox.directory = options_.workDir;
    dosbox.environment = {
        {"DISPLAY", display_->name()}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}};
    dosbox.standardOutput = testsupport::Output::ToFile(options_.workDir / "dosbox.log");
    dosbox.standardError = testsupport::Output::ToFile(options_.workDir / "dosbox-errors.log");
    // The capability is dropped only when a file's mode has to count; other sessions start DOSBox
    // with the rights the test has.
    if (anyReadOnly) dosbox.inChild = DropDacOverride;
    dosbox_ = std::make_unique<testsupport::Child>(dosbox);

    // DOSBox's window, the only one on this display.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // Polls until a window shows up, DOSBox ends or the 30 s are over; the code after the loop
    // tells the last two apart.
    while (Clock::now() < deadline && running()) {
        xtest::Captured found =
            xtest::Run({xdotool_, "search", "--onlyvisible", "--name", "^DOSBox"}, {{"DISPLAY", display_->name()}});
        std::istringstream lines(found.output);
        std::string id;
        if (found.exitCode == 0 && std::getline(lines, id) && !id.empty()) {
            window_ = id;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // window_ stays empty here, which makes screenshot() return nothing and pressKey() do nothing.
    if (!running()) return;  // it ended already; finish() tells what it left
    dosbox_->signal(SIGKILL);
    dosbox_->wait();
    throw std::runtime_error("DOSBox opened no window within 30 s; see " + options_.workDir.string());
}

// Defined here because the header only declares Child and VirtualDisplay, and the unique_ptrs need
// the full types. Members go in reverse order of declaration, so DOSBox ends before its display
// does.
DosboxSession::~DosboxSession() = default;  // the Child kills DOSBox if it still runs

bool DosboxSession::running() { return dosbox_->running(); }

double DosboxSession::seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

std::optional<Screenshot> DosboxSession::screenshot()
{
    if (window_.empty() || !running()) return std::nullopt;
    double asked = seconds();
    xtest::Run({xdotool_, "key", "--window", window_, "ctrl+F5"}, {{"DISPLAY", display_->name()}});
    // DOSBox writes the PNG at the end of the frame it is drawing.  A key
    // that DOSBox missed costs a second and a half; a file that comes late
    // is taken by the next call, the oldest new file first.
    auto deadline = Clock::now() + std::chrono::milliseconds(1500);
    for (;;) {
        // Asked before the folder is listed, so that a PNG written just before DOSBox ended is
        // still found in this last pass.
        bool alive = running();
        std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> fresh;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(captures_, error)) {
            std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".png" || capturesSeen_.contains(name)) continue;
            fresh.emplace_back(entry.last_write_time(error), entry.path());
        }
        // Sorts by write time, then by path where the times are equal.
        std::sort(fresh.begin(), fresh.end());
        for (const auto& [when, path] : fresh) {
            if (auto shot = ReadPng(path)) {
                // A capture counts as seen only once it has been decoded; a half-written one stays
                // fresh and is tried again 10 ms later or by the next call.
                capturesSeen_.insert(path.filename().string());
                shot->seconds = asked;
                return shot;
            }
        }
        if (!alive || Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns once xdotool has run; nothing here tells whether the program in DOSBox took the key.
void DosboxSession::pressKey(const std::string& key)
{
    if (window_.empty()) return;
    xtest::Run({xdotool_, "key", "--window", window_, key}, {{"DISPLAY", display_->name()}});
}

SessionResult DosboxSession::finish(std::chrono::seconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SessionResult result;
    result.seconds = seconds();
    // After the kill, wait() makes sure the process is gone before its logs and the files on the
    // drive are read.
    if (running()) {
        dosbox_->signal(SIGKILL);
        dosbox_->wait();
        result.log = "DOSBox was stopped after " + std::to_string(timeout.count()) + " s\n";
    }
    // display_ is null from here on and pressKey() uses it, so keys have to be sent before
    // finish().
    display_.reset();
    result.log += ReadText(options_.workDir / "dosbox.log") + ReadText(options_.workDir / "dosbox-errors.log");

    std::filesystem::path rc = drive_ / "RC.TXT";
    std::filesystem::path screen = drive_ / "SCREEN.TXT";
    result.finished = std::filesystem::exists(rc) && std::filesystem::exists(screen);
    // Without both files the exit code, screen and output stay empty, but the log and the run time
    // are already filled in for the failure message.
    if (!result.finished) return result;
    result.exitCode = WithoutCarriageReturns(ReadText(rc));
    // ECHO ends the line with CR LF; the CR is already gone, so "0\n" becomes "0" and can be
    // compared as text.
    while (!result.exitCode.empty() && (result.exitCode.back() == '\n' || result.exitCode.back() == ' ')) {
        result.exitCode.pop_back();
    }
    std::istringstream rows(WithoutCarriageReturns(ReadText(screen)));
    std::string row;
    // The text rows end at the "-- attributes" line; what SCRDUMP writes from there on is not
    // read.
    while (std::getline(rows, row) && row != "-- attributes") {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        result.screen.push_back(row);
    }
    result.standardOutput = WithoutCarriageReturns(ReadText(drive_ / "OUT.TXT"));
    return result;
}

}  // namespace dosscreen
