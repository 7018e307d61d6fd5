// lanterna check: every problem of a show file, one line each.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"

namespace {

using lanterna::ExitCode;

struct CheckArguments {
    std::vector<std::string> shows;
};

ExitCode CheckOne(const std::string& path)
{
    const lanterna::Messages messages;
    showwriter::ShowInfo info;
    try {
        info = lanterna::InspectShowArgument(path);
    } catch (const lanterna::CommandError& error) {
        messages.error(error.what());
        return error.code;
    }
    if (auto why = showwriter::WhyNotAShow(info)) {
        messages.error(showwriter::PrintableText(path) + ": not a show file: " + *why);
        return ExitCode::Problems;
    }
    lanterna::ReportShowProblems(messages, info);
    const size_t problems = info.problems.size();
    if (problems == 0) {
        std::cout << showwriter::PrintableText(path) << ": no problems (" << info.slides.size()
                  << (info.slides.size() == 1 ? " slide" : " slides") << ", root name "
                  << showwriter::PrintableText(info.rootName) << ")\n";
        return ExitCode::Ok;
    }
    std::cout << showwriter::PrintableText(path) << ": " << problems << (problems == 1 ? " problem" : " problems")
              << "\n";
    return ExitCode::Problems;
}

int Check(const CheckArguments& arguments)
{
    ExitCode code = ExitCode::Ok;
    for (const auto& show : arguments.shows) code = std::max(code, CheckOne(show));
    return static_cast<int>(code);
}

}  // namespace

void SetUpCheckCommand(CLI::App* command)
{
    auto arguments = std::make_shared<CheckArguments>();
    command->footer(
        "Reads each show file as the player would and names, one line each on stderr, everything\n"
        "that does not fit the show file's format (a bad player image, records cut short, palette\n"
        "values above 63, images that do not decode to exactly 64000 pixels, ...) and a file name\n"
        "the player would not find; stdout gets one summary line per file.  Exit code 0 when no\n"
        "file has a problem; 1 when one has, or is not a show file at all; 2 when one cannot be read.");
    command->add_option("SHOW", arguments->shows, "The show files")->required();
    lanterna::SetCommandBody(command, [arguments] { return Check(*arguments); });
}
