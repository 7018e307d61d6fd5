// Keys as the BIOS hands them to a program (scan code << 8 | character),
// the keys the tools press and name, and a key scheduled at a virtual time.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_KEYS_H
#define LANTERNA_PLATFORM_VIRTUALPC_KEYS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "events.h"

namespace vpc {

// BIOS key codes of the keys the tools press and name; an extended key has
// character 0.  Ctrl-Break is stored as 0000h.
constexpr uint16_t KeyCtrlBreak = 0x0000;
constexpr uint16_t KeyEsc = 0x011B;
constexpr uint16_t KeyBackspace = 0x0E08;
constexpr uint16_t KeyTab = 0x0F09;
constexpr uint16_t KeyEnter = 0x1C0D;
constexpr uint16_t KeySpace = 0x3920;
constexpr uint16_t KeyF1 = 0x3B00;  // F1..F10: scan codes 3Bh..44h
constexpr uint16_t KeyHome = 0x4700;
constexpr uint16_t KeyUp = 0x4800;
constexpr uint16_t KeyPageUp = 0x4900;
constexpr uint16_t KeyLeft = 0x4B00;
constexpr uint16_t KeyRight = 0x4D00;
constexpr uint16_t KeyEnd = 0x4F00;
constexpr uint16_t KeyDown = 0x5000;
constexpr uint16_t KeyPageDown = 0x5100;
constexpr uint16_t KeyInsert = 0x5200;
constexpr uint16_t KeyDelete = 0x5300;
// The characters that separate a key list's items, named so that a list can
// press them.
constexpr uint16_t KeyComma = 0x332C;
constexpr uint16_t KeyEquals = 0x0D3D;
// Function key n (1..10).
constexpr uint16_t FunctionKey(int n) { return static_cast<uint16_t>(KeyF1 + ((n - 1) << 8)); }

struct KeyEvent {
    Micros at = 0;
    uint16_t code = 0;  // scan code << 8 | character; 0 is Ctrl-Break
};

// Key names as the command line takes them: a single character, or one of
// NamedKeys (in any case).  Returns the BIOS key code, or nothing for an
// unknown name (key_names.cpp).
std::optional<uint16_t> KeyCodeFromName(const std::string& name);

// A key named by more than its character, and its BIOS key code.
struct NamedKey {
    const char* name;  // lower case
    uint16_t code;
};
// Every named key, in the order a help lists them, each alias after its name.
std::span<const NamedKey> NamedKeys();
// The names as a help lists them: "esc, escape, enter, ...", a run of
// numbered names as its first and last ("f1..f10").
std::string KeyNameList();

}  // namespace vpc

#endif
