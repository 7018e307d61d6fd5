// Key names as the command line takes them, as BIOS key codes of the US
// keyboard: the one list of the named keys, which the help lists too; see
// keys.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <iterator>
#include <string_view>
#include <utility>

#include "keys.h"

namespace vpc {

namespace {

// Scan codes of the US keyboard, by the character of the unshifted key.
const char* const ScanRow1 = "1234567890-=";  // scan 02h..0Dh
const char* const ScanRow2 = "qwertyuiop[]";  // 10h..1Bh
const char* const ScanRow3 = "asdfghjkl;'`";  // 1Eh..29h
const char* const ScanRow4 = "\\zxcvbnm,./";  // 2Bh..35h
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
    const Row rows[] = {{ScanRow1, ShiftRow1, 0x02},
                        {ScanRow2, ShiftRow2, 0x10},
                        {ScanRow3, ShiftRow3, 0x1E},
                        {ScanRow4, ShiftRow4, 0x2B}};
    for (const Row& row : rows) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            if (row.plain[i] == c || row.shifted[i] == c) return static_cast<uint16_t>(row.first + i);
        }
    }
    if (c == ' ') return 0x39;
    return 0;
}

}  // namespace

// Every named key, in the order the help lists them; a name's aliases
// follow it.
constexpr NamedKey KeyNames[] = {
    {"esc", KeyEsc},
    {"escape", KeyEsc},
    {"enter", KeyEnter},
    {"return", KeyEnter},
    {"space", KeySpace},
    {"tab", KeyTab},
    {"backspace", KeyBackspace},
    {"f1", FunctionKey(1)},
    {"f2", FunctionKey(2)},
    {"f3", FunctionKey(3)},
    {"f4", FunctionKey(4)},
    {"f5", FunctionKey(5)},
    {"f6", FunctionKey(6)},
    {"f7", FunctionKey(7)},
    {"f8", FunctionKey(8)},
    {"f9", FunctionKey(9)},
    {"f10", FunctionKey(10)},
    {"up", KeyUp},
    {"down", KeyDown},
    {"left", KeyLeft},
    {"right", KeyRight},
    {"home", KeyHome},
    {"end", KeyEnd},
    {"pgup", KeyPageUp},
    {"pgdn", KeyPageDown},
    {"ins", KeyInsert},
    {"del", KeyDelete},
    {"comma", KeyComma},
    {"equals", KeyEquals},
    {"ctrl-break", KeyCtrlBreak},
};

std::span<const NamedKey> NamedKeys() { return KeyNames; }

std::optional<uint16_t> KeyCodeFromName(const std::string& name)
{
    if (name.size() == 1) {
        auto c = static_cast<unsigned char>(name[0]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        return static_cast<uint16_t>(ScanFor(c) << 8 | c);
    }
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& key : KeyNames) {
        if (lower == key.name) return key.code;
    }
    return std::nullopt;
}

std::string KeyNameList()
{
    // A name's letters and its number (f10: "f" and 10; esc: "esc" and none).
    auto split = [](std::string_view name) {
        size_t digits = name.find_last_not_of("0123456789") + 1;
        int number = digits < name.size() ? std::stoi(std::string(name.substr(digits))) : -1;
        return std::pair{name.substr(0, digits), number};
    };
    std::string list;
    size_t i = 0;
    while (i < std::size(KeyNames)) {
        // A run of numbered names (f1, f2, ... f10) is written as its first
        // and last: f1..f10.
        auto [letters, number] = split(KeyNames[i].name);
        size_t last = i;
        while (number >= 0 && last + 1 < std::size(KeyNames) &&
               split(KeyNames[last + 1].name) == std::pair{letters, number + static_cast<int>(last + 1 - i)}) {
            ++last;
        }
        if (!list.empty()) list += ", ";
        list += KeyNames[i].name;
        if (last >= i + 2) {
            list += std::string("..") + KeyNames[last].name;
            i = last + 1;
        } else {
            ++i;
        }
    }
    return list;
}

}  // namespace vpc
