// lanterna play: run a show's player on the virtual PC, in a window or
// headless.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "hostplayer/cycle_stop.h"
#include "hostplayer/host_player.h"
#include "hostplayer/run_options.h"
#include "hostplayer/show_run.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showfile/show_layout.h"
#ifdef LANTERNA_WINDOW_PLAYER
#include "window/window_player.h"
#endif

namespace {

using lanterna::CommandError;
using lanterna::ExitCode;

// maxSecondsGiven and cyclesGiven are not options themselves: the body fills them in from the
// parsed counts just before Play. They are needed because cycles holds 1 both by default and when
// 1 was typed.
struct PlayArguments {
    std::string show;
    bool headless = false;
    std::string tracePath;
    bool force = false;
    hostplayer::RunOptions run;
    bool maxSecondsGiven = false;
    int cycles = 1;
    bool cyclesGiven = false;
    // The window's options (without --headless).
    bool integer = false;
    bool squarePixels = false;
    bool fullscreen = false;
    bool noHold = false;
    std::string windowSize;
};

#ifdef LANTERNA_WINDOW_PLAYER
// "WxH" as two sizes of at least 1.
bool ParseWindowSize(const std::string& text, int* w, int* h)
{
    unsigned width = 0, height = 0;
    char tail = 0;
    // The trailing %c catches leftovers: 960x720 converts two items and passes, 960x720p converts
    // three and 960x only one, so both fail.
    if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &tail) != 2) return false;
    // The upper bound also keeps the casts to int in range. The outputs are set after this test,
    // so a refused size leaves the caller's values alone.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}
#endif

