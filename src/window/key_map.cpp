// The window's keys as the BIOS keyboard service gives them to a program (scan
// code << 8 | character); see key_map.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/key_map.h"

#include <SDL_keyboard.h>

#include <cstring>
#include <string>

#include "platform/virtualpc/virtual_pc.h"

namespace window {

namespace {

uint16_t Code(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// A printable character of the US keyboard with its scan code.
std::optional<uint16_t> Printable(char character) { return vpc::KeyCodeFromName(std::string(1, character)); }

char Shifted(char c)
{
    static const char plain[] = "1234567890-=[]\\;',./`";
    static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    const char* at = std::strchr(plain, c);
    return at != nullptr && *at != 0 ? shifted[at - plain] : c;
}

// Function keys F1..F12, by which modifier is held.
std::optional<uint16_t> FunctionKey(int number, bool shift, bool ctrl, bool alt)
{
    if (number <= 10) {
        if (!alt && !ctrl && !shift) return vpc::FunctionKey(number);
        uint8_t base = alt ? 0x68 : ctrl ? 0x5E : 0x54;
        return Code(static_cast<uint8_t>(base + number - 1), 0);
    }
    uint8_t base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return Code(static_cast<uint8_t>(base + number - 11), 0);
}

// The keypad's digits and point with Num Lock on, and its operators.
std::optional<uint16_t> KeypadCharacter(int scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_KP_7: return Code(0x47, '7');
    case SDL_SCANCODE_KP_8: return Code(0x48, '8');
    case SDL_SCANCODE_KP_9: return Code(0x49, '9');
    case SDL_SCANCODE_KP_4: return Code(0x4B, '4');
    case SDL_SCANCODE_KP_5: return Code(0x4C, '5');
    case SDL_SCANCODE_KP_6: return Code(0x4D, '6');
    case SDL_SCANCODE_KP_1: return Code(0x4F, '1');
    case SDL_SCANCODE_KP_2: return Code(0x50, '2');
    case SDL_SCANCODE_KP_3: return Code(0x51, '3');
    case SDL_SCANCODE_KP_0: return Code(0x52, '0');
    case SDL_SCANCODE_KP_PERIOD: return Code(0x53, '.');
    default: return std::nullopt;
    }
}

// The same keys with Num Lock off: the cursor keys of the keypad.
std::optional<uint16_t> KeypadCursor(int scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_KP_7: return Code(0x47, 0);
    case SDL_SCANCODE_KP_8: return Code(0x48, 0);
    case SDL_SCANCODE_KP_9: return Code(0x49, 0);
    case SDL_SCANCODE_KP_4: return Code(0x4B, 0);
    case SDL_SCANCODE_KP_6: return Code(0x4D, 0);
    case SDL_SCANCODE_KP_1: return Code(0x4F, 0);
    case SDL_SCANCODE_KP_2: return Code(0x50, 0);
    case SDL_SCANCODE_KP_3: return Code(0x51, 0);
    case SDL_SCANCODE_KP_0: return Code(0x52, 0);
    case SDL_SCANCODE_KP_PERIOD: return Code(0x53, 0);
    default: return std::nullopt;
    }
}

// Home, End, the arrows and their neighbours, plain and with Ctrl.
std::optional<uint16_t> CursorKey(int32_t keycode, bool ctrl)
{
    switch (keycode) {
    case SDLK_HOME: return ctrl ? Code(0x77, 0) : vpc::KeyHome;
    case SDLK_UP: return vpc::KeyUp;
    case SDLK_PAGEUP: return ctrl ? Code(0x84, 0) : vpc::KeyPageUp;
    case SDLK_LEFT: return ctrl ? Code(0x73, 0) : vpc::KeyLeft;
    case SDLK_RIGHT: return ctrl ? Code(0x74, 0) : vpc::KeyRight;
    case SDLK_END: return ctrl ? Code(0x75, 0) : vpc::KeyEnd;
    case SDLK_DOWN: return vpc::KeyDown;
    case SDLK_PAGEDOWN: return ctrl ? Code(0x76, 0) : vpc::KeyPageDown;
    case SDLK_INSERT: return vpc::KeyInsert;
    case SDLK_DELETE: return vpc::KeyDelete;
    default: return std::nullopt;
    }
}

}  // namespace

