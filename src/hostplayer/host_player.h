// Running a show file's player on the virtual PC, as DOS would run it: the
// program image's RootNameSlot is what the player sees of itself, and the
// virtual PC's current directory is the one DOS would start it in.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_HOST_PLAYER_H
#define LANTERNA_HOSTPLAYER_HOST_PLAYER_H

#include <array>

#include "platform/virtualpc/virtual_pc.h"
#include "showfile/show_layout.h"

namespace hostplayer {

// Loads the slot text into the player core and runs the player on machine.
// Returns the exit code.  MachineHalt escapes when the machine stops a hung
// program.
int RunPlayer(vpc::VirtualPc& machine, const std::array<char, RootNameLength>& slotText);

}  // namespace hostplayer

#endif
