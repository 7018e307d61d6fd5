// lanterna: writes, inspects and plays Lanterna show files.
//
// Every subcommand ends here: its exit code, or one line on stderr that
// begins "lanterna SUBCOMMAND: " and the code of its kind (see ExitCode);
// an exception nobody foresaw is ExitCode::Internal.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "lanterna/command_support.h"
#include "lanterna/version.h"

namespace {

using lanterna::ExitCode;

// The subcommand named on the command line, for a usage error that comes
// before its body runs.
std::string NamedSubcommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (lanterna::FindSubcommand(argv[i])) return argv[i];
    }
    return {};
}

int UsageError(const std::string& command, const std::string& what)
{
    std::cerr << (command.empty() ? "lanterna: " : "lanterna " + command + ": ") << lanterna::TerminalSafe(what)
              << "\n";
    return static_cast<int>(ExitCode::Usage);
}

int Run(int argc, char** argv)
{
    CLI::App app{"Lanterna: self-running slide shows for MS-DOS PCs with VGA"};
    app.name("lanterna");
    app.set_version_flag("--version", LanternaVersion(), "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Run 'lanterna help SUBCOMMAND' or 'lanterna SUBCOMMAND --help' for the options of one.");
    for (const lanterna::Subcommand& subcommand : lanterna::Subcommands) {
        subcommand.setUp(app.add_subcommand(subcommand.name, subcommand.summary));
    }

    if (argc < 2) {
        std::cerr << app.help();
        return static_cast<int>(ExitCode::Usage);
    }
    if (argv[1][0] != '-' && NamedSubcommand(2, argv).empty()) {
        return UsageError("", std::string("no subcommand '") + argv[1] + "'; 'lanterna help' lists them");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& finished) {
        return finished.get_exit_code();
    } catch (const CLI::Success& success) {
        // --help and --version.
        return app.exit(success);
    } catch (const CLI::ParseError& bad) {
        return UsageError(NamedSubcommand(argc, argv), bad.what());
    } catch (const lanterna::CommandError& failure) {
        std::cout.flush();
        std::cerr << lanterna::Prefix() << lanterna::TerminalSafe(failure.what()) << "\n";
        return static_cast<int>(failure.code);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        return lanterna::ReportUnforeseenError(failure.what());
    } catch (...) {
        return lanterna::ReportUnforeseenError("an exception that is not a std::exception");
    }
}
