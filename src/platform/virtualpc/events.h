// What the virtual PC tells its watchers: the events of a run as typed
// values (Event), the screen at a retrace start (ScreenView), and the one
// place where an event becomes a line of the JSON Lines trace (EventJson).
// The trace's event names and fields are a documented format
// (docs/virtual-pc.md): tools watch the typed events, and only the trace
// file is written as text.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_EVENTS_H
#define LANTERNA_PLATFORM_VIRTUALPC_EVENTS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vpc {

// Virtual time is counted in microseconds from the start of the run.
using Micros = uint64_t;

enum class EventKind : uint8_t {
    Text,        // "text": a line written on the text screen
    Clear,       // "clear": the text screen cleared
    Open,        // "open": a file opened
    Close,       // "close": a file closed
    Key,         // "key": a key read by the program
    Mode,        // "mode": a BIOS mode set
    Flag,        // "flag": the inter-application byte 0040:00F0 written
    Dac,         // "dac": all 256 DAC entries written from index 0
    Frame,       // "frame": a retrace start in mode 13h at which the picture or the DAC changed
    Exit,        // "exit": the end of the run
    CyclesDone,  // "cycles-done": a cycle stop pressed its space (hostplayer/cycle_stop.h)
};

struct Event {
    explicit Event(EventKind eventKind = EventKind::Text) : kind(eventKind) {}

    EventKind kind;
    Micros at = 0;      // when it happened
    uint32_t tick = 0;  // the BIOS tick count then
    // The fields of the kind; the others stay 0 or empty.
    std::string text;      // Text: the line; Open: the name the program gave (both UTF-8)
    uint16_t handle = 0;   // Open, Close
    uint16_t code = 0;     // Key: the BIOS key code (scan code << 8 | character); Exit: the exit code
    uint8_t mode = 0;      // Mode: the mode number (bit 7 cleared)
    uint8_t value = 0;     // Flag: the byte written
    uint32_t vramCrc = 0;  // Frame: CRC-32 of the 64000 bytes of the picture
    uint32_t dacCrc = 0;   // Dac: CRC-32 of the 768 bytes written; Frame: of the DAC
    int cycles = 0;        // CyclesDone: the whole cycles shown
};

// The trace's name of a kind ("text", "cycles-done", ...), and back.
const char* EventName(EventKind kind);
std::optional<EventKind> EventKindFromName(std::string_view name);

// The event as one line of the trace (without the line end): t, tick, ev,
// then the kind's fields, e.g.
//   {"t":1.234567,"tick":145,"ev":"frame","vram":"1a2b3c4d","dac":"0badf00d"}
std::string EventJson(const Event& event);

// text (UTF-8) as a JSON string, quotes included: quotes and backslashes
// escaped, control characters as \n, \r, \t or \u00XX.
std::string JsonString(const std::string& utf8);

// The screen as the monitor shows it at a moment: the video mode, the video
// memory the mode displays and the DAC.  The spans point into the machine
// and are valid until it next runs.
struct ScreenView {
    Micros at = 0;
    uint8_t mode = 0;
    bool text = false;  // a text mode: memory holds 80x25 cells of character and attribute
    std::span<const uint8_t>
        memory;  // mode 13h: the 64000 picture bytes; text: the 4000 bytes of the cells; otherwise empty
    std::span<const uint8_t> dac;  // 768 bytes
};

}  // namespace vpc

#endif
