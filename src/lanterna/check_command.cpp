// lanterna check: every problem of a show file, one line each.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"

namespace {

struct CheckArguments {
    std::vector<std::string> shows;
};

int CheckOne(const std::string& path)
{
    showwriter::ShowInfo info;
    try {
        info = showwriter::InspectShowFile(path);
    } catch (const std::exception& error) {
        std::cerr << "lanterna check: " << path << ": " << error.what() << "\n";
        return 1;
    }
    int problems = 0;
    for (const auto& problem : info.problems) {
        std::cout << showwriter::FormatProblem(info, problem) << "\n";
        ++problems;
    }
    if (problems == 0) {
        std::cout << path << ": no problems (" << info.slides.size() << (info.slides.size() == 1 ? " slide" : " slides")
                  << ", root name " << info.rootName << ")\n";
        return 0;
    }
    std::cout << path << ": " << problems << (problems == 1 ? " problem" : " problems") << "\n";
    return 1;
}

int Check(const CheckArguments& arguments)
{
    int code = 0;
    for (const auto& show : arguments.shows) code = std::max(code, CheckOne(show));
    return code;
}

}  // namespace

void RegisterCheckCommand(CLI::App& app)
{
    auto arguments = std::make_shared<CheckArguments>();
    CLI::App* command = app.add_subcommand("check", "Name every problem of a show file");
    command->footer(
        "Reads each show file as the player would and names everything that does not fit the show\n"
        "file's format (a bad player image, records cut short, palette values above 63, images that\n"
        "do not decode to exactly 64000 pixels, ...) and a file name the player would not find.\n"
        "Exit code 0 when there is no problem, 1 otherwise.");
    command->add_option("SHOW", arguments->shows, "The show files")->required();
    command->callback([arguments] { throw CLI::RuntimeError(Check(*arguments)); });
}
