// Running a show file's player on the virtual PC, as DOS would run it: the
// program image's RootNameSlot is what the player sees of itself, and the
// virtual PC's current directory is the one DOS would start it in.
#ifndef LANTERNA_HOSTPLAYER_HOST_PLAYER_H
#define LANTERNA_HOSTPLAYER_HOST_PLAYER_H

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtualpc/virtual_pc.h"

namespace hostplayer {

// The slot text the player sees when the show file at path is run: the slot
// of our own player image, or, for an image made elsewhere, the file name
// without its extension, upper-cased, blank padded and cut to 11.
std::array<char, 11> SlotTextForShow(const std::filesystem::path& path);

// Loads the slot text into the player core and runs the player on machine.
// Returns the exit code.  MachineHalt escapes when the machine stops a hung
// program.
int RunPlayer(vpc::VirtualPc& machine, const std::array<char, 11>& slotText);

}  // namespace hostplayer

#endif
