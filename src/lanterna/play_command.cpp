// lanterna play: run a show's player on the virtual PC.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "hostplayer/host_player.h"
#include "hostplayer/run_options.h"

namespace {

struct PlayArguments {
    std::string show;
    bool headless = false;
    std::string tracePath;
    hostplayer::RunOptions run;
};

int Play(const PlayArguments& arguments)
{
    namespace fs = std::filesystem;
    if (!arguments.headless) {
        std::cerr << "lanterna play: the window player is not available in this build; use --headless\n";
        return 2;
    }
    std::error_code error;
    if (!fs::is_regular_file(arguments.show, error)) {
        std::cerr << "lanterna play: cannot run '" << arguments.show << "': no such file\n";
        return 2;
    }
    std::vector<vpc::KeyEvent> keys;
    vpc::MachineConfig config;
    try {
        keys = hostplayer::ParseKeys(arguments.run.keys);
        config = hostplayer::MachineConfigFor(arguments.run);
    } catch (const std::invalid_argument& bad) {
        std::cerr << "lanterna play: " << bad.what() << "\n";
        return 2;
    }

    std::ofstream trace;
    if (!arguments.tracePath.empty()) {
        trace.open(arguments.tracePath, std::ios::trunc);
        if (!trace) {
            std::cerr << "lanterna play: cannot write the trace to '" << arguments.tracePath << "'\n";
            return 2;
        }
    }

    vpc::VirtualPc machine(config);
    for (const auto& key : keys) machine.scheduleKey(key);
    machine.onTextLine = [](const std::string& line) { std::cout << line << '\n'; };
    machine.onWarning = [](const std::string& text) { std::cerr << "lanterna play: warning: " << text << "\n"; };
    if (trace.is_open()) machine.onTrace = [&trace](const std::string& event) { trace << event << '\n'; };

    int code = 0;
    try {
        code = hostplayer::RunPlayer(machine, hostplayer::SlotTextForShow(arguments.show));
    } catch (const vpc::MachineHalt& halt) {
        std::cout.flush();
        std::cerr << "lanterna play: the virtual PC stopped the player: " << halt.what() << "\n";
        return 3;
    }
    std::cout.flush();
    if (trace.is_open()) {
        trace.flush();
        if (!trace) {
            std::cerr << "lanterna play: writing the trace to '" << arguments.tracePath << "' failed\n";
            return 2;
        }
    }
    return code;
}

}  // namespace

void RegisterPlayCommand(CLI::App& app)
{
    auto arguments = std::make_shared<PlayArguments>();
    CLI::App* play = app.add_subcommand("play", "Run a show's player on the virtual PC");
    play->footer(
        "The player runs as DOS would run SHOW from the current directory: it looks for its show\n"
        "file there by its root name.  What it writes on the text screen goes to stdout, one line\n"
        "at a time, and the exit code is the player's.  Exit code 2: bad arguments; 3: the virtual\n"
        "PC stopped a player that would wait for ever.");
    play->add_option("SHOW", arguments->show, "The show file (a DOS executable)")->required();
    play->add_flag("--headless", arguments->headless, "Run without a window, on the virtual clock");
    play->add_option("--trace", arguments->tracePath, "Write the events of the run to FILE as JSON Lines");
    play->add_option("--keys", arguments->run.keys,
                     "Keys to press: comma-separated T or T=KEY, T in virtual seconds from the start, KEY a "
                     "character or esc, enter, space, tab, f1..f10, up, down, left, right, ctrl-break "
                     "(a bare T presses space)");
    play->add_option("--clock", arguments->run.clock, "Time of day at the start, HH:MM:SS[.cc] (default 08:00:00)");
    play->add_option("--memory", arguments->run.memoryKiB, "Conventional memory of the machine in KiB (default 640)")
        ->check(CLI::Range(0u, 1024u));
    play->add_option("--seed", arguments->run.seed, "Seed of the random generator (default: from the time of day)");
    play->add_option("--max-seconds", arguments->run.maxSeconds,
                     "Press space after this many virtual seconds, with a warning (default 600; 0 = never)")
        ->check(CLI::NonNegativeNumber);
    play->add_option("--spin-ns", arguments->run.spinNanos,
                     "Length of one pass of the transitions' delay loop in nanoseconds (default 312, a 33 MHz 386)");
    play->callback([arguments] { throw CLI::RuntimeError(Play(*arguments)); });
}
