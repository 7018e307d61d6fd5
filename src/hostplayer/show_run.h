// Preparing a run of a show file on the virtual PC.  Every command that runs
// a show (play, timeline, the GIF export, the build's summary) prepares it
// here: the file is inspected once, and this decides what the player sees of
// itself, which folder is DOS's current directory and which host file DOS
// gives the player when it opens its show file.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_SHOW_RUN_H
#define LANTERNA_HOSTPLAYER_SHOW_RUN_H

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "hostplayer/run_options.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showfile/show_layout.h"
#include "showwriter/show_reader.h"

namespace hostplayer {

struct PreparedShow {
    std::filesystem::path show;                   // the file given: the program DOS runs
    std::array<char, RootNameLength> slotText{};  // its RootNameSlot, as the player reads it
    std::string rootName;                         // the slot text without trailing blanks
    std::string dosName;                          // the name the player opens: ROOTNAME.exe, cut to 12
    std::filesystem::path dosFolder;              // DOS's current directory
    bool mapped = false;                          // show is found under dosName, whatever it is called
    std::optional<std::filesystem::path> opens;   // the host file the player opens; nothing: none
    showwriter::ShowInfo info;                    // that file (else the file given), inspected
};

// A failure to prepare a run that comes from the arguments: a file or
// folder that is missing or is not what it should be.
struct RunSetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prepares a run of show.  By default DOS's current directory is the show's
// folder and the show itself is what DOS finds under the name the player
// opens.  With dosFolder the player runs as DOS would run it from that
// folder: it looks for its name there and nothing is mapped.  Throws
// RunSetupError when show is not a readable regular file or dosFolder is not
// a folder.
PreparedShow PrepareShowRun(const std::filesystem::path& show,
                            const std::optional<std::filesystem::path>& dosFolder = std::nullopt);

// The machine configuration for options and a prepared show.  Without a
// time limit (options.maxSeconds 0) the machine stops a run as hung only
// after ShowHardLimitSeconds: a show is followed for cycles whole cycles
// however long its slides are held.
vpc::MachineConfig MachineConfigFor(const RunOptions& options, const PreparedShow& show, int cycles = 1);

// The virtual time after which a run of cycles cycles of the show, without
// a time limit, is taken for hung: HaltAfterSeconds (two virtual days, for
// the player's own work: loading, transitions) beyond cycles + 1 times the
// slides' durations (the timeline and the GIF see the next cycle begin),
// each of these counted as at most MaxSlideSeconds, all at most
// MaxRunSeconds.
double ShowHardLimitSeconds(const showwriter::ShowInfo& info, int cycles);

// Runs the prepared show's player on machine (made with MachineConfigFor);
// returns its exit code.
int RunPlayer(vpc::VirtualPc& machine, const PreparedShow& show);

// For a player that ended without showing a slide: what happened and what
// to do, in one sentence.
std::string RefusalAdvice(const PreparedShow& show);

}  // namespace hostplayer

#endif
