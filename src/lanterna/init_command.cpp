// lanterna init: a commented starter script for a folder's pictures, which
// lanterna build takes as it is.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <CLI/CLI.hpp>

#include "authoring/picture.h"
#include "authoring/picture_glob.h"
#include "authoring/show_script.h"
#include "authoring/starter_script.h"
#include "commands.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showwriter/show_builder.h"

namespace {

namespace fs = std::filesystem;
using lanterna::CommandError;
using lanterna::ExitCode;

struct InitArguments {
    std::string folder = ".";
    std::string output;
    bool force = false;
};

// A path as a shell takes it: quoted when it holds anything else than
// letters, digits and . _ - / + , :
std::string ShellWord(const std::string& text)
{
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("._-/+,:").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int WriteStarterScript(const InitArguments& arguments)
{
    const lanterna::Messages messages;
    std::error_code error;
    if (!fs::is_directory(arguments.folder, error)) {
        throw CommandError(ExitCode::Usage, "'" + arguments.folder + "' is not a folder");
    }
    const fs::path output =
        arguments.output.empty() ? fs::path(arguments.folder) / "show.toml" : fs::path(arguments.output);
    lanterna::CheckOutputReplaceable(output, lanterna::OutputKind::Script, arguments.force);

    std::vector<std::string> pictures;
    try {
        pictures = authoring::FolderPictures(arguments.folder, output.parent_path());
        if (std::string line = authoring::LeftOutFilesLine(authoring::OtherFilesInFolder(arguments.folder));
            !line.empty()) {
            messages.note(line);
        }
    } catch (const fs::filesystem_error& failure) {
        throw CommandError(ExitCode::Usage,
                           "cannot read the folder " + arguments.folder + ": " + failure.code().message());
    }
    // The script never takes the place of one of its pictures.
    for (const std::string& picture : pictures) lanterna::NoteInputFile(output.parent_path() / picture);
    lanterna::CheckOutputReplaceable(output, lanterna::OutputKind::Script, arguments.force);
    if (pictures.empty()) {
        throw CommandError(ExitCode::Usage, "the folder " + arguments.folder + " holds no pictures (" +
                                                std::string(authoring::PictureFormatsText) + " files)");
    }

    authoring::StarterOptions options;
    options.folderText = arguments.folder == "." ? "this folder" : fs::path(arguments.folder).generic_string();
    std::string folderName = fs::weakly_canonical(fs::absolute(arguments.folder), error).filename().string();
    if (auto problem = authoring::MakeRootName(folderName, &options.rootName)) {
        options.rootNameNote =
            "No root name could be made of the folder's name '" + folderName + "': " + *problem + ".";
        messages.warning("no root name could be made of the folder's name: " + *problem +
                         "; the show takes the script's file name unless you add a name line");
    } else if (options.rootName != folderName) {
        options.rootNameNote = "Made of the folder's name, '" + folderName + "'.";
    }
    authoring::StarterScript script = authoring::MakeStarterScript(pictures, options);
    // Those past the 70th in one line; each whose name is not UTF-8 in its own.
    std::vector<std::string> past;
    for (const std::string& left : script.skipped) {
        if (authoring::IsUtf8(left)) {
            past.push_back(left);
        } else {
            messages.warning("the picture '" + left +
                             "' is left out: its name is not UTF-8, which a script cannot hold");
        }
    }
    if (past.size() == 1) {
        messages.warning("the picture '" + past[0] + "' is written as a comment: a show holds at most 70 slides");
    } else if (past.size() > 1) {
        messages.warning(std::to_string(past.size()) +
                         " pictures past the 70th are written as comments: a show holds at most 70 slides: " +
                         authoring::FewNames(past));
    }
    lanterna::WriteOutput({output, lanterna::OutputKind::Script, arguments.force}, messages, script.text);
    size_t slides = pictures.size() - script.skipped.size();
    std::cout << "wrote " << lanterna::TerminalSafe(output.string()) << ": " << slides
              << (slides == 1 ? " slide" : " slides") << ", root name "
              << (options.rootName.empty() ? "from the script's file name" : options.rootName) << "\n"
              << "build it with: lanterna build " << lanterna::TerminalSafe(ShellWord(output.string())) << "\n";
    return 0;
}

}  // namespace

void SetUpInitCommand(CLI::App* command)
{
    auto arguments = std::make_shared<InitArguments>();
    command->footer(
        "Writes a show script for the pictures directly in DIR (PNG, JPEG, GIF, BMP, WebP, TIFF,\n"
        "HEIC and AVIF files; the current folder by default): every show-level key with its\n"
        "default and a comment, then one [[slide]] table per picture, in natural order (img2 before\n"
        "img10).  The root name is made of the folder's name.  'lanterna build' takes the script as\n"
        "it is.  An existing file is replaced only with --force.  Exit code 2: an error.");
    command->add_option("DIR", arguments->folder, "The folder of pictures (default: the current folder)");
    command->add_option("-o,--output", arguments->output, "The script to write (default: DIR/show.toml)");
    command->add_flag("--force", arguments->force, "Replace the script if it exists");
    lanterna::SetCommandBody(command, [arguments] { return WriteStarterScript(*arguments); });
}
