// The browser's player: the show's player core on the virtual PC, compiled
// to WebAssembly, paced to the page's wall time.  What the page calls
// (exported, extern "C"):
//
//   lanterna_show_buffer(size)   room for a show file's bytes, which the page
//                                copies there before the next two calls
//   lanterna_inspect(size, name) the file as JSON: why it is no show, or its
//                                root name and slide titles
//   lanterna_play(size, name)    plays it (asynchronous: the page awaits it);
//                                the run ends through lanterna_js_leave
//   lanterna_layout(w, h, sw, sh) where a source picture goes in a canvas
//
// and what it calls in the page (web_library.js): a wait until a wall time
// (the one import that suspends the program, through Asyncify), the keys
// pressed since the last look, each new picture, each text line, and the
// end.  The machine is the one the window and headless play use, paced by
// the window's pacer (realtime::Pacer) with the page as its host; only its
// end (LeaveProgram) and the file it is given differ.
//
// Built without C++ exception catching: nothing here catches, and the end of
// a run leaves through a JavaScript throw from lanterna_js_leave.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "hostplayer/show_load.h"
#include "platform/virtualpc/virtual_pc.h"
#include "realtime/pacer.h"
#include "screen/layout.h"
#include "screen/screen_image.h"
#include "showwriter/show_reader.h"

extern "C" {
// web_library.js.  Wall times are the page's performance.now(), in ms.
void lanterna_js_wait(double wallDeadline);  // suspends until then, or until a key or a stop
double lanterna_js_now();
int lanterna_js_next_key();  // a BIOS key code, or -1 when none is waiting
int lanterna_js_stop_requested();
int lanterna_js_was_hidden();  // hidden at any time since the last call
void lanterna_js_picture(const uint8_t* rgba, int width, int height, double virtualMs, int drawn);
void lanterna_js_text_line(const char* utf8);
void lanterna_js_event(const char* name, double virtualMs);
void lanterna_js_screen_rows(const char* utf8Rows);
[[noreturn]] void lanterna_js_leave(int exitCode, int halted, const char* reason);
}

namespace {

// The show file's place in the page's memory file system, and DOS's
// current directory (empty: the player finds its show only under its name).
constexpr const char* HostFolder = "/lanterna";
constexpr const char* ShowHostPath = "/lanterna/show.bin";
constexpr const char* DosFolder = "/lanterna/dos";

// The page's milliseconds and the pacer's microseconds.
constexpr double MicrosPerMs = 1000.0;

std::vector<uint8_t> ShowBytes;

struct Player {
    std::unique_ptr<vpc::VirtualPc> machine;
    screen::ScreenImage image;
    std::vector<uint8_t> rgba;
};
Player Current;

void Render()
{
    screen::RenderScreen(Current.machine->screen(), Current.image);
    // ARGB words as the canvas's bytes: red, green, blue, alpha.
    const std::vector<uint32_t>& pixels = Current.image.pixels;
    Current.rgba.resize(pixels.size() * 4);
    uint8_t* out = Current.rgba.data();
    for (uint32_t pixel : pixels) {
        *out++ = static_cast<uint8_t>(pixel >> 16);
        *out++ = static_cast<uint8_t>(pixel >> 8);
        *out++ = static_cast<uint8_t>(pixel);
        *out++ = 0xFF;
    }
}

// The picture at the retrace start at (drawn false: a frame left out as
// late, told to the page for its count only).
void Picture(vpc::Micros at, bool drawn)
{
    if (drawn) Render();
    lanterna_js_picture(Current.rgba.data(), Current.image.width, Current.image.height,
                        static_cast<double>(at) / 1000.0, drawn ? 1 : 0);
}

void TakeKeys()
{
    for (int code = lanterna_js_next_key(); code >= 0; code = lanterna_js_next_key()) {
        Current.machine->scheduleKey(vpc::KeyEvent{Current.machine->now(), static_cast<uint16_t>(code)});
    }
}

void Stop();

// The page as the pacer's host: performance.now() as wall time, the one
// suspending import as the sleep (a timer, a key, a stop or the page shown
// again wakes it), pictures copied out to the page's canvas.
struct PageHost {
    realtime::WallMicros wallNow() { return static_cast<realtime::WallMicros>(lanterna_js_now() * MicrosPerMs); }
    void sleepUntil(realtime::WallMicros deadline) { lanterna_js_wait(static_cast<double>(deadline) / MicrosPerMs); }
    void present(vpc::Micros at, bool) { Picture(at, true); }
    void leftOut(vpc::Micros at) { Picture(at, false); }
    void pollInput()
    {
        if (lanterna_js_stop_requested()) Stop();
        TakeKeys();
    }
    bool wasAway() { return lanterna_js_was_hidden() != 0; }
};
PageHost Page;
realtime::Pacer<PageHost> PagePacer(Page);

// The text screen's rows, one line each (trailing blanks removed), as UTF-8.
void TellScreenRows()
{
    std::string rows;
    for (int row = 0; row < screen::TextRows; ++row) {
        rows += vpc::Cp437ToUtf8(Current.machine->screenRow(row));
        rows += '\n';
    }
    lanterna_js_screen_rows(rows.c_str());
}

[[noreturn]] void End(int exitCode, bool halted, const std::string& reason)
{
    // The last screen stays in the page: the credit lines on the text screen.
    Current.machine->setPacer(nullptr);
    Picture(Current.machine->now(), true);
    TellScreenRows();
    lanterna_js_leave(exitCode, halted ? 1 : 0, reason.c_str());
}

void Stop() { End(-1, true, "stopped by the page"); }

void WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    if (fd >= 0) ::close(fd);
}

