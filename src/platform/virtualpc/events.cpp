// The virtual PC's events as trace text; see events.h and docs/virtual-pc.md.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "events.h"

#include <cstdio>

namespace vpc {

namespace {

struct KindName {
    EventKind kind;
    const char* name;
};

// Read in both directions, by EventName and EventKindFromName. A new kind needs a row here and a
// case in Fields; without the row it is written as "?" and no name leads back to it.
constexpr KindName KindNames[] = {
    {EventKind::Text, "text"},
    {EventKind::Clear, "clear"},
    {EventKind::Open, "open"},
    {EventKind::Close, "close"},
    {EventKind::Key, "key"},
    {EventKind::Mode, "mode"},
    {EventKind::Flag, "flag"},
    {EventKind::Dac, "dac"},
    {EventKind::Frame, "frame"},
    {EventKind::Exit, "exit"},
    {EventKind::CyclesDone, "cycles-done"},
};

std::string Hex8(uint32_t value)
{
    // Two quotes, eight digits and the closing zero fill the 11 bytes exactly.
    char text[11];
    std::snprintf(text, sizeof text, "\"%08x\"", value);
    return text;
}

}  // namespace

std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    // Bytes from 80h up pass through unchanged, so the result is valid UTF-8 only if the input is;
    // unsigned char keeps them from counting as below 20h.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

namespace {

// The fields after "ev", with their leading comma.
std::string Fields(const Event& event)
{
    using std::to_string;
    switch (event.kind) {
    case EventKind::Text: return ",\"line\":" + JsonString(event.text);
    case EventKind::Clear: return "";
    case EventKind::Open: return ",\"name\":" + JsonString(event.text) + ",\"handle\":" + to_string(event.handle);
    case EventKind::Close: return ",\"handle\":" + to_string(event.handle);
    case EventKind::Key:
        // The low byte of code is the character and the high byte the scan code: 1E61h gives code
        // 7777, char 97, scan 30.
        return ",\"code\":" + to_string(event.code) + ",\"char\":" + to_string(event.code & 0xFF) +
               ",\"scan\":" + to_string(event.code >> 8);
    case EventKind::Mode: return ",\"mode\":" + to_string(event.mode);
    case EventKind::Flag: return ",\"value\":" + to_string(event.value);
    case EventKind::Dac: return ",\"crc\":" + Hex8(event.dacCrc);
    case EventKind::Frame: return ",\"vram\":" + Hex8(event.vramCrc) + ",\"dac\":" + Hex8(event.dacCrc);
    case EventKind::Exit: return ",\"code\":" + to_string(event.code);
    case EventKind::CyclesDone: return ",\"cycles\":" + to_string(event.cycles);
    }
    // Reached only by a value that is none of the cases above; such an event gets no fields.
    return "";
}

}  // namespace

const char* EventName(EventKind kind)
{
    for (const KindName& entry : KindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "?";
}

std::optional<EventKind> EventKindFromName(std::string_view name)
{
    // The whole name has to match, case included.
    for (const KindName& entry : KindNames) {
        if (name == entry.name) return entry.kind;
    }
    return std::nullopt;
}

std::string EventJson(const Event& event)
{
    char head[96];
    // Integer division and remainder keep the microseconds exact: 1500042 is written as 1.500042,
    // and %06 keeps the zeros in front of the 42.
    std::snprintf(head, sizeof head, "{\"t\":%llu.%06llu,\"tick\":%u,\"ev\":\"%s\"",
                  static_cast<unsigned long long>(event.at / 1000000),
                  static_cast<unsigned long long>(event.at % 1000000), event.tick, EventName(event.kind));
    // The head leaves the object open after "ev". Each field brings its own comma, so a Clear
    // event, which has none, still closes as valid JSON.
    return head + Fields(event) + "}";
}

}  // namespace vpc
