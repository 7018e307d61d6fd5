// The subcommands of the lanterna command.  Each adds itself to the app and
// sets its body with SetCommandBody (command_support.h); main turns what a
// body returns or throws into the exit code.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_COMMANDS_H
#define LANTERNA_LANTERNA_COMMANDS_H

#include <CLI/CLI.hpp>

void RegisterInfoCommand(CLI::App& app);
void RegisterDemoCommand(CLI::App& app);
void RegisterPlayCommand(CLI::App& app);
void RegisterTimelineCommand(CLI::App& app);
void RegisterBuildCommand(CLI::App& app);
void RegisterInitCommand(CLI::App& app);
void RegisterExportCommand(CLI::App& app);
void RegisterCheckCommand(CLI::App& app);
void RegisterTemplateCommand(CLI::App& app);
void RegisterHelpCommand(CLI::App& app);

#endif
