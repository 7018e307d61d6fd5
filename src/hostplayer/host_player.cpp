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
