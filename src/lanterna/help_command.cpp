// lanterna help [SUBCOMMAND]: the help of the command or of one subcommand.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "lanterna/command_support.h"

void SetUpHelpCommand(CLI::App* command)
{
    auto subcommand = std::make_shared<std::string>();
    command->add_option("SUBCOMMAND", *subcommand, "The subcommand to explain");
    lanterna::SetCommandBody(command, [command, subcommand] {
        CLI::App& app = *command->get_parent();
        if (subcommand->empty()) {
            // The command's own help, not this subcommand's (which is what
            // app.help() gives while this one runs).
            std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
            return 0;
        }
        if (lanterna::FindSubcommand(*subcommand)) {
            std::cout << app.get_subcommand(*subcommand)->help("lanterna");
            return 0;
        }
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "no subcommand '" + *subcommand + "'; 'lanterna help' lists them");
    });
}
