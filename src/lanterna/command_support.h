// What every subcommand of the lanterna command shares: the exit codes, the
// one error type, messages with the "lanterna SUBCOMMAND: " prefix, the
// options of the commands that run a show, and the validation of numbers.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_COMMAND_SUPPORT_H
#define LANTERNA_LANTERNA_COMMAND_SUPPORT_H

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "hostplayer/run_options.h"

namespace lanterna {

// The exit codes of the lanterna command (the player's own codes pass
// through `play`).
enum class ExitCode : int {
    Ok = 0,
    Problems = 1,    // the work was done, and what it found is wrong (check, info, export)
    Usage = 2,       // bad arguments, or input that cannot be used (a missing file, a script error)
    Halted = 3,      // the virtual PC stopped a player that would have waited for ever
};

// A failure that ends a subcommand: main writes "lanterna SUBCOMMAND: what"
// on stderr and exits with code.
struct CommandError : std::runtime_error {
    CommandError(ExitCode code, const std::string& what) : std::runtime_error(what), code(code) {}
    ExitCode code;
};

// The name of the subcommand that runs ("lanterna" before one runs).
const std::string& CommandName();

// "lanterna SUBCOMMAND: "
std::string Prefix();

// Text for the terminal: control characters (0..31, 127) and bytes above 126
// become \xNN, so that nothing from a show file, a script or a file name can
// drive the terminal.  Text escaped before (a backslash and digits) passes
// unchanged.  Every line the command writes about its inputs goes through it.
std::string TerminalSafe(std::string_view text);

// How much a command says on stderr besides its errors.
enum class Verbosity { Quiet, Normal, Verbose };

// Lines on stderr with the prefix.  Errors are always written; warnings and
// notes unless quiet; details only when verbose.  On a terminal, status()
// keeps one line of progress that is rewritten in place, and every other
// line first clears it.
class Messages {
public:
    explicit Messages(Verbosity verbosity = Verbosity::Normal);
    ~Messages();
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    void error(const std::string& text) const;
    void warning(const std::string& text) const;
    void note(const std::string& text) const;
    void detail(const std::string& text) const;
    // A line as it stands (it carries its own prefix, if any).
    void line(const std::string& text) const;
    // Progress: on a terminal, in place; elsewhere a detail when verbose.
    void status(const std::string& text) const;
    void clearStatus() const;
    bool quiet() const { return verbosity_ == Verbosity::Quiet; }
    bool verbose() const { return verbosity_ == Verbosity::Verbose; }

private:
    Verbosity verbosity_;
    bool terminal_;
    mutable bool statusShown_ = false;
};

// Adds -q/--quiet and -v/--verbose to command.
void AddVerbosityOptions(CLI::App* command, Verbosity& verbosity);

// Makes run the body of command: its result is the command's exit code.
void SetCommandBody(CLI::App* command, std::function<int()> run);

// Checks for numeric options: finite numbers in a range (NaN and infinities
// are refused with the option's name).
CLI::Validator FiniteRange(double low, double high);

// The options of every command that runs a show on the virtual PC: --keys,
// --clock, --memory, --seed, --max-seconds, the speed options (below) and
// --dos-folder, with
// their defaults and help taken from options as it is when this is called.
// maxSecondsHelp says what the command does without --max-seconds.
void AddRunOptions(CLI::App* command, hostplayer::RunOptions& options, const std::string& maxSecondsHelp);

// The processor's pace on the virtual PC: --dosbox-cycles or --cpu-mhz (not
// both: a usage error), and --spin-ns.
void AddSpeedOptions(CLI::App* command, hostplayer::SpeedOptions& speed);

// Runs the body of a command that plays a show: turns vpc::MachineHalt into
// ExitCode::Halted, bad run options (std::invalid_argument from
// hostplayer::ParseKeys and ParseClock) and a show that cannot be prepared
// into ExitCode::Usage.
int RunGuarded(const std::function<int()>& body);

}  // namespace lanterna

#endif
