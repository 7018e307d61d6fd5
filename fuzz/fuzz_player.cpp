// fuzz_player: the whole player on the virtual PC, run on a show file whose
// bytes from offset 25000 on (count byte, records, images) are the input.
//
// The file starts with a real player image of ours (the minimal template
// configured for the root name FUZZ) and zero bytes up to 25000.  It lies in
// a scratch folder made once per process and is rewritten for each input.
// The run is short in virtual time: a key comes early (its time and kind
// picked from a hash of the input), a space at 2 s, and the machine stops a
// run that goes on past 30 s; one run in 8 starts 1 to 3 s before midnight.  Every run must end with one of the
// player's exit codes (0; 203 out of memory; 255 Ctrl-Break) and no file left open, or be stopped by the machine
// (MachineHalt); anything else is a failure. And the player refuses the show ("No slides ...") exactly when it can read
// no record in full, which is when `lanterna info` lists no slide.
//
// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hostplayer/host_player.h"
#include "hostplayer/show_run.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showfile/show_layout.h"
#include "showwriter/player_image.h"

namespace {

std::filesystem::path Folder;
std::filesystem::path ShowFile;
std::vector<uint8_t> Head;  // the player image and the padding: 25000 bytes
std::array<char, 11> SlotText;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

uint32_t Hash(const uint8_t* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_player: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lanterna-fuzz-player-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder");
    Folder = pattern;
    std::atexit(RemoveFolder);
    ShowFile = Folder / "FUZZ.EXE";
    Head = showwriter::ConfigurePlayer(showwriter::MinimalPlayerTemplate(), "FUZZ");
    Head.resize(CatalogueOffset, 0);
    // What the host player would load for this file: the slot of our image.
    {
        std::FILE* out = std::fopen(ShowFile.c_str(), "wb");
        if (out == nullptr) Fail("cannot write " + ShowFile.string());
        std::fwrite(Head.data(), 1, Head.size(), out);
        std::fclose(out);
    }
    SlotText = hostplayer::PrepareShowRun(ShowFile, Folder).slotText;
    if (std::string(SlotText.data(), 4) != "FUZZ") Fail("the player image does not carry the root name FUZZ");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* out = std::fopen(ShowFile.c_str(), "wb");
    if (out == nullptr) Fail("cannot write " + ShowFile.string());
    std::fwrite(Head.data(), 1, Head.size(), out);
    if (size > 0) std::fwrite(data, 1, size, out);
    if (std::fclose(out) != 0) Fail("cannot write " + ShowFile.string());

    uint32_t h = Hash(data, size);
    static const double KeyTimes[] = {0.0, 0.05, 0.4, 1.5};
    static const uint16_t Keys[] = {vpc::KeySpace, vpc::KeyEsc, vpc::KeyF1, vpc::KeyCtrlBreak};
    vpc::MachineConfig config;
    config.currentDirectory = Folder;
    config.maxSeconds = 2;
    config.hardLimitSeconds = 30;
    config.seed = h;
    // Now and then a machine too small for the player's three blocks, and
    // now and then a start just before midnight, so that the tick count
    // wraps during the show.
    config.memoryKiB = (h >> 8) % 16 == 0 ? 256 : 640;
    if ((h >> 12) % 8 == 0) config.startTimeCentis = 8640000u - 100u * (1 + (h >> 16) % 3);
    vpc::VirtualPc machine(config);
    bool refused = false;
    machine.onTextLine = [&refused](const std::string& line) {
        refused = refused || line.rfind("Lanterna aborted.  No slides", 0) == 0;
    };
    machine.scheduleKey(vpc::KeyEvent{static_cast<vpc::Micros>(KeyTimes[h % 4] * 1e6), Keys[(h >> 2) % 4]});

    try {
        int code = hostplayer::RunPlayer(machine, SlotText);
        if (code != 0 && code != 203 && code != 255) Fail("exit code " + std::to_string(code));
        // The records the player reads in full: min(count byte, 70, records
        // the file holds), as the inspector lists them.
        size_t readable = size == 0 ? 0 : std::min<size_t>({data[0], MaxSlides, (size - 1) / SlideRecordSize});
        if (code == 0 && refused != (readable == 0)) {
            Fail(std::string(refused ? "refused" : "played") + " a show of " + std::to_string(readable) +
                 " readable records");
        }
        if (machine.openFiles() != 0) {
            Fail("exit code " + std::to_string(code) + " with " + std::to_string(machine.openFiles()) + " files open");
        }
    } catch (const vpc::MachineHalt&) {
        // The machine stopped a run that would go on for ever: allowed.
    }
    return 0;
}
