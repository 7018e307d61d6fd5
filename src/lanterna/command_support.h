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

#include <sysexits.h>

#include <CLI/CLI.hpp>

#include "hostplayer/run_options.h"
#include "showwriter/show_reader.h"

namespace lanterna {

// The exit codes of the lanterna command (the player's own codes pass
// through `play`).  The manual page's EXIT STATUS is made of these lines
// (cmake/lanterna-man.cmake): one code a line, "Name = NUMBER,", and its
// text in the comment after it and in the comment lines below it.
enum class ExitCode : int {
    Ok = 0,         // done
    Problems = 1,   // the work was done, and what it found is wrong: the file has problems, is
                    // not a show file, or the show could not be followed (check, info, export,
                    // timeline); a picture of the show cannot be used (build)
    Usage = 2,      // a usage error: an unknown option, a missing argument, a value that is not
                    // a number or out of range, a show file, script or folder given on the command
                    // line that is missing or not of its kind, a script with errors; one line on
                    // stderr beginning "lanterna SUBCOMMAND:"
    Halted = 3,     // the virtual PC stopped a player that would have waited for ever
    Internal = 70,  // an unforeseen error inside lanterna, a fault of the command and not of
                    // its input (EX_SOFTWARE); one line on stderr that says "internal error"
};
static_assert(static_cast<int>(ExitCode::Internal) == EX_SOFTWARE);

// An exception nobody foresaw, by what it says: one line on stderr, "lanterna
// SUBCOMMAND: internal error (...): what"; returns ExitCode::Internal.
int ReportUnforeseenError(const std::string& what);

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
// drive the terminal; but where the user's character set is UTF-8, the UTF-8
// of printable characters stays as it is (showwriter::PrintableUtf8Length:
// not C1 controls, nor the characters that turn or hide text), so that a
// folder named "Été à Paris" reads as it is.  Text escaped before (a
// backslash and digits) passes unchanged.  Every line the command writes
// about its inputs goes through it.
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

// Names every problem of an inspected show file on stderr, one line each,
// as every command that reads a show names them (info, check, export,
// build): "lanterna SUBCOMMAND: FILE: slide N (NAME): what is wrong", the
// name where the slide has one (showwriter::FormatProblem).  As errors, or
// as warnings (build, of the show it has just written).
enum class ProblemSeverity { Error, Warning };
void ReportShowProblems(const Messages& messages, const showwriter::ShowInfo& info,
                        ProblemSeverity severity = ProblemSeverity::Error);

// info without its file-name-mismatch problem: what the export runs (its
// recordings, its page) finds the show under the name its player opens,
// whatever the file is called.
showwriter::ShowInfo WithoutFileNameMismatch(showwriter::ShowInfo info);

// Adds -q/--quiet and -v/--verbose to command.
void AddVerbosityOptions(CLI::App* command, Verbosity& verbosity);

// Makes run the body of command: its result is the command's exit code.
// For the tests, LANTERNA_TEST_FAULT in the environment makes every body
// fail as nothing else can: "other" throws something that is not a
// std::exception, any other value a std::logic_error (ExitCode::Internal
// either way).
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