bool IsFullscreenToggle(int32_t keycode, uint16_t modifiers)
{
    return (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0;
}

std::optional<uint16_t> BiosKeyFor(int32_t keycode, int scancode, uint16_t modifiers)
{
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool alt = (modifiers & KMOD_ALT) != 0;
    bool caps = (modifiers & KMOD_CAPS) != 0;
    bool numLock = (modifiers & KMOD_NUM) != 0;

    if (IsFullscreenToggle(keycode, modifiers)) return std::nullopt;
    // Ctrl+Pause is Break; some keyboards send Ctrl+Scroll Lock for it.
    if (ctrl && (scancode == SDL_SCANCODE_PAUSE || keycode == SDLK_PAUSE || scancode == SDL_SCANCODE_SCROLLLOCK ||
                 keycode == SDLK_CANCEL)) {
        return vpc::KeyCtrlBreak;
    }

    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
        return FunctionKey(static_cast<int>(keycode - SDLK_F1) + 1, shift, ctrl, alt);
    }
    if (auto key = CursorKey(keycode, ctrl)) return key;

    switch (keycode) {
    case SDLK_ESCAPE: return vpc::KeyEsc;
    case SDLK_BACKSPACE: return ctrl ? Code(0x0E, 0x7F) : vpc::KeyBackspace;
    case SDLK_TAB: return shift ? Code(0x0F, 0) : vpc::KeyTab;
    case SDLK_RETURN: return ctrl ? Code(0x1C, 0x0A) : vpc::KeyEnter;
    case SDLK_KP_ENTER: return ctrl ? Code(0x1C, 0x0A) : vpc::KeyEnter;
    case SDLK_KP_PLUS: return Code(0x4E, '+');
    case SDLK_KP_MINUS: return Code(0x4A, '-');
    case SDLK_KP_MULTIPLY: return Code(0x37, '*');
    case SDLK_KP_DIVIDE: return Code(0x35, '/');
    default: break;
    }
    if (scancode == SDL_SCANCODE_KP_5 && !numLock) return std::nullopt;  // nothing there without Num Lock
    if (auto key = numLock && !shift ? KeypadCharacter(scancode) : KeypadCursor(scancode)) return key;

    if (keycode < 0x20 || keycode > 0x7E) return std::nullopt;  // modifiers, locks and keys the BIOS drops
    auto plain = static_cast<char>(keycode);
    auto base = Printable(plain);
    if (!base) return std::nullopt;
    auto scan = static_cast<uint8_t>(*base >> 8);

    if (alt) {
        // Alt gives the scan code alone; Alt with the top row has codes of
        // its own, 78h for 1 to 83h for =.
        static const char topRow[] = "1234567890-=";
        if (const char* at = std::strchr(topRow, plain); at != nullptr && plain != 0) {
            return Code(static_cast<uint8_t>(0x78 + (at - topRow)), 0);
        }
        return Code(scan, 0);
    }
    if (ctrl) {
        if (plain >= 'a' && plain <= 'z') return Code(scan, static_cast<uint8_t>(plain - 'a' + 1));
        switch (plain) {
        case '[': return Code(scan, 0x1B);
        case '\\': return Code(scan, 0x1C);
        case ']': return Code(scan, 0x1D);
        case '-': return Code(scan, 0x1F);
        case '2': return Code(scan, 0x00);
        case '6': return Code(scan, 0x1E);
        case ' ': return Code(scan, ' ');
        default: return std::nullopt;  // no control code: the BIOS keeps nothing
        }
    }
    char character = plain;
    bool letter = plain >= 'a' && plain <= 'z';
    if (letter ? shift != caps : shift) character = Shifted(plain);
    return Code(scan, static_cast<uint8_t>(character));
}

}  // namespace window
