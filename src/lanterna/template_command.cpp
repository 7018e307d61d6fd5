// lanterna template: the unconfigured player, as the show files carry it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include <CLI/CLI.hpp>

#include "authoring/player_template.h"
#include "commands.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showwriter/show_builder.h"

namespace {

// Picks a player template, writes its bytes unchanged to the path given with -o and reports which
// template it was and its size. The set-up function only binds the options to a shared argument
// struct; the writing happens when the command body runs after parsing.
struct TemplateArguments {
    std::string output;
    bool force = false;
};

int WriteTemplate(const TemplateArguments& arguments)
{
    const lanterna::Messages messages;
    authoring::PlayerTemplate player = authoring::ChoosePlayerTemplate();
    if (!player.dosPlayer) messages.warning(authoring::FallbackTemplateWarning);
    // Template files are not recognised by content, so any existing regular file is refused here
    // unless --force is given.
    lanterna::CheckOutputReplaceable(arguments.output, lanterna::OutputKind::Template, arguments.force);
    lanterna::WriteOutput({arguments.output, lanterna::OutputKind::Template, arguments.force}, messages, player.bytes);
    std::cout << "wrote " << lanterna::TerminalSafe(arguments.output) << ": "
              << (player.dosPlayer ? "the DOS player" : "the minimal template") << ", " << player.bytes.size()
              << " bytes, unconfigured\n";
    return 0;
}

}  // namespace

void SetUpTemplateCommand(CLI::App* command)
{
    // The options write into this struct during parsing, after this function has returned; the
    // lambda's shared pointer keeps it alive.
    auto arguments = std::make_shared<TemplateArguments>();
    command->footer(
        "Writes the player program that lanterna build puts in front of every show, with its root\n"
        "name slot still unconfigured (\"ZZZ...\").");
    command->add_option("-o,--output", arguments->output, "The file to write")->required();
    command->add_flag("--force", arguments->force, "Replace the file if it exists");
    lanterna::SetCommandBody(command, [arguments] { return WriteTemplate(*arguments); });
}
