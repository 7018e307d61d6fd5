// Running a show file's player on the virtual PC as DOS would run it; see host_player.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/host_player.h"

#include "driver/startup.h"
#include "hostplayer/show_load.h"

namespace hostplayer {

int RunPlayer(vpc::VirtualPc& machine, const std::array<char, RootNameLength>& slotText)
{
    LoadRootNameSlot(slotText);
    return machine.runProgram([] { PlayerMain(); });
}

}  // namespace hostplayer
