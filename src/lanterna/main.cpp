// lanterna: writes, inspects and plays Lanterna show files.
//
// Every subcommand ends here: its exit code, or one line on stderr that
// begins "lanterna SUBCOMMAND: " and the code of its kind (see ExitCode).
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
std::string NamedSubcommand(const CLI::App& app, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
            if (command->get_name() == argv[i]) return command->get_name();
        }
    }
    return {};
}

int UsageError(const std::string& command, const std::string& what)
{
    std::cerr << (command.empty() ? "lanterna: " : "lanterna " + command + ": ") << lanterna::TerminalSafe(what) << "\n";
    return static_cast<int>(ExitCode::Usage);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Lanterna: self-running slide shows for MS-DOS PCs with VGA"};
    app.name("lanterna");
    app.set_version_flag("--version", LanternaVersion(), "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Run 'lanterna help SUBCOMMAND' or 'lanterna SUBCOMMAND --help' for the options of one.");
    RegisterBuildCommand(app);
    RegisterInitCommand(app);
    RegisterPlayCommand(app);
    RegisterTimelineCommand(app);
    RegisterInfoCommand(app);
    RegisterCheckCommand(app);
    RegisterExportCommand(app);
    RegisterDemoCommand(app);
    RegisterTemplateCommand(app);
    RegisterHelpCommand(app);

    if (argc < 2) {
        std::cerr << app.help();
        return static_cast<int>(ExitCode::Usage);
    }
    if (argv[1][0] != '-' && NamedSubcommand(app, 2, argv).empty()) {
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
        return UsageError(NamedSubcommand(app, argc, argv), bad.what());
    } catch (const lanterna::CommandError& failure) {
        std::cout.flush();
        std::cerr << lanterna::Prefix() << lanterna::TerminalSafe(failure.what()) << "\n";
        return static_cast<int>(failure.code);
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << lanterna::Prefix() << lanterna::TerminalSafe(failure.what()) << "\n";
        return static_cast<int>(ExitCode::Problems);
    }
    return 0;
}
