// What the lanterna command's subcommands share: exit codes, the error type,
// prefixed messages, the options of the commands that run a show; see command_support.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lanterna/command_support.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "hostplayer/show_run.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showwriter/show_report.h"

namespace lanterna {

namespace {

// Returns a reference to a function-local static, so the callback in SetCommandBody can assign to
// it and Prefix sees the new name. Until a subcommand's callback has run, it holds "lanterna".
std::string& RunningCommand()
{
    static std::string name = "lanterna";
    return name;
}

std::string FormatNumber(double value)
{
    // Whole values go through long long because a stream keeps six significant digits: 4294967295
    // would come out as 4.29497e+09. The 1e15 bound keeps the cast within range; NaN fails the
    // first comparison and goes to the stream.
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
    std::ostringstream text;
    text << value;
    return text.str();
}

// A validator from a parser that throws std::invalid_argument.
CLI::Validator CheckedBy(std::function<void(const std::string&)> parse, const std::string& form)
{
    // CLI11 takes an empty string as accepted and any other as the error text. The parser's result
    // is dropped, as it runs only to see whether it throws; an exception other than
    // std::invalid_argument passes through.
    return CLI::Validator(
        [parse = std::move(parse)](std::string& text) -> std::string {
            try {
                parse(text);
            } catch (const std::invalid_argument& bad) {
                return bad.what();
            }
            return {};
        },
        form);
}

}  // namespace

const std::string& CommandName() { return RunningCommand(); }

bool Utf8Terminal()
{
    // The user's character set (LC_ALL, LC_CTYPE, LANG), read without
    // changing the process's own locale.
    static const bool utf8 = [] {
        // An empty locale name makes newlocale read the environment. It gives 0 for a locale the
        // system can't load, and output then falls back to plain ASCII with escapes.
        locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user == static_cast<locale_t>(0)) return false;
        // Compared before freelocale, since the string nl_langinfo_l returns may belong to the
        // locale object.
        const bool is = std::string_view(::nl_langinfo_l(CODESET, user)) == "UTF-8";
        ::freelocale(user);
        return is;
    }();
    return utf8;
}

// Keeps printable ASCII, and on a UTF-8 terminal the printable multibyte characters, and writes
// each other byte as \xHH. A newline becomes \x0A, so one message stays one line, and an escape
// byte can't start a terminal sequence. A backslash in the text is kept as it is.
std::string TerminalSafe(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    const bool utf8 = Utf8Terminal();
    std::string safe;
    safe.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        // Unsigned, because where char is signed a byte above 0x7F would be negative and c >> 4
        // would index before the digits.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            safe += static_cast<char>(c);
        } else if (size_t length = utf8 ? showwriter::PrintableUtf8Length(text, at) : 0) {
            safe.append(text.substr(at, length));
            // The loop's own ++at steps over the last byte of the character.
            at += length - 1;
        } else {
            safe += "\\x";
            // High half first: 0x1B gives "1", then "B".
            safe += digits[c >> 4];
            safe += digits[c & 15];
        }
    }
    return safe;
}

// Gives "lanterna: " before a subcommand runs and, for example, "lanterna check: " once one does.
std::string Prefix()
{
    const std::string& name = CommandName();
    return name == "lanterna" ? "lanterna: " : "lanterna " + name + ": ";
}

Messages::Messages(Verbosity verbosity) : verbosity_(verbosity), terminal_(::isatty(STDERR_FILENO) != 0) {}

// Takes a status line still on the terminal away, so that later output doesn't start behind it.
Messages::~Messages() { clearStatus(); }

void Messages::line(const std::string& text) const
{
    // A status line has no newline, so without this the message would be appended to it.
    clearStatus();
    std::cerr << TerminalSafe(text) << "\n";
}

// Doesn't ask the verbosity, so errors appear even with --quiet.
void Messages::error(const std::string& text) const { line(Prefix() + text); }

void Messages::warning(const std::string& text) const
{
    if (!quiet()) line(Prefix() + "warning: " + text);
}

void Messages::note(const std::string& text) const
{
    if (!quiet()) line(Prefix() + text);
}

void Messages::detail(const std::string& text) const
{
    if (verbose()) line(Prefix() + text);
}

