// Keys of the window as the BIOS gives them to the player.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include "platform/virtualpc/virtual_pc.h"
#include "window/key_map.h"

namespace {

using window::BiosKeyFor;

// Translates SDL key codes and modifiers to BIOS key codes and compares them with expected values,
// scan code in the high byte and character in the low one. This helper looks up the scancode that
// SDL's layout gives for a key code; tests that need a particular pairing call BiosKeyFor
// directly. An empty optional means that the player gets no key.
std::optional<uint16_t> Key(SDL_Keycode keycode, uint16_t modifiers = KMOD_NONE)
{
    return BiosKeyFor(keycode, SDL_GetScancodeFromKey(keycode), modifiers);
}

TEST(KeyMap, LettersFollowShiftAndCapsLock)
{
    EXPECT_EQ(Key(SDLK_a), 0x1E61);
    EXPECT_EQ(Key(SDLK_a, KMOD_LSHIFT), 0x1E41);
    EXPECT_EQ(Key(SDLK_a, KMOD_CAPS), 0x1E41);
    // Shift and Caps Lock cancel each other out, so the letter is small again.
    EXPECT_EQ(Key(SDLK_a, KMOD_CAPS | KMOD_RSHIFT), 0x1E61);
    EXPECT_EQ(Key(SDLK_z), 0x2C7A);
}

TEST(KeyMap, ShiftedPunctuationOfTheUsKeyboard)
{
    EXPECT_EQ(Key(SDLK_1, KMOD_LSHIFT), 0x0221);          // !
    EXPECT_EQ(Key(SDLK_SEMICOLON, KMOD_LSHIFT), 0x273A);  // :
    EXPECT_EQ(Key(SDLK_SLASH), 0x352F);
    EXPECT_EQ(Key(SDLK_SPACE), 0x3920);
}

TEST(KeyMap, NamedKeysMatchTheCommandLineNames)
{
    // Compared with the name table instead of fixed numbers, so that a key pressed in the window
    // and the same key named in a key list give one code.
    EXPECT_EQ(Key(SDLK_ESCAPE), vpc::KeyCodeFromName("esc"));
    EXPECT_EQ(Key(SDLK_RETURN), vpc::KeyCodeFromName("enter"));
    EXPECT_EQ(Key(SDLK_TAB), vpc::KeyCodeFromName("tab"));
    EXPECT_EQ(Key(SDLK_BACKSPACE), vpc::KeyCodeFromName("backspace"));
    EXPECT_EQ(Key(SDLK_UP), vpc::KeyCodeFromName("up"));
    EXPECT_EQ(Key(SDLK_PAGEDOWN), vpc::KeyCodeFromName("pgdn"));
    EXPECT_EQ(Key(SDLK_F1), vpc::KeyCodeFromName("f1"));
    EXPECT_EQ(Key(SDLK_F10), vpc::KeyCodeFromName("f10"));
}

TEST(KeyMap, ModifiedFunctionAndCursorKeys)
{
    // A modifier changes the scan code itself here: F1 becomes 0x54 with Shift and 0x5E with Ctrl.
    EXPECT_EQ(Key(SDLK_F1, KMOD_LSHIFT), 0x5400);
    EXPECT_EQ(Key(SDLK_F1, KMOD_LCTRL), 0x5E00);
    EXPECT_EQ(Key(SDLK_F10, KMOD_LALT), 0x7100);
    EXPECT_EQ(Key(SDLK_F12), 0x8600);
    EXPECT_EQ(Key(SDLK_LEFT, KMOD_LCTRL), 0x7300);
    EXPECT_EQ(Key(SDLK_TAB, KMOD_LSHIFT), 0x0F00);
}

TEST(KeyMap, CtrlAndAltCombinations)
{
    // Ctrl keeps the low five bits of the letter: 0x63 & 0x1F = 3.
    EXPECT_EQ(Key(SDLK_c, KMOD_LCTRL), 0x2E03);
    EXPECT_EQ(Key(SDLK_x, KMOD_LALT), 0x2D00);
    // Alt numbers the top row from 0x78 for 1, so = as the twelfth key gets 0x78 + 11 = 0x83.
    EXPECT_EQ(Key(SDLK_1, KMOD_LALT), 0x7800);
    EXPECT_EQ(Key(SDLK_EQUALS, KMOD_LALT), 0x8300);
    EXPECT_EQ(Key(SDLK_PERIOD, KMOD_LCTRL), std::nullopt);
}

TEST(KeyMap, CtrlBreakIsCodeZero)
{
    // Zero is a real key code here, so callers must test whether the optional holds a value, not
    // whether it is zero.
    EXPECT_EQ(BiosKeyFor(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL), 0);
    EXPECT_EQ(BiosKeyFor(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE), std::nullopt);
}

TEST(KeyMap, KeypadFollowsNumLock)
{
    EXPECT_EQ(BiosKeyFor(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), 0x4737);
    // The scancode is given directly because looking up SDLK_HOME would find the separate Home
    // key, not keypad 7.
    EXPECT_EQ(BiosKeyFor(SDLK_HOME, SDL_SCANCODE_KP_7, KMOD_NONE), 0x4700);
    EXPECT_EQ(BiosKeyFor(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE), 0x1C0D);
}

TEST(KeyMap, KeysWithoutABiosCodeGiveNothing)
{
    for (SDL_Keycode key : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
                            SDLK_PAUSE, SDLK_PRINTSCREEN, SDLK_LGUI}) {
        EXPECT_EQ(Key(key), std::nullopt) << SDL_GetKeyName(key);
    }
}

TEST(KeyMap, AltEnterBelongsToTheWindow)
{
    EXPECT_TRUE(window::IsFullscreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(window::IsFullscreenToggle(SDLK_RETURN, KMOD_RALT));
    EXPECT_FALSE(window::IsFullscreenToggle(SDLK_RETURN, KMOD_NONE));
    // The player must get nothing for the combination that the window takes as its full-screen
    // toggle.
    EXPECT_EQ(Key(SDLK_RETURN, KMOD_LALT), std::nullopt);
}

}  // namespace