showwriter::ShowInfo Inspect(int size, const char* name)
{
    size_t length = std::min(static_cast<size_t>(std::max(size, 0)), ShowBytes.size());
    return showwriter::InspectShow(std::span<const uint8_t>(ShowBytes.data(), length), name);
}

std::string InspectJson;
std::string LeaveReason;

}  // namespace

namespace vpc {

// The end of a run in the page: the last screen, then the page's own end.
void LeaveProgram(const ProgramEnd& end) { End(end.exitCode, end.halted, end.reason); }

}  // namespace vpc

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* lanterna_show_buffer(int size)
{
    ShowBytes.assign(static_cast<size_t>(std::max(size, 0)), 0);
    return ShowBytes.data();
}

EMSCRIPTEN_KEEPALIVE const char* lanterna_inspect(int size, const char* name)
{
    showwriter::ShowInfo info = Inspect(size, name);
    std::string json = "{";
    if (auto why = showwriter::WhyNotAShow(info)) {
        json += "\"notAShow\":" + vpc::JsonString(*why);
    } else {
        json += "\"rootName\":" + vpc::JsonString(vpc::Cp437ToUtf8(hostplayer::ShowNamesFor(info).rootName));
        json += ",\"titles\":[";
        for (size_t i = 0; i < info.slides.size(); ++i) {
            if (i > 0) json += ",";
            const showwriter::SlideInfo& slide = info.slides[i];
            json += vpc::JsonString(vpc::Cp437ToUtf8(slide.title.empty() ? slide.name : slide.title));
        }
        json += "],\"problems\":[";
        for (size_t i = 0; i < info.problems.size(); ++i) {
            if (i > 0) json += ",";
            json += vpc::JsonString(info.problems[i].message);
        }
        json += "]";
    }
    InspectJson = json + "}";
    return InspectJson.c_str();
}

EMSCRIPTEN_KEEPALIVE int lanterna_play(int size, const char* name)
{
    hostplayer::ShowNames names = hostplayer::ShowNamesFor(Inspect(size, name));

    ::mkdir(HostFolder, 0755);
    ::mkdir(DosFolder, 0755);
    ShowBytes.resize(std::min(static_cast<size_t>(std::max(size, 0)), ShowBytes.size()));
    WriteFile(ShowHostPath, ShowBytes);
    ShowBytes = {};

    vpc::MachineConfig config;
    config.currentDirectory = DosFolder;
    config.mappedFile = vpc::MachineConfig::MappedFile{names.dosName, ShowHostPath};
    config.maxSeconds = 0;  // no space pressed by a time limit: the show runs until a key
    // A run that ended before (its end left through JavaScript) leaves its
    // machine behind: it goes now.
    Current.machine.reset();
    Current.machine = std::make_unique<vpc::VirtualPc>(config);
    vpc::VirtualPc& machine = *Current.machine;
    PagePacer.start(machine.now());
    machine.onFrame = [](const vpc::ScreenView&) { PagePacer.screenChanged(); };
    machine.onTextLine = [](const std::string& line) { lanterna_js_text_line(line.c_str()); };
    // The events the page's hook lists: full DAC writes (the steps of a
    // fade), the flag of each display period, mode sets and keys read.
    machine.onEvent = [](const vpc::Event& event) {
        switch (event.kind) {
        case vpc::EventKind::Dac:
        case vpc::EventKind::Flag:
        case vpc::EventKind::Mode:
        case vpc::EventKind::Key:
            lanterna_js_event(vpc::EventName(event.kind), static_cast<double>(event.at) / 1000.0);
            break;
        default: break;
        }
    };
    machine.setPacer(&PagePacer);

    // What the DOS loader does: the program's image, with its slot, is in
    // memory when it starts (as hostplayer::RunPlayer).
    hostplayer::LoadRootNameSlot(names.slotText);
    // The scope is never left: the run ends in LeaveProgram, and the next
    // run makes its own machine current.
    static std::unique_ptr<vpc::MachineScope> scope;
    scope.reset();
    scope = std::make_unique<vpc::MachineScope>(machine);
    PlayerMain();
    // A program that returns ends like one that exits with code 0.
    End(0, false, {});
}

EMSCRIPTEN_KEEPALIVE const int* lanterna_layout(int outW, int outH, int sourceW, int sourceH)
{
    static int result[7];
    screen::Layout layout = screen::LayoutFor(outW, outH, sourceW, sourceH, screen::ScaleOptions{});
    result[0] = layout.dest.x;
    result[1] = layout.dest.y;
    result[2] = layout.dest.w;
    result[3] = layout.dest.h;
    result[4] = layout.prescaleX;
    result[5] = layout.prescaleY;
    result[6] = layout.smooth ? 1 : 0;
    return result;
}

}  // extern "C"