void Messages::status(const std::string& text) const
{
    if (quiet()) return;
    // Off a terminal there is no line to overwrite: the status becomes an ordinary line, written
    // only when verbose, and redirected output stays free of control sequences.
    if (!terminal_) {
        detail(text);
        return;
    }
    // The carriage return and ESC[K erase the previous status, so a shorter text leaves no rest of
    // a longer one. With no newline, the next status lands on the same line.
    std::cerr << "\r\033[K" << Prefix() << TerminalSafe(text) << std::flush;
    statusShown_ = true;
}

void Messages::clearStatus() const
{
    if (statusShown_) std::cerr << "\r\033[K" << std::flush;
    statusShown_ = false;
}

// Takes info by value, so the caller's own problem list keeps its entries.
showwriter::ShowInfo WithoutFileNameMismatch(showwriter::ShowInfo info)
{
    std::erase_if(info.problems, [](const showwriter::Problem& problem) {
        return problem.kind == showwriter::ProblemKind::FileNameMismatch;
    });
    return info;
}

// The severity also decides visibility: as warnings the problems vanish under --quiet, as errors
// they don't.
void ReportShowProblems(const Messages& messages, const showwriter::ShowInfo& info, ProblemSeverity severity)
{
    for (const showwriter::Problem& problem : info.problems) {
        std::string line = showwriter::FormatProblem(info, problem);
        if (severity == ProblemSeverity::Warning) {
            messages.warning(line);
        } else {
            messages.error(line);
        }
    }
}

void AddVerbosityOptions(CLI::App* command, Verbosity& verbosity)
{
    // The callbacks hold a reference to verbosity, which must therefore outlive the parsing of the
    // command line.
    auto* quiet = command->add_flag_callback(
        "-q,--quiet", [&verbosity] { verbosity = Verbosity::Quiet; }, "Write only errors on stderr");
    auto* verbose = command->add_flag_callback(
        "-v,--verbose", [&verbosity] { verbosity = Verbosity::Verbose; }, "Say more about each step on stderr");
    quiet->excludes(verbose);
}

int ReportUnforeseenError(const std::string& what)
{
    // Flushed first, so that output already made comes before the error where both streams go to
    // the same place.
    std::cout.flush();
    std::cerr << Prefix() << "internal error (a fault of lanterna, not of its input): " << TerminalSafe(what) << "\n";
    return static_cast<int>(ExitCode::Internal);
}

void SetCommandBody(CLI::App* command, std::function<int()> run)
{
    command->callback([command, run = std::move(run)] {
        // Set before the body runs, so its messages carry the subcommand's name.
        RunningCommand() = command->get_name();
        if (const char* fault = std::getenv("LANTERNA_TEST_FAULT"); fault && *fault) {
            // An ExitCode isn't a std::exception, so this value reaches handlers that a
            // std::logic_error would not.
            if (std::string_view(fault) == "other") throw ExitCode::Internal;
            throw std::logic_error("a fault made on purpose, LANTERNA_TEST_FAULT=" + std::string(fault));
        }
        // The exit code leaves CLI11's parse as an exception, even when it is 0; the caller of
        // parse has to catch it and take the code from it.
        throw CLI::RuntimeError(run());
    });
}

CLI::Validator FiniteRange(double low, double high)
{
    std::string range = FormatNumber(low) + " to " + FormatNumber(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            size_t used = 0;
            double value = 0;
            try {
                // stod stops at the first character it can't use: "12abc" gives 12 with used at 3,
                // which the length comparison then rejects. Empty text and overflowing values such
                // as "1e999" throw, and are reported as not a number.
                value = std::stod(text, &used);
            } catch (const std::exception&) {
                return "'" + text + "' is not a number";
            }
            if (used != text.size()) return "'" + text + "' is not a number";
            // stod accepts "nan" and "inf"; NaN compares false with both bounds, so only isfinite
            // stops it. Both ends of the range are allowed.
            if (!std::isfinite(value) || value < low || value > high) {
                return "'" + text + "' is out of range: " + range;
            }
            return {};
        },
        "NUMBER in " + range);
}

