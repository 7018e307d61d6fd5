// lanterna info: the catalogue of a show file, and what is wrong with it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

namespace {

using lanterna::CommandError;
using lanterna::ExitCode;

struct InfoArguments {
    std::string show;
    bool json = false;
};

// Prints the catalogue to stdout first and reports the problems afterwards, so a damaged show is
// still described as far as it could be read.
int Info(const InfoArguments& arguments)
{
    const lanterna::Messages messages;
    showwriter::ShowInfo info = lanterna::InspectShowArgument(arguments.show);
    // Thrown before anything is printed, so a script reading stdout gets no partial catalogue or
    // JSON for a file that is no show.
    if (auto why = showwriter::WhyNotAShow(info)) {
        throw CommandError(ExitCode::Problems, showwriter::NameText(arguments.show) + ": not a show file: " + *why);
    }
    if (arguments.json) {
        std::cout << showwriter::ShowInfoJsonText(info);
    } else {
        std::cout << showwriter::FormatShowInfo(info);
    }
    // Pushes the catalogue out ahead of the problem lines, which keeps them in that order when
    // stdout and stderr end in the same place.
    std::cout.flush();
    lanterna::ReportShowProblems(messages, info);
    return static_cast<int>(info.ok() ? ExitCode::Ok : ExitCode::Problems);
}

}  // namespace

void SetUpInfoCommand(CLI::App* info)
{
    // Shared with the body below: parsing writes into these fields after this function has
    // returned, so they cannot be locals on its stack.
    auto arguments = std::make_shared<InfoArguments>();
    info->footer(
        "Prints the root name, the player image's size and one line per slide: number, name, title,\n"
        "image offset and size, raw or run-length, effects in and out, keep-palette, duration and\n"
        "options.  Anything wrong with the file goes to stderr, one line per problem.  Exit code 0:\n"
        "a sound show; 1: the file has problems, or is not a show file; 2: it cannot be read.");
    info->add_option("SHOW", arguments->show, "The show file")->required();
    info->add_flag("--json", arguments->json, "Print the same as one JSON document (problems included)");
    lanterna::SetCommandBody(info, [arguments] { return Info(*arguments); });
}
