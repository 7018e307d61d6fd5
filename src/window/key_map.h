// Keys of the window's keyboard as the BIOS keyboard service (int 16h,
// AH=00h) gives them to a program: scan code << 8 | character, the codes of
// a US keyboard.  Keys the BIOS keeps no code for (Shift, Ctrl, Alt, the
// locks, Pause alone, Print Screen, the Windows keys) give nothing, and so
// does Alt+Enter, which the window keeps for itself.  Ctrl+Break is 0, the
// code the BIOS stores for it.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_WINDOW_KEY_MAP_H
#define LANTERNA_WINDOW_KEY_MAP_H

#include <cstdint>
#include <optional>

namespace window {

// keycode, scancode and modifiers as SDL reports them (SDL_Keysym).
std::optional<uint16_t> BiosKeyFor(int32_t keycode, int scancode, uint16_t modifiers);

// Whether the key is the window's own full-screen toggle, Alt+Enter.
bool IsFullscreenToggle(int32_t keycode, uint16_t modifiers);

}  // namespace window

#endif