void AddRunOptions(CLI::App* command, hostplayer::RunOptions& options, const std::string& maxSecondsHelp)
{
    // Copied before any option is parsed, so the help shows the values the caller preset.
    const hostplayer::RunOptions defaults = options;
    command
        ->add_option("--keys", options.keys,
                     "Keys to press: comma-separated T or T=KEY, T in virtual seconds from the start, KEY a "
                     "character or " +
                         vpc::KeyNameList() + " (a bare T presses space)")
        ->check(CheckedBy([](const std::string& text) { hostplayer::ParseKeys(text); }, "LIST"));
    command->add_option("--clock", options.clock, "Time of day at the start, HH:MM:SS[.cc] (default 08:00:00)")
        ->check(CheckedBy([](const std::string& text) { hostplayer::ParseClock(text); }, "HH:MM:SS[.cc]"));
    command
        ->add_option("--memory", options.memoryKiB,
                     "Conventional memory of the machine in KiB (default " + std::to_string(defaults.memoryKiB) + ")")
        ->check(FiniteRange(0, 1024));
    // The upper bound is 2^32 - 1, the largest unsigned 32-bit number, which a double holds
    // exactly.
    command->add_option("--seed", options.seed, "Seed of the random generator (default: from the time of day)")
        ->check(FiniteRange(0, 4294967295.0));
    command
        ->add_option("--max-seconds", options.maxSeconds,
                     "Press space after this many virtual seconds, with a warning (" + maxSecondsHelp + "; 0 = never)")
        ->check(FiniteRange(0, hostplayer::MaxRunSeconds));
    AddSpeedOptions(command, options.speed);
    // ParseDisplay runs twice: the check turns its std::invalid_argument into a usage message, and
    // then the function stores the result for text that passed.
    command
        ->add_option_function<std::string>(
            "--display", [&options](const std::string& text) { options.display = hostplayer::ParseDisplay(text); },
            "The machine's display adapter: vga (default), ega, cga or hercules; the player needs a VGA and says so "
            "on the others")
        ->check(CheckedBy([](const std::string& text) { hostplayer::ParseDisplay(text); }, "ADAPTER"));
    command
        ->add_option("--dos-folder", options.dosFolder,
                     "Run the player as DOS would from DIR, as it is: it looks for its show file (ROOTNAME.EXE) "
                     "there, and SHOW is not mapped under that name")
        ->type_name("DIR");
}

void AddSpeedOptions(CLI::App* command, hostplayer::SpeedOptions& speed)
{
    CLI::Option* cycles =
        command
            ->add_option("--dosbox-cycles", speed.dosboxCycles,
                         "Pace the player's own work as DOSBox 0.74 does at cycles=fixed N (normal core): N "
                         "instructions a millisecond")
            ->type_name("N")
            ->check(FiniteRange(100, 1000000));
    CLI::Option* megahertz = command
                                 ->add_option("--cpu-mhz", speed.cpuMhz,
                                              "Pace the player's own work as a 386 at M MHz does (default " +
                                                  FormatNumber(hostplayer::DefaultCpuMhz) +
                                                  "; about DOSBox cycles=fixed 4000 for "
                                                  "wipes, 5700 for box-in)")
                                 ->type_name("M")
                                 ->check(FiniteRange(1, 1000));
    // Both options set the pace, so giving both is an error. --spin-ns replaces only the delay
    // loop's length and may go with either.
    cycles->excludes(megahertz);
    // The help's 160 ns is the time of one instruction at that pace: 1,000,000 ns in a millisecond
    // divided by 6250.
    command
        ->add_option("--spin-ns", speed.spinNanos,
                     "Length of one pass of the transitions' delay loop in nanoseconds instead of the pace's "
                     "own (394 ns on a 33 MHz 386, 160 ns at --dosbox-cycles 6250)")
        ->type_name("NS")
        ->check(FiniteRange(1, 1000000));
}

// Turns a halted machine and bad run settings into CommandErrors with their own exit codes;
// exceptions of unrelated types pass through unchanged.
int RunGuarded(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const vpc::MachineHalt& halt) {
        std::cout.flush();
        throw CommandError(ExitCode::Halted, std::string("the virtual PC stopped the player: ") + halt.what());
    } catch (const hostplayer::RunSetupError& error) {
        throw CommandError(ExitCode::Usage, error.what());
    } catch (const std::invalid_argument& bad) {
        throw CommandError(ExitCode::Usage, bad.what());
    }
}

}  // namespace lanterna