// The order matters: options are checked and the show prepared first, then the trace is opened,
// then the callbacks are attached, and last the player runs. The callbacks refer to locals of this
// function, so the machine must not run outside it.
int Play(const PlayArguments& arguments)
{
    namespace fs = std::filesystem;
    const lanterna::Messages messages;
#ifndef LANTERNA_WINDOW_PLAYER
    if (!arguments.headless) {
        throw CommandError(ExitCode::Usage, "the window player is not available in this build; use --headless");
    }
#endif
    // Tests the flag, not the number, since cycles is 1 even when the option was not given.
    if (arguments.cyclesGiven && !arguments.headless) {
        throw CommandError(ExitCode::Usage, "--cycles needs --headless: in the window the show runs until a key");
    }
    hostplayer::PreparedShow show = hostplayer::PrepareShowRun(arguments.show, arguments.run.dosFolder);
    // A copy, because the limit is adjusted for this run while the parsed arguments stay const.
    // The adjustment must come before MachineConfigFor, which takes its settings from run.
    hostplayer::RunOptions run = arguments.run;
    // In the window the show runs until a key: no space at 600 seconds
    // unless --max-seconds asks for one.
    if (!arguments.headless && !arguments.maxSecondsGiven) run.maxSeconds = 0;
    std::vector<vpc::KeyEvent> keys = hostplayer::ParseKeys(run.keys);
    vpc::MachineConfig config = hostplayer::MachineConfigFor(run, show, arguments.cycles);
    // In the window a show may be watched for as long as anyone likes.
    if (!arguments.headless && run.maxSeconds == 0) config.hardLimitSeconds = 0;

    // The trace never takes the place of the show it follows.
    lanterna::NoteInputFile(show.show);
    // Both notes must come before the trace writer is opened below, so that it can tell when the
    // trace path names one of these files.
    if (show.opens) lanterna::NoteInputFile(*show.opens);
    // The trace goes to a partial file, in blocks, and takes its name when
    // the run is over; a run that fails leaves no trace behind.
    std::optional<lanterna::OutputWriter> trace;
    std::string traceBlock;
    // A threshold rather than a cap: the block is written once it holds at least 65536 bytes, so
    // it may run over by part of the last event. What is left under the threshold waits for
    // finishTrace.
    constexpr size_t TraceBlockBytes = 64 * 1024;
    if (!arguments.tracePath.empty()) {
        // Its folder is made without a word: stdout is the player's.
        trace.emplace(lanterna::OutputFile{arguments.tracePath, lanterna::OutputKind::Trace, arguments.force},
                      lanterna::Messages(lanterna::Verbosity::Quiet),
                      "cannot write the trace to '" + lanterna::TerminalSafe(arguments.tracePath) + "'");
    }
    // Writes the last partial block before the commit; without that, the end of the trace would be
    // lost. It does nothing without --trace, and the reset makes a second call harmless.
    auto finishTrace = [&] {
        if (!trace) return;
        trace->write(traceBlock);
        traceBlock.clear();
        trace->commit();
        trace.reset();
    };

#ifdef LANTERNA_WINDOW_PLAYER
    window::WindowOptions windowOptions;
    if (!arguments.headless) {
        windowOptions.scale.integer = arguments.integer;
        windowOptions.scale.squarePixels = arguments.squarePixels;
        windowOptions.fullscreen = arguments.fullscreen;
        windowOptions.hold = !arguments.noHold;
        windowOptions.title = "Lanterna - " + fs::path(arguments.show).filename().string();
        // A good size goes straight into windowOptions; with no size given, its width and height
        // keep their defaults.
        if (!arguments.windowSize.empty() &&
            !ParseWindowSize(arguments.windowSize, &windowOptions.width, &windowOptions.height)) {
            throw CommandError(ExitCode::Usage,
                               "bad window size '" + arguments.windowSize + "': expected WxH, such as 960x720");
        }
        // Found out before the machine is made, so a missing display is a usage error that points
        // to --headless.
        if (auto missing = window::MissingDisplay()) {
            throw CommandError(ExitCode::Usage, *missing + "; use --headless to play without a window");
        }
    }
#endif

    vpc::VirtualPc machine(config);
    for (const auto& key : keys) machine.scheduleKey(key);
    // Each line goes out when the player writes it, so that nothing is lost
    // when the run is stopped.
    machine.onTextLine = [](const std::string& line) { std::cout << line << std::endl; };
    machine.onWarning = [&messages](const std::string& text) { messages.warning(text); };
    // Played headless with nobody at the keyboard, a looping show ends after
    // its cycles (one unless --cycles says otherwise).
    std::optional<hostplayer::CycleStop> cycleStop;
    // With neither option the stop comes after 1 cycle, and with --cycles 3 after 3, keys or not.
    // With --keys alone there is no cycle stop, since the keys are expected to steer the run.
    if (arguments.headless && (arguments.cyclesGiven || run.keys.empty())) cycleStop.emplace(machine, arguments.cycles);
    bool showStarted = false;
    machine.onEvent = [&](const vpc::Event& event) {
        // Set once the player switches to the show's screen mode and never cleared. After the run,
        // it tells a show that was played from a player that ended without showing a slide.
        if (event.kind == vpc::EventKind::Mode && event.mode == ScreenModeNumber) showStarted = true;
        // cycleStop is empty in the window and for runs steered by keys alone; the events are then
        // used just for showStarted.
        if (cycleStop) cycleStop->see(event);
    };
    if (trace) {
        machine.onTrace = [&](const std::string& event) {
            traceBlock += event;
            traceBlock += '\n';
            // Collecting the events in blocks spares one write per event, and clearing the block
            // after each write keeps memory bounded on long runs.
            if (traceBlock.size() >= TraceBlockBytes) {
                trace->write(traceBlock);
                traceBlock.clear();
            }
        };
    }

    int code = 0;
#ifdef LANTERNA_WINDOW_PLAYER
    if (!arguments.headless) {
        try {
            std::string lost;
            // lost is filled in during the window run and printed as a note afterwards, once the
            // player's own text has been flushed, so the two do not mix.
            code = window::PlayInWindow(machine, show.slotText, windowOptions, &lost);
            std::cout.flush();
            if (!lost.empty()) messages.note(lost);
        } catch (const window::WindowError& failure) {
            throw CommandError(ExitCode::Usage, failure.what());
        }
    } else
#endif
    {
        // In a build with the window player this block is the else branch of the preprocessor
        // section above; without it, the block stands alone and always runs. The braces and the
        // dangling else depend on each other.
        try {
            code = hostplayer::RunPlayer(machine, show);
        } catch (const vpc::MachineHalt&) {
            // The trace of a stopped run is whole: it shows why.
            finishTrace();
            // Thrown on after the trace is saved, so the halt is still reported as a failure and
            // does not pass for the player's own exit code.
            throw;
        }
    }
    std::cout.flush();
    // The player's refusals end with exit code 0 before any slide.
    if (!showStarted && code == 0) messages.note(hostplayer::RefusalAdvice(show));
    finishTrace();
    // The player's own code, passed through unchanged, even when it refused to show anything and
    // the note above was printed.
    return code;
}

}  // namespace

