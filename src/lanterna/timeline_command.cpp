// lanterna timeline: when each slide of a show comes in, is shown and
// leaves, worked out on the virtual PC.
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "hostplayer/timeline.h"
#include "hostplayer/timeline_json.h"
#include "platform/virtualpc/virtual_pc.h"

namespace {

struct TimelineArguments {
    std::string show;
    int cycles = 1;
    bool json = false;
    hostplayer::RunOptions run;
};

int ShowTimeline(const TimelineArguments& arguments)
{
    try {
        hostplayer::Timeline timeline = hostplayer::ComputeTimeline(arguments.show, arguments.run, arguments.cycles);
        if (arguments.json) {
            std::cout << hostplayer::TimelineJson(timeline).dump(2) << "\n";
        } else {
            std::cout << hostplayer::FormatTimeline(timeline);
        }
        return 0;
    } catch (const vpc::MachineHalt& halt) {
        std::cerr << "lanterna timeline: " << arguments.show << ": the virtual PC stopped the player: " << halt.what()
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << "lanterna timeline: " << arguments.show << ": " << error.what() << "\n";
    }
    return 1;
}

}  // namespace

void RegisterTimelineCommand(CLI::App& app)
{
    auto arguments = std::make_shared<TimelineArguments>();
    arguments->run.maxSeconds = 0;
    CLI::App* command = app.add_subcommand("timeline", "When each slide of a show comes in, is shown and leaves");
    command->footer(
        "Runs the show's player on the virtual PC (from the show's own folder) for the given number\n"
        "of cycles and reports, for each slide, when it starts coming in and with which effect, when\n"
        "it is fully shown, how long it stays, what ends the show and how long one cycle lasts.\n"
        "Times are virtual seconds from the start of the player.");
    command->add_option("SHOW", arguments->show, "The show file")->required()->check(CLI::ExistingFile);
    command->add_option("--cycles", arguments->cycles, "Cycles of the show to follow (default 1)")
        ->check(CLI::Range(1, 1000));
    command->add_flag("--json", arguments->json, "Print the timeline as one JSON document");
    command->add_option("--keys", arguments->run.keys, "Keys to press, as for play --headless");
    command->add_option("--clock", arguments->run.clock, "Time of day at the start, HH:MM:SS[.cc]");
    command->add_option("--seed", arguments->run.seed, "Seed of the random generator");
    command->add_option("--spin-ns", arguments->run.spinNanos,
                        "Length of one pass of the transitions' delay loop in nanoseconds (default 312)");
    command->add_option("--memory", arguments->run.memoryKiB, "Conventional memory of the machine in KiB");
    command->add_option("--max-seconds", arguments->run.maxSeconds,
                        "Press space after this many virtual seconds (default 0 = never)");
    command->callback([arguments] { throw CLI::RuntimeError(ShowTimeline(*arguments)); });
}
