// lanterna play: run a show's player on the virtual PC.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "hostplayer/host_player.h"
#include "hostplayer/run_options.h"
#ifdef LANTERNA_WINDOW_PLAYER
#include "window/window_player.h"
#endif

namespace {

struct PlayArguments {
    std::string show;
    bool headless = false;
    std::string tracePath;
    hostplayer::RunOptions run;
    bool maxSecondsGiven = false;
    // The window's options (without --headless).
    bool integer = false;
    bool squarePixels = false;
    bool fullscreen = false;
    std::string windowSize;
};

#ifdef LANTERNA_WINDOW_PLAYER
// "WxH" as two sizes of at least 1.
bool ParseWindowSize(const std::string& text, int* w, int* h)
{
    unsigned width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &tail) != 2) return false;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}
#endif

int Play(const PlayArguments& arguments)
{
    namespace fs = std::filesystem;
#ifndef LANTERNA_WINDOW_PLAYER
    if (!arguments.headless) {
        std::cerr << "lanterna play: the window player is not available in this build; use --headless\n";
        return 2;
    }
#endif
    std::error_code error;
    if (!fs::is_regular_file(arguments.show, error)) {
        std::cerr << "lanterna play: cannot run '" << arguments.show << "': no such file\n";
        return 2;
    }
    std::vector<vpc::KeyEvent> keys;
    vpc::MachineConfig config;
    hostplayer::RunOptions run = arguments.run;
    // In the window the show runs until a key: no space at 600 seconds
    // unless --max-seconds asks for one.
    if (!arguments.headless && !arguments.maxSecondsGiven) run.maxSeconds = 0;
    try {
        keys = hostplayer::ParseKeys(run.keys);
        config = hostplayer::MachineConfigFor(run);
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

#ifdef LANTERNA_WINDOW_PLAYER
    window::WindowOptions windowOptions;
    if (!arguments.headless) {
        windowOptions.scale.integer = arguments.integer;
        windowOptions.scale.squarePixels = arguments.squarePixels;
        windowOptions.fullscreen = arguments.fullscreen;
        windowOptions.title = "Lanterna - " + fs::path(arguments.show).filename().string();
        if (!arguments.windowSize.empty() &&
            !ParseWindowSize(arguments.windowSize, &windowOptions.width, &windowOptions.height)) {
            std::cerr << "lanterna play: bad window size '" << arguments.windowSize << "': expected WxH, such as 960x720\n";
            return 2;
        }
        if (auto missing = window::MissingDisplay()) {
            std::cerr << "lanterna play: " << *missing << "; use --headless to play without a window\n";
            return 2;
        }
    }
#endif

    vpc::VirtualPc machine(config);
    for (const auto& key : keys) machine.scheduleKey(key);
    if (arguments.headless) {
        machine.onTextLine = [](const std::string& line) { std::cout << line << '\n'; };
    } else {
        // In real time each line is shown when it is written.
        machine.onTextLine = [](const std::string& line) { std::cout << line << std::endl; };
    }
    machine.onWarning = [](const std::string& text) { std::cerr << "lanterna play: warning: " << text << "\n"; };
    if (trace.is_open()) machine.onTrace = [&trace](const std::string& event) { trace << event << '\n'; };

    int code = 0;
    try {
#ifdef LANTERNA_WINDOW_PLAYER
        if (!arguments.headless) {
            code = window::PlayInWindow(machine, hostplayer::SlotTextForShow(arguments.show), windowOptions);
        } else
#endif
        {
            code = hostplayer::RunPlayer(machine, hostplayer::SlotTextForShow(arguments.show));
        }
#ifdef LANTERNA_WINDOW_PLAYER
    } catch (const window::WindowError& failure) {
        std::cout.flush();
        std::cerr << "lanterna play: " << failure.what() << "\n";
        return 2;
#endif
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
    CLI::App* play = app.add_subcommand("play", "Run a show's player on the virtual PC, in a window or headless");
    play->footer(
        "The player runs as DOS would run SHOW from the current directory: it looks for its show\n"
        "file there by its root name.  What it writes on the text screen goes to stdout, one line\n"
        "at a time, and the exit code is the player's.  Exit code 2: bad arguments, or no window\n"
        "could be opened; 3: the virtual PC stopped a player that would wait for ever.\n"
        "\n"
        "Without --headless the virtual PC's clock follows wall time and its screen is shown in a\n"
        "window: any key goes to the player (and ends the show), closing the window ends it too,\n"
        "Alt+Enter switches full screen on and off.  --keys times are then seconds from the start,\n"
        "and there is no --max-seconds limit unless one is given.");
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
                     "Press space after this many virtual seconds, with a warning (default 600 with --headless, "
                     "none in the window; 0 = never)")
        ->check(CLI::NonNegativeNumber);
    play->add_option("--spin-ns", arguments->run.spinNanos,
                     "Length of one pass of the transitions' delay loop in nanoseconds (default 312, a 33 MHz 386)");
    play->add_flag("--integer", arguments->integer,
                   "Window: scale by whole pixels only (5x6 per pixel fills 1600x1200 at 4:3)");
    play->add_flag("--square-pixels", arguments->squarePixels,
                   "Window: no 4:3 correction; 320x200 keeps its own proportions");
    play->add_flag("--fullscreen", arguments->fullscreen, "Window: start full screen (Alt+Enter switches)");
    play->add_option("--window-size", arguments->windowSize,
                     "Window: its first size in pixels, WxH (default: a whole multiple of 320x240 that fits)");
    for (const char* name : {"--integer", "--square-pixels", "--fullscreen", "--window-size"}) {
        play->get_option(name)->excludes("--headless");
    }
    play->callback([arguments, play] {
        arguments->maxSecondsGiven = play->get_option("--max-seconds")->count() > 0;
        throw CLI::RuntimeError(Play(*arguments));
    });
}
