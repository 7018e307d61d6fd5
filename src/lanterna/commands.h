// The subcommands of the lanterna command, in one table.  A subcommand is a
// file of its own (NAME_command.cpp, listed in CMakeLists.txt) that defines
// the function of its row, and one row below: main adds the subcommands in
// this order under these names and summaries, `lanterna --help` lists them
// so, and the manual page (cmake/lanterna-man.cmake) takes them from there.
// The bash completion's list (completion/lanterna.bash) is checked against
// it by the tests.
//
// A row: X(name, one-line summary, function).  The function gets the
// subcommand, already added under its name and summary, and gives it its
// options, footer and body (lanterna::SetCommandBody); main turns what the
// body returns or throws into the exit code.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_COMMANDS_H
#define LANTERNA_LANTERNA_COMMANDS_H

#include <string_view>

#include <CLI/CLI.hpp>

// clang-format off
#define LANTERNA_SUBCOMMANDS(X)                                                                                     \
    X("build", "Build a show file from a show script and its pictures", SetUpBuildCommand)                         \
    X("init", "Write a starter script for a folder of pictures, or of a show file (--from)", SetUpInitCommand)     \
    X("play", "Run a show's player on the virtual PC, in a window or headless", SetUpPlayCommand)                  \
    X("timeline", "When each slide of a show comes in, is shown and leaves", SetUpTimelineCommand)                 \
    X("info", "Show the catalogue of a show file", SetUpInfoCommand)                                               \
    X("check", "Name every problem of one or more show files", SetUpCheckCommand)                                  \
    X("export", "Write a show's slides as PNG pictures, the show as a GIF, a video or a web page", SetUpExportCommand) \
    X("demo", "Write the bundled demo show", SetUpDemoCommand)                                                     \
    X("template", "Write the unconfigured player", SetUpTemplateCommand)                                           \
    X("help", "Print the help of lanterna or of one subcommand", SetUpHelpCommand)
// clang-format on

#define LANTERNA_DECLARE_SUBCOMMAND(name, summary, setUp) void setUp(CLI::App* command);
LANTERNA_SUBCOMMANDS(LANTERNA_DECLARE_SUBCOMMAND)
#undef LANTERNA_DECLARE_SUBCOMMAND

namespace lanterna {

struct Subcommand {
    const char* name;
    const char* summary;
    void (*setUp)(CLI::App* command);
};

#define LANTERNA_SUBCOMMAND_ROW(name, summary, setUp) Subcommand{name, summary, setUp},
inline constexpr Subcommand Subcommands[] = {LANTERNA_SUBCOMMANDS(LANTERNA_SUBCOMMAND_ROW)};
#undef LANTERNA_SUBCOMMAND_ROW

// The row of the subcommand called name, or nullptr.
inline const Subcommand* FindSubcommand(std::string_view name)
{
    for (const Subcommand& subcommand : Subcommands) {
        if (subcommand.name == name) return &subcommand;
    }
    return nullptr;
}

}  // namespace lanterna

#endif
