// Key names as the command line takes them, as BIOS key codes of the US
// keyboard; see keys.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <map>

#include "keys.h"

namespace vpc {

namespace {

// Scan codes of the US keyboard, by the character of the unshifted key.
const char* const ScanRow1 = "1234567890-=";     // scan 02h..0Dh
const char* const ScanRow2 = "qwertyuiop[]";     // 10h..1Bh
const char* const ScanRow3 = "asdfghjkl;'`";     // 1Eh..29h
const char* const ScanRow4 = "\\zxcvbnm,./";     // 2Bh..35h
const char* const ShiftRow1 = "!@#$%^&*()_+";
const char* const ShiftRow2 = "QWERTYUIOP{}";
const char* const ShiftRow3 = "ASDFGHJKL:\"~";
const char* const ShiftRow4 = "|ZXCVBNM<>?";

uint16_t ScanFor(unsigned char c)
{
    struct Row {
        const char* plain;
        const char* shifted;
        uint8_t first;
    };
    const Row rows[] = {{ScanRow1, ShiftRow1, 0x02}, {ScanRow2, ShiftRow2, 0x10},
                        {ScanRow3, ShiftRow3, 0x1E}, {ScanRow4, ShiftRow4, 0x2B}};
    for (const Row& row : rows) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            if (row.plain[i] == c || row.shifted[i] == c) return static_cast<uint16_t>(row.first + i);
        }
    }
    if (c == ' ') return 0x39;
    return 0;
}

}  // namespace

std::optional<uint16_t> KeyCodeFromName(const std::string& name)
{
    if (name.size() == 1) {
        auto c = static_cast<unsigned char>(name[0]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        return static_cast<uint16_t>(ScanFor(c) << 8 | c);
    }
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, uint16_t> named = {
        {"esc", KeyEsc},      {"escape", KeyEsc},          {"enter", KeyEnter}, {"return", KeyEnter},
        {"space", KeySpace},  {"tab", KeyTab},             {"backspace", KeyBackspace},
        {"up", KeyUp},        {"down", KeyDown},           {"left", KeyLeft},   {"right", KeyRight},
        {"home", KeyHome},    {"end", KeyEnd},             {"pgup", KeyPageUp}, {"pgdn", KeyPageDown},
        {"ins", KeyInsert},   {"del", KeyDelete},          {"ctrl-break", KeyCtrlBreak},
        {"f1", FunctionKey(1)}, {"f2", FunctionKey(2)},    {"f3", FunctionKey(3)}, {"f4", FunctionKey(4)},
        {"f5", FunctionKey(5)}, {"f6", FunctionKey(6)},    {"f7", FunctionKey(7)}, {"f8", FunctionKey(8)},
        {"f9", FunctionKey(9)}, {"f10", FunctionKey(10)},
    };
    auto found = named.find(lower);
    if (found == named.end()) return std::nullopt;
    return found->second;
}

}  // namespace vpc
