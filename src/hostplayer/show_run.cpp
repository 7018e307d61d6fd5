// Preparing a run of a show file on the virtual PC for every command that runs
// one; see show_run.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/show_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "hostplayer/host_player.h"
#include "hostplayer/show_load.h"
#include "showwriter/regular_file.h"

namespace hostplayer {

namespace {

namespace fs = std::filesystem;

void RequireRegularFile(const fs::path& path)
{
    try {
        // Constructing the object is the whole test: it is dropped at once, and its FileReadError
        // becomes the RunSetupError that callers expect.
        showwriter::RegularFile file(path);
    } catch (const showwriter::FileReadError& error) {
        throw RunSetupError(error.what());
    }
}

showwriter::ShowInfo Inspect(const fs::path& path)
{
    try {
        return showwriter::InspectShowFile(path);
    } catch (const std::exception& error) {
        throw RunSetupError(error.what());
    }
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    // With an error code equivalent does not throw; a failed comparison gives false, so the file
    // counts as another one and is inspected for itself.
    std::error_code error;
    return fs::equivalent(a, b, error);
}

}  // namespace

PreparedShow PrepareShowRun(const fs::path& show, const std::optional<fs::path>& dosFolder)
{
    // Comes before Inspect, so that a path that is no regular file is refused before the show
    // reader gets it.
    RequireRegularFile(show);
    PreparedShow prepared;
    prepared.show = show;
    prepared.info = Inspect(show);

    // What the player sees of itself and the name of its show file.
    ShowNames names = ShowNamesFor(prepared.info);
    // The names come from the file given and stay so, even when info is replaced below by that of
    // another file DOS finds.
    prepared.slotText = names.slotText;
    prepared.rootName = names.rootName;
    prepared.dosName = names.dosName;

    if (dosFolder) {
        std::error_code error;
        if (!fs::is_directory(*dosFolder, error)) {
            throw RunSetupError("the DOS folder '" + dosFolder->string() + "' is not a folder");
        }
        prepared.dosFolder = *dosFolder;
        prepared.opens = vpc::FindDosFile(*dosFolder, prepared.dosName);
        // The slide table is the one of the file the player will read.
        if (prepared.opens && !SameFile(*prepared.opens, show)) {
            struct stat info {};
            // stat follows links. Anything but a regular file is not inspected, and info stays
            // that of the file given.
            if (::stat(prepared.opens->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                prepared.info = Inspect(*prepared.opens);
            }
        }
    } else {
        // A bare name such as SHOW.EXE has no parent path, so its folder is the current one.
        prepared.dosFolder = show.has_parent_path() ? show.parent_path() : fs::path(".");
        prepared.mapped = true;
        prepared.opens = show;
    }
    return prepared;
}

double ShowHardLimitSeconds(const showwriter::ShowInfo& info, int cycles)
{
    double held = 0;
    for (const showwriter::SlideInfo& slide : info.slides) {
        // A duration that is NaN, infinite, zero or negative adds nothing, so it cannot spoil the
        // sum.
        if (std::isfinite(slide.durationSeconds) && slide.durationSeconds > 0) {
            held += std::min(slide.durationSeconds, MaxSlideSeconds);
        }
    }
    // Ten slides of 5 s hold 50 s; for one cycle that counts twice, so the limit is 172800 + 100 =
    // 172900 s. A cycles below 1 counts as 1. MaxRunSeconds caps the slides' part before
    // HaltAfterSeconds is added.
    return HaltAfterSeconds + std::min(MaxRunSeconds, held * (std::max(cycles, 1) + 1));
}

vpc::MachineConfig MachineConfigFor(const RunOptions& options, const PreparedShow& show, int cycles)
{
    vpc::MachineConfig config = MachineConfigFor(options);
    // With a positive maxSeconds the limits set by the other MachineConfigFor stand as they are.
    if (options.maxSeconds <= 0) config.hardLimitSeconds = ShowHardLimitSeconds(show.info, cycles);
    config.currentDirectory = show.dosFolder;
    if (show.mapped) config.mappedFile = vpc::MachineConfig::MappedFile{show.dosName, show.show};
    return config;
}

int RunPlayer(vpc::VirtualPc& machine, const PreparedShow& show) { return RunPlayer(machine, show.slotText); }

std::string RefusalAdvice(const PreparedShow& show)
{
    // The order of the cases matters: the texts after the check of show.opens dereference it.
    const std::string name = show.show.string();
    auto has = [&](showwriter::ProblemKind kind) {
        return std::any_of(show.info.problems.begin(), show.info.problems.end(),
                           [&](const showwriter::Problem& problem) { return problem.kind == kind; });
    };
    if (has(showwriter::ProblemKind::UnconfiguredPlayer)) {
        return name + " is the unconfigured player template; make a show with lanterna build";
    }
    if (!show.opens) {
        return "the player looks for " + show.dosName + " in " + show.dosFolder.string() +
               " and DOS finds no such file there; copy the show there under that name, or play it without "
               "--dos-folder";
    }
    if (has(showwriter::ProblemKind::NoSlides) || show.info.slides.empty()) {
        return show.opens->string() + " has no slide the player can show; lanterna check " + show.opens->string() +
               " says why";
    }
    return "the player ended before it showed a slide; lanterna check " + show.opens->string() + " names what is wrong";
}

}  // namespace hostplayer
