// lanterna timeline: when each slide of a show comes in, is shown and
// leaves, worked out on the virtual PC.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "hostplayer/show_run.h"
#include "hostplayer/timeline.h"
#include "hostplayer/timeline_json.h"
#include "lanterna/command_support.h"

namespace {

// Prepares a show, follows it for the requested number of cycles and prints the resulting timeline
// as JSON or as text. The set-up function binds the options to a shared argument struct, which the
// command body reads once parsing is done.
struct TimelineArguments {
    std::string show;
    int cycles = 1;
    bool json = false;
    hostplayer::RunOptions run;
};

int ShowTimeline(const TimelineArguments& arguments)
{
    hostplayer::PreparedShow show = hostplayer::PrepareShowRun(arguments.show, arguments.run.dosFolder);
    hostplayer::Timeline timeline;
    // Only a TimelineError from the computation becomes ExitCode::Problems. Failures while
    // preparing the show are outside this try and go on to RunGuarded.
    try {
        timeline = hostplayer::ComputeTimeline(show, arguments.run, arguments.cycles);
    } catch (const hostplayer::TimelineError& failure) {
        throw lanterna::CommandError(lanterna::ExitCode::Problems, failure.what());
    }
    if (arguments.json) {
        // The argument 2 indents each level of the document by two spaces.
        std::cout << hostplayer::TimelineJson(timeline).dump(2) << "\n";
    } else {
        std::cout << hostplayer::FormatTimeline(timeline);
    }
    return 0;
}

}  // namespace

void SetUpTimelineCommand(CLI::App* command)
{
    auto arguments = std::make_shared<TimelineArguments>();
    // Set before parsing, so it holds unless a run option replaces it; the help text given to
    // AddRunOptions describes it as "never".
    arguments->run.maxSeconds = 0;
    command->footer(
        "Runs the show's player on the virtual PC (as play --headless does) for the given number\n"
        "of cycles and reports, for each slide, when it starts coming in and with which effect, when\n"
        "it is fully shown, how long it stays, what ends the show and how long one cycle lasts.\n"
        "Times are virtual seconds from the start of the player.  Exit code 1: the show could not\n"
        "be followed; 2: bad arguments; 3: the virtual PC stopped a player that would wait for ever.");
    command->add_option("SHOW", arguments->show, "The show file")->required();
    // Values outside 1 to 1000 are rejected during parsing, so ShowTimeline does not check the
    // range again.
    command->add_option("--cycles", arguments->cycles, "Cycles of the show to follow (default 1)")
        ->check(CLI::Range(1, 1000));
    command->add_flag("--json", arguments->json, "Print the timeline as one JSON document");
    lanterna::AddRunOptions(command, arguments->run, "default: never");
    // The outer lambda owns a share of the arguments, which keeps them alive after this function
    // returns.
    lanterna::SetCommandBody(command,
                             [arguments] { return lanterna::RunGuarded([&] { return ShowTimeline(*arguments); }); });
}
