// The browser's player: the show's player core on the virtual PC, compiled
// to WebAssembly, paced to the page's wall time.  What the page calls
// (exported, extern "C"):
//
//   lanterna_inspect(path, name) a file the page put in the memory file
//                                system (its own bytes, not a copy), taken
//                                as named name, as JSON: why it is no show,
//                                or its root name and slide titles
//   lanterna_play(path, name)    plays it (asynchronous: the page awaits it);
//                                the run ends through lanterna_js_leave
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
#include <sys/stat.h>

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
#include "screen/screen_image.h"
#include "showwriter/regular_file.h"
#include "showwriter/show_reader.h"

extern "C" {
// web_library.js.  Wall times are the page's performance.now(), in ms.
void lanterna_js_wait(double wallDeadline);  // suspends until then, or until a key or a stop
double lanterna_js_now();
int lanterna_js_next_key();  // a BIOS key code, or -1 when none is waiting
int lanterna_js_stop_requested();
int lanterna_js_was_hidden();  // hidden at any time since the last call
// pixels: width x height DAC indices under palette (256 x RGBA), or RGBA
// where palette is null; changes: PictureChange bits, 0 for the picture
// handed over last.
void lanterna_js_picture(const uint8_t* pixels, const uint8_t* palette, int width, int height, double virtualMs,
                         int drawn, int changes);
void lanterna_js_text_line(const char* utf8);
void lanterna_js_event(const char* name, double virtualMs);
void lanterna_js_screen_rows(const char* utf8Rows);
[[noreturn]] void lanterna_js_leave(int exitCode, int halted, const char* reason);
}

namespace {

// DOS's current directory (empty: the player finds its show only under its
// name); the page puts each show file in /lanterna, beside it.
constexpr const char* HostFolder = "/lanterna";
constexpr const char* DosFolder = "/lanterna/dos";

// The page's milliseconds and the pacer's microseconds.
constexpr double MicrosPerMs = 1000.0;

// What the page draws.  Mode 13h is handed over as it is on the card: the
// 64000 DAC indices and the palette (256 entries of red, green, blue and
// alpha, the DAC's six bits widened as screen::DacColour does), which the
// page looks up itself (a WebGL shader, or a 2D canvas's pixels); a fade
// changes the palette alone.  Any other screen (the text screen) is its
// RGBA picture.  A picture that equals the one before is told as unchanged,
// so that the page does not draw it again.
enum PictureChange : int {
    PixelsChanged = 1,   // the indices (or the RGBA picture) differ from the last
    PaletteChanged = 2,  // the palette differs from the last
};

struct Player {
    std::unique_ptr<vpc::VirtualPc> machine;
    screen::ScreenImage image;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> indices = std::vector<uint8_t>(PictureBytes);
    std::vector<uint8_t> palette = std::vector<uint8_t>(DacEntries * 4);
    bool indexed = false;  // the last picture was mode 13h's indices
    bool any = false;      // a picture was handed over in this run
};
Player Current;

// The text screen (or a blank one) as the canvas's bytes: red, green, blue,
// alpha; PixelsChanged unless it is the picture handed over last.
int RenderRgba(const vpc::ScreenView& view)
{
    screen::RenderScreen(view, Current.image);
    const std::vector<uint32_t>& pixels = Current.image.pixels;
    std::vector<uint8_t> rgba(pixels.size() * 4);
    uint8_t* out = rgba.data();
    for (uint32_t pixel : pixels) {
        *out++ = static_cast<uint8_t>(pixel >> 16);
        *out++ = static_cast<uint8_t>(pixel >> 8);
        *out++ = static_cast<uint8_t>(pixel);
        *out++ = 0xFF;
    }
    bool same = Current.any && !Current.indexed && rgba == Current.rgba;
    if (!same) Current.rgba.swap(rgba);
    return same ? 0 : PixelsChanged;
}

// Mode 13h's indices and palette; which of them differ from the last.
int TakeIndexed(const vpc::ScreenView& view)
{
    bool wasIndexed = Current.any && Current.indexed;
    int changes = 0;
    if (!wasIndexed || std::memcmp(Current.indices.data(), view.memory.data(), PictureBytes) != 0) {
        std::memcpy(Current.indices.data(), view.memory.data(), PictureBytes);
        changes |= PixelsChanged;
    }
    screen::DacTable dac{};
    std::copy_n(view.dac.begin(), std::min(view.dac.size(), dac.size()), dac.begin());
    uint8_t palette[DacEntries * 4];
    for (int entry = 0; entry < DacEntries; ++entry) {
        uint32_t colour = screen::DacColour(dac, entry);
        palette[entry * 4] = static_cast<uint8_t>(colour >> 16);
        palette[entry * 4 + 1] = static_cast<uint8_t>(colour >> 8);
        palette[entry * 4 + 2] = static_cast<uint8_t>(colour);
        palette[entry * 4 + 3] = 0xFF;
    }
    if (!wasIndexed || std::memcmp(Current.palette.data(), palette, sizeof palette) != 0) {
        std::memcpy(Current.palette.data(), palette, sizeof palette);
        changes |= PaletteChanged;
    }
    return changes;
}

// The picture at the retrace start at (drawn false: a frame left out as
// late, told to the page for its count only).
void Picture(vpc::Micros at, bool drawn)
{
    double virtualMs = static_cast<double>(at) / 1000.0;
    if (!drawn) {
        lanterna_js_picture(nullptr, nullptr, 0, 0, virtualMs, 0, 0);
        return;
    }
    vpc::ScreenView view = Current.machine->screen();
    bool indexed = view.mode == PictureMode && view.memory.size() >= PictureBytes;
    int changes = indexed ? TakeIndexed(view) : RenderRgba(view);
    Current.indexed = indexed;
    Current.any = true;
    if (indexed) {
        lanterna_js_picture(Current.indices.data(), Current.palette.data(), PictureWidth, PictureHeight, virtualMs, 1,
                            changes);
    } else {
        lanterna_js_picture(Current.rgba.data(), nullptr, Current.image.width, Current.image.height, virtualMs, 1,
                            changes);
    }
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

// The show reader reads the file by its layout (the catalogue, then each
// image at its offset), as the player does: nothing is copied whole.
showwriter::ShowInfo Inspect(const char* path, const char* name)
{
    return showwriter::InspectShowFile(showwriter::RegularFile(path), name);
}

std::string InspectJson;
std::string LeaveReason;

}  // namespace

namespace vpc {

// The end of a run in the page: the last screen, then the page's own end.
void LeaveProgram(const ProgramEnd& end) { End(end.exitCode, end.halted, end.reason); }

}  // namespace vpc

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* lanterna_inspect(const char* path, const char* name)
{
    showwriter::ShowInfo info = Inspect(path, name);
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

EMSCRIPTEN_KEEPALIVE int lanterna_play(const char* path, const char* name)
{
    hostplayer::ShowNames names = hostplayer::ShowNamesFor(Inspect(path, name));

    ::mkdir(HostFolder, 0755);
    ::mkdir(DosFolder, 0755);

    vpc::MachineConfig config;
    config.currentDirectory = DosFolder;
    config.mappedFile = vpc::MachineConfig::MappedFile{names.dosName, path};
    config.maxSeconds = 0;  // no space pressed by a time limit: the show runs until a key
    // A run that ended before (its end left through JavaScript) leaves its
    // machine behind: it goes now.
    Current.machine.reset();
    Current.machine = std::make_unique<vpc::VirtualPc>(config);
    Current.any = false;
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
    machine.eventChecksums = false;  // the hook lists names and times only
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

}  // extern "C"
