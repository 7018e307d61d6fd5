// lanterna info: the catalogue of a show file, and what is wrong with it.
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

namespace {

struct InfoArguments {
    std::string show;
    bool json = false;
};

int Info(const InfoArguments& arguments)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = showwriter::ReadWholeFile(arguments.show);
    } catch (const std::runtime_error& error) {
        std::cerr << "lanterna info: " << error.what() << "\n";
        return 2;
    }
    showwriter::ShowInfo info = showwriter::InspectShow(bytes, arguments.show);
    if (arguments.json) {
        std::cout << showwriter::ShowInfoJson(info).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    } else {
        std::cout << showwriter::FormatShowInfo(info);
    }
    std::cout.flush();
    for (const auto& problem : info.problems) {
        std::cerr << "lanterna info: " << showwriter::FormatProblem(info, problem) << "\n";
    }
    return info.ok() ? 0 : 1;
}

}  // namespace

void RegisterInfoCommand(CLI::App& app)
{
    auto arguments = std::make_shared<InfoArguments>();
    CLI::App* info = app.add_subcommand("info", "Show the catalogue of a show file");
    info->footer(
        "Prints the root name, the player image's size and one line per slide: number, name, title,\n"
        "image offset and size, raw or RLE, effects in and out, keep-palette, duration and options.\n"
        "Anything wrong with the file goes to stderr, one line per problem.  Exit code 0: a sound\n"
        "show; 1: the file has problems; 2: it cannot be read.");
    info->add_option("SHOW", arguments->show, "The show file")->required();
    info->add_flag("--json", arguments->json, "Print the same as one JSON document (problems included)");
    info->callback([arguments] { throw CLI::RuntimeError(Info(*arguments)); });
}
