// Running a show file's player on the virtual PC as DOS would run it; see host_player.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/host_player.h"

#include <cstring>

#include "driver/show_name.h"
#include "driver/startup.h"

namespace hostplayer {

int RunPlayer(vpc::VirtualPc& machine, const std::array<char, 11>& slotText)
{
    // What the DOS loader does: the program's image, with its slot, is in
    // memory when it starts.
    std::memcpy(RootNameSlot.Signature, LANTERNA_ROOT_NAME_SIGNATURE, RootNameSignatureLength);
    RootNameSlot.Length = RootNameLength;
    std::memcpy(RootNameSlot.Text, slotText.data(), RootNameLength);
    return machine.runProgram([] { PlayerMain(); });
}

}  // namespace hostplayer
