#include "hostplayer/host_player.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "driver/show_name.h"
#include "driver/startup.h"
#include "showwriter/player_image.h"

namespace hostplayer {

std::array<char, 11> SlotTextForShow(const std::filesystem::path& path)
{
    std::vector<uint8_t> head(CatalogueOffset);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    // The slot lies within the PlayerImage, which ends at the catalogue at
    // the latest.
    size_t image = std::min(head.size(), showwriter::PlayerImageLength(head).value_or(head.size()));
    std::span<const uint8_t> player(head.data(), image);
    if (auto slot = showwriter::FindRootNameSlot(player)) {
        std::string slotText = showwriter::SlotText(player, *slot);
        std::array<char, 11> text;
        text.fill(' ');
        std::copy_n(slotText.begin(), std::min(slotText.size(), text.size()), text.begin());
        return text;
    }
    std::string stem = path.stem().string();
    std::array<char, 11> text;
    text.fill(' ');
    for (size_t i = 0; i < stem.size() && i < text.size(); ++i) {
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
    }
    return text;
}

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
