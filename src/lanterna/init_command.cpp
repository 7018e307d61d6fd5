// lanterna init: a commented starter script for a folder's pictures, which
// lanterna build takes as it is; or, with --from, an existing show file as
// palette pictures and a script that builds it again.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <CLI/CLI.hpp>

#include "authoring/picture.h"
#include "authoring/picture_glob.h"
#include "authoring/show_import.h"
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

// The fields serve two jobs. Without from, folder is where the pictures are read; with it, folder
// is where they are written. Its default "." looks the same as a typed ".", so whether DIR was
// given has to be asked of the option itself.
struct InitArguments {
    std::string folder = ".";
    std::string output;
    std::string from;  // a show file to start from
    bool force = false;
};

// A path as a shell and lanterna take it: quoted when it holds anything else
// than letters, digits and . _ - / + , : (and after ./ when it begins with -)
std::string ShellWord(const std::string& path)
{
    // A relative path that begins with '-' would be read as an option.
    const std::string text = path.starts_with('-') ? "./" + path : path;
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // bytes above 127 may be as plain char. An empty path is not plain, so that it comes out as ''
    // and not as no word at all.
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("._-/+,:").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (plain) return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's.toml becomes 'it'\''s.toml'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Settles where the script goes, collects the pictures, has the script text made and writes it.
// The checks that can refuse come before the single write, so a refusal leaves an existing script
// as it was.
int WriteStarterScript(const InitArguments& arguments)
{
    const lanterna::Messages messages;
    std::error_code error;
    // The error_code overload returns false on failure instead of throwing, so a missing folder
    // and one that cannot be examined end in the same message.
    if (!fs::is_directory(arguments.folder, error)) {
        throw CommandError(ExitCode::Usage, "'" + arguments.folder + "' is not a folder");
    }
    const fs::path output =
        arguments.output.empty() ? fs::path(arguments.folder) / "show.toml" : fs::path(arguments.output);
    // This first check spares reading the folder when the output is refused anyway. It cannot know
    // about the pictures yet, which is why it is made again below.
    lanterna::CheckOutputReplaceable(output, lanterna::OutputKind::Script, arguments.force);

    std::vector<std::string> pictures;
    try {
        // The picture names are taken relative to the script's folder, not to the current one; the
        // loop below joins them to output.parent_path() again. With -o in another folder than DIR
        // the two differ.
        pictures = authoring::FolderPictures(arguments.folder, output.parent_path());
        if (std::string line = authoring::LeftOutFilesLine(authoring::OtherFilesInFolder(arguments.folder));
            !line.empty()) {
            messages.note(line);
        }
        if (std::string line = authoring::LeftOutUnreadableLine(authoring::UnreadablePictureNames(arguments.folder));
            !line.empty()) {
            messages.warning(line);
        }
    } catch (const fs::filesystem_error& failure) {
        throw CommandError(ExitCode::Usage,
                           "cannot read the folder " + arguments.folder + ": " + failure.code().message());
    }
    // The script never takes the place of one of its pictures.
    for (const std::string& picture : pictures) lanterna::NoteInputFile(output.parent_path() / picture);
    // Not a needless repeat: the pictures have been noted as input files since the first check, so
    // an output path that names one of them can be told now.
    lanterna::CheckOutputReplaceable(output, lanterna::OutputKind::Script, arguments.force);
    if (pictures.empty()) {
        throw CommandError(ExitCode::Usage, "the folder " + arguments.folder + " holds no pictures (" +
                                                std::string(authoring::PictureFormatsText) + " files)");
    }

    authoring::StarterOptions options;
    options.folderText = arguments.folder == "." ? "this folder" : fs::path(arguments.folder).generic_string();
    // Made absolute and resolved first, since the file name of "." is just "."; run in /home/pics,
    // this gives pics. On an error weakly_canonical returns an empty path, and the folder name is
    // then empty too.
    std::string folderName = fs::weakly_canonical(fs::absolute(arguments.folder), error).filename().string();
    // MakeRootName returns the problem, so a value here means failure. There are three outcomes:
    // no name could be made (a note in the script and a warning), a name that differs from the
    // folder's (a note only), or the same name (neither).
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
    // skipped mixes two kinds that need different messages. A name that is UTF-8 can still stand
    // in the script as a comment; one that is not cannot be written there at all and is warned
    // about by itself.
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
    // skipped counts both kinds, so what remains is the number of slide tables: of 73 pictures
    // with 3 skipped, 70 are slides.
    size_t slides = pictures.size() - script.skipped.size();
    // The suggested command is quoted for the shell first and made fit for the terminal second;
    // the other way round, ShellWord would quote the already altered text.
    std::cout << "wrote " << lanterna::TerminalSafe(output.string()) << ": " << slides
              << (slides == 1 ? " slide" : " slides") << ", root name "
              << (options.rootName.empty() ? "from the script's file name" : options.rootName) << "\n"
              << "build it with: lanterna build " << lanterna::TerminalSafe(ShellWord(output.string())) << "\n";
    return 0;
}

// The show named by --from as pictures and a script in DIR (by default the
// show file's name without its extension).
int ImportShowFile(const InitArguments& arguments, bool folderGiven)
{
    const lanterna::Messages messages;
    // -o is refused rather than ignored, because the script's place is fixed beside its pictures.
    if (!arguments.output.empty()) {
        throw CommandError(ExitCode::Usage,
                           "--from writes DIR/show.toml and the pictures beside it; give the "
                           "folder DIR instead of -o");
    }
    const fs::path source = arguments.from;
    // Without DIR the folder is named by the stem alone, so shows/TRIP.EXE is written to TRIP in
    // the current folder, not inside shows. arguments.folder would be "." in that case, which is
    // why folderGiven is passed in.
    const fs::path folder = folderGiven ? fs::path(arguments.folder) : fs::path(source.stem());
    std::vector<uint8_t> bytes;
    try {
        bytes = showwriter::ReadWholeFile(source);
    } catch (const std::exception& failure) {
        throw CommandError(ExitCode::Usage, failure.what());
    }
    authoring::ImportedShow show;
    // The show is taken apart in memory before the target folder is looked at, so a file that
    // cannot be imported leaves nothing on disk.
    try {
        show = authoring::ImportShow(bytes, source.filename().string());
    } catch (const authoring::ImportError& failure) {
        throw CommandError(ExitCode::Usage,
                           "cannot start from " + lanterna::TerminalSafe(source.string()) + ": " + failure.what());
    }

    // A folder that holds anything already is written into only with --force.
    std::error_code error;
    // symlink_status does not follow links: a symbolic link in the folder's place, even one that
    // leads to a folder, exists but is not a directory, and is refused below with or without
    // --force.
    auto status = fs::symlink_status(folder, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            throw CommandError(ExitCode::Usage, "'" + lanterna::TerminalSafe(folder.string()) + "' is not a folder");
        }
        // is_empty returns false when it fails, so a folder that cannot be listed counts as not
        // empty and needs --force.
        if (!arguments.force && !fs::is_empty(folder, error)) {
            throw CommandError(ExitCode::Usage, "the folder " + lanterna::TerminalSafe(folder.string()) +
                                                    " is not empty; use --force to write into it (the script and "
                                                    "the pictures replace files of the same names)");
        }
    }
    const fs::path script = folder / "show.toml";
    // The script and the pictures are all checked before the first is written; checked one by one
    // while writing, a refusal halfway would leave part of the show in the folder.
    lanterna::CheckOutputReplaceable(script, lanterna::OutputKind::Script, arguments.force);
    for (const auto& picture : show.pictures) {
        lanterna::CheckOutputReplaceable(folder / picture.fileName, lanterna::OutputKind::Png, arguments.force);
    }
    for (const auto& picture : show.pictures) {
        lanterna::WriteOutput({folder / picture.fileName, lanterna::OutputKind::Png, arguments.force}, messages,
                              picture.png);
    }
    // Written after the pictures it names, so an exception during the picture writes leaves no new
    // script that points to missing files.
    lanterna::WriteOutput({script, lanterna::OutputKind::Script, arguments.force}, messages, show.script);
    for (const std::string& line : show.notes) messages.note(line);

    size_t slides = show.pictures.size();
    std::cout << "wrote " << lanterna::TerminalSafe(script.string()) << " and " << slides
              << (slides == 1 ? " picture" : " pictures") << " from " << lanterna::TerminalSafe(source.string())
              << (show.ours ? "" : " (a show made elsewhere: its player is not kept)") << "\n"
              << "build it with: lanterna build " << lanterna::TerminalSafe(ShellWord(script.string())) << "\n";
    return 0;
}

}  // namespace

