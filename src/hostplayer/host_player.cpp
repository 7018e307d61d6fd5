#include "hostplayer/host_player.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "driver/show_name.h"
#include "driver/startup.h"

namespace hostplayer {

namespace {

// Length of the PlayerImage from its MZ header, or 0 if it is not one.
size_t PlayerImageLength(const std::vector<uint8_t>& file)
{
    if (file.size() < 28 || file[0] != 'M' || file[1] != 'Z') return 0;
    size_t lastPage = file[2] | file[3] << 8;
    size_t pages = file[4] | file[5] << 8;
    if (pages == 0) return 0;
    return (pages - 1) * 512 + (lastPage == 0 ? 512 : lastPage);
}

}  // namespace

std::optional<std::array<char, 11>> FindRootNameSlot(const std::vector<uint8_t>& file)
{
    size_t limit = std::min<size_t>(file.size(), CatalogueOffset);
    size_t image = PlayerImageLength(file);
    if (image != 0) limit = std::min(limit, image);
    const char* signature = LANTERNA_ROOT_NAME_SIGNATURE;
    size_t total = RootNameSignatureLength + 1 + RootNameLength;
    for (size_t at = 0; at + total <= limit; ++at) {
        if (std::memcmp(&file[at], signature, RootNameSignatureLength) == 0 &&
            file[at + RootNameSignatureLength] == RootNameLength) {
            std::array<char, 11> text;
            std::memcpy(text.data(), &file[at + RootNameSignatureLength + 1], RootNameLength);
            return text;
        }
    }
    return std::nullopt;
}

std::array<char, 11> SlotTextForShow(const std::filesystem::path& path)
{
    std::vector<uint8_t> head(CatalogueOffset);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (auto slot = FindRootNameSlot(head)) return *slot;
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