void SetUpPlayCommand(CLI::App* play)
{
    // Held by the body too, since CLI11 stores the values here during parsing, after this function
    // has ended.
    auto arguments = std::make_shared<PlayArguments>();
    play->footer(
        "SHOW may lie in any folder and have any name: DOS's current directory is SHOW's folder, and\n"
        "SHOW is what DOS finds under the name its player opens (its root name plus .exe).  With\n"
        "--dos-folder DIR the player runs as DOS would run it from DIR, as DIR is.  What the player\n"
        "writes on the text screen goes to stdout, one line at a time, and the exit code is the\n"
        "player's; when it refuses to show anything, one line on stderr says why.  Headless and\n"
        "without --keys, a looping show ends after one cycle (--cycles N: after N).  --trace FILE\n"
        "replaces a trace there, another file only with --force, never SHOW itself.  Exit code 2: bad\n"
        "arguments, or no window could be opened; 3: the virtual PC stopped a player that would\n"
        "wait for ever.\n"
        "\n"
        "Without --headless the virtual PC's clock follows wall time and its screen is shown in a\n"
        "window: any key goes to the player (and ends the show), closing the window ends it too,\n"
        "Alt+Enter switches full screen on and off.  When the player has ended, its last screen (the\n"
        "credit lines) stays in the window until a key or a close (--no-hold: the window closes at\n"
        "once); the exit code is still the player's.  --keys times are then seconds from the start,\n"
        "and there is no --max-seconds limit unless one is given.");
    play->add_option("SHOW", arguments->show, "The show file (a DOS executable)")->required();
    play->add_flag("--headless", arguments->headless, "Run without a window, on the virtual clock");
    play->add_option("--trace", arguments->tracePath, "Write the events of the run to FILE as JSON Lines");
    play->add_flag("--force", arguments->force,
                   "Replace a file in the way of the trace even when it is not a trace (one is always replaced)");
    // The range is enforced while parsing, so Play does not have to handle 0 or negative cycles.
    play->add_option("--cycles", arguments->cycles,
                     "With --headless: end a looping show after N whole cycles (default 1 when no --keys are given)")
        ->check(CLI::Range(1, 1000));
    // Also registers --max-seconds, which the body looks up by name; get_option throws for a name
    // that was never added.
    lanterna::AddRunOptions(play, arguments->run, "default 600 with --headless, none in the window");
    play->add_flag("--integer", arguments->integer,
                   "Window: scale by whole pixels only (5x6 per pixel fills 1600x1200 at 4:3)");
    play->add_flag("--square-pixels", arguments->squarePixels,
                   "Window: no 4:3 correction; 320x200 keeps its own proportions");
    play->add_flag("--fullscreen", arguments->fullscreen, "Window: start full screen (Alt+Enter switches)");
    play->add_option("--window-size", arguments->windowSize,
                     "Window: its first size in pixels, WxH (default: a whole multiple of 320x240 that fits)");
    play->add_flag("--no-hold", arguments->noHold,
                   "Window: close it as soon as the player ends (by default its last screen, the credit lines, "
                   "stays until a key)");
    // Must follow the options it names. The conflict holds whichever of the two comes first on the
    // command line, and is reported as a parse error before the body runs.
    for (const char* name : {"--integer", "--square-pixels", "--fullscreen", "--window-size", "--no-hold"}) {
        play->get_option(name)->excludes("--headless");
    }
    lanterna::SetCommandBody(play, [arguments, play] {
        // Read when the body runs, not while setting up: before parsing, both counts are 0 and
        // would make typed limits look like defaults.
        arguments->maxSecondsGiven = play->get_option("--max-seconds")->count() > 0;
        arguments->cyclesGiven = play->get_option("--cycles")->count() > 0;
        return lanterna::RunGuarded([&] { return Play(*arguments); });
    });
}