void SetUpInitCommand(CLI::App* command)
{
    // Captured by the body as well, which keeps it alive until parsing has filled it and the
    // command runs.
    auto arguments = std::make_shared<InitArguments>();
    command->footer(
        "Writes a show script for the pictures directly in DIR (PNG, JPEG, GIF, BMP, WebP, TIFF,\n"
        "HEIC and AVIF files; the current folder by default): every show-level key with its\n"
        "default and a comment, then one [[slide]] table per picture, in natural order (img2 before\n"
        "img10).  The root name is made of the folder's name.  'lanterna build' takes the script as\n"
        "it is.  An existing file is replaced only with --force.\n"
        "With --from SHOW.EXE, writes the show's slides into DIR instead (by default a new folder\n"
        "named as the show file, without .EXE): each slide's picture as a 320x200 palette PNG\n"
        "with the slide's own palette, and DIR/show.toml with every slide's settings as the show\n"
        "holds them.  Built unedited, the script gives back the show's slides byte for byte.  A\n"
        "folder that is not empty is written into only with --force.  Exit code 2: an error.");
    // The option is kept for its count(), which tells a typed DIR from the default. The pointer
    // belongs to command, so the body may use it as long as command lives.
    auto* folder =
        command->add_option("DIR", arguments->folder,
                            "The folder of pictures (default: the current folder); with --from, the folder to write");
    command->add_option("-o,--output", arguments->output, "The script to write (default: DIR/show.toml)");
    command->add_option("--from", arguments->from, "Start from this show file: its slides as pictures and a script")
        ->type_name("SHOW.EXE");
    command->add_flag("--force", arguments->force, "Replace the script if it exists");
    lanterna::SetCommandBody(command, [arguments, folder] {
        // --from alone picks the mode. The count is read inside the body because it is still 0
        // while the options are being set up.
        if (!arguments->from.empty()) return ImportShowFile(*arguments, folder->count() > 0);
        return WriteStarterScript(*arguments);
    });
}
