// lanterna build: a show file from a show script and its pictures, or from a
// folder of pictures.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

#include "authoring/picture.h"
#include "authoring/picture_glob.h"
#include "authoring/player_template.h"
#include "authoring/show_compiler.h"
#include "authoring/show_script.h"
#include "authoring/starter_script.h"
#include "commands.h"
#include "display/effect_table.h"
#include "hostplayer/show_run.h"
#include "hostplayer/timeline.h"
#include "lanterna/command_support.h"
#include "lanterna/html_export.h"
#include "lanterna/show_files.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"

namespace {

namespace fs = std::filesystem;

// What the command line gave. SetUpBuildCommand binds the options to these fields and Build works
// on a copy. An empty string or an empty optional means that the option was not given, which Build
// needs to know to refuse folder options for a script.
struct BuildArguments {
    std::string script;
    std::string output;
    std::string html;  // also the show's web page (export --html), titled by the script's title
    bool force = false;
    bool strict = false;    // a picture that cannot be used is an error, also of a pattern or a folder
    bool noScript = false;  // a folder's show.toml is not used
    // 0 leaves the number to the default: one per processor, at most 8.
    unsigned threads = 0;
    lanterna::Verbosity verbosity = lanterna::Verbosity::Normal;
    // A folder's show (the defaults its script would give).
    std::optional<double> duration;
    // The effects arrive as effect names, even when given as numbers: the option's validator has
    // replaced the text by then.
    std::string effectIn, effectOut, fit;
    bool keepPalette = false;
};

// The root name of a show without a name key: from text (a file's stem or
// a folder's name), as it is or made one.
std::string RootNameOrRefuse(const std::string& text, const std::string& from, bool make)
{
    std::string name;
    std::optional<std::string> problem;
    // With make the text is turned into a root name, for names the user did not choose as one,
    // such as a folder's. Without it the text is only upper-cased, so "myshow" gives "MYSHOW", and
    // refused when that breaks the rules for root names.
    if (make) {
        problem = authoring::MakeRootName(text, &name);
    } else {
        // The lambda takes an unsigned char because toupper is undefined for a negative char,
        // which a byte of a non-ASCII name can be.
        std::transform(text.begin(), text.end(), std::back_inserter(name),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        problem = authoring::RootNameError(name, text);
    }
    if (problem) {
        // The advice differs with the source: a folder has no script to add a name key to, so only
        // -o is offered there.
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "no root name can be taken from " + from + " '" + text + "': " + *problem +
                                         (make ? "; name the show file with -o NAME.EXE"
                                               : "; add a line such as name = \"MYSHOW\" to the script, or name "
                                                 "the show file with -o MYSHOW.EXE"));
    }
    return name;
}

// The script of a folder's pictures, as lanterna init would write it with
// these defaults, read as a script in that folder.  Its messages name the
// folder, without lines.
authoring::ScriptResult FolderScript(const BuildArguments& arguments, const lanterna::Messages& messages)
{
    const fs::path folder = arguments.script;
    std::vector<std::string> pictures;
    try {
        // All reading of the folder happens inside this try, so that a folder that cannot be
        // listed ends as a usage error with the system's reason.
        pictures = authoring::FolderPictures(folder, folder);
        if (std::string line = authoring::LeftOutFilesLine(authoring::OtherFilesInFolder(folder)); !line.empty()) {
            messages.note(arguments.script + ": " + line);
        }
        if (std::string line = authoring::LeftOutUnreadableLine(authoring::UnreadablePictureNames(folder));
            !line.empty()) {
            messages.warning(arguments.script + ": " + line);
        }
    } catch (const fs::filesystem_error& failure) {
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "cannot read the folder " + arguments.script + ": " + failure.code().message());
    }
    // Checked before a script is made, so the user reads about the folder and not about a script
    // without slides.
    if (pictures.empty()) {
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "the folder " + arguments.script + " holds no pictures (" +
                                         std::string(authoring::PictureFormatsText) + " files)");
    }
    authoring::StarterOptions options;
    std::error_code error;
    // The path is made absolute and resolved first because a folder given as "." has no name of
    // its own to take. The error code keeps a failure from throwing here.
    std::string folderName = fs::weakly_canonical(fs::absolute(folder), error).filename().string();
    options.rootName = arguments.output.empty()
                           ? RootNameOrRefuse(folderName, "the folder's name", true)
                           : RootNameOrRefuse(fs::path(arguments.output).stem().string(), "the output's name", true);
    // Only what was given replaces a default of StarterOptions. The duration is tested as an
    // optional, not for zero, since 0 seconds is a duration the option accepts.
    if (arguments.duration) options.durationSeconds = *arguments.duration;
    if (!arguments.effectIn.empty()) options.effectIn = arguments.effectIn;
    if (!arguments.effectOut.empty()) options.effectOut = arguments.effectOut;
    if (!arguments.fit.empty()) options.fit = arguments.fit;
    options.keepPalette = arguments.keepPalette;
    authoring::StarterScript made = authoring::MakeStarterScript(pictures, options);
    // Those past the 70th in one line; each whose name is not UTF-8 in its own.
    std::vector<std::string> past;
    // The skipped pictures are of two kinds, told apart by their names alone: a name that is not
    // UTF-8 could not be written into the script, and one that is UTF-8 was past the slide limit.
    for (const std::string& left : made.skipped) {
        if (authoring::IsUtf8(left)) {
            past.push_back(left);
        } else {
            messages.warning(arguments.script + ": the picture '" + left +
                             "' is left out (its name is not UTF-8, which a script cannot hold)");
        }
    }
    if (past.size() == 1) {
        messages.warning(arguments.script + ": the picture '" + past[0] +
                         "' is left out (a show holds at most 70 slides)");
    } else if (past.size() > 1) {
        messages.warning(
            arguments.script + ": " + std::to_string(past.size()) +
            " pictures past the 70th are left out (a show holds at most 70 slides): " + authoring::FewNames(past));
    }
    // The text is parsed from memory; the path names a file in the folder, so that the script
    // counts as lying beside its pictures.
    authoring::ScriptResult parsed = authoring::ParseShowScriptText(made.text, folder / ".lanterna-folder.toml");
    // A line number would point into a text the user never wrote or saw, so every message is moved
    // to the folder.
    for (auto& diagnostic : parsed.diagnostics) {
        diagnostic.file = arguments.script;
        diagnostic.line = 0;
    }
    // There may be no script when parsing failed; the diagnostics above then tell why, and Build
    // stops on them.
    if (parsed.script) {
        // So that the pictures' messages name the folder too.
        parsed.script->path = folder;
        for (auto& slide : parsed.script->slides) {
            slide.line = slide.imageLine = 0;
            // Its pictures are found, as a pattern's: one that cannot be used
            // is left out.
            slide.pattern = arguments.script;
        }
    }
    return parsed;
}

// The effect named or numbered (0..EffectCount-1) by an option, as its name.
std::optional<std::string> EffectOption(const std::string& text)
{
    // Text of digits alone is taken as a number and never tried as a name. The length is tested
    // first, so stoi sees at most two digits and cannot overflow: "07" is effect 7, while "007" is
    // refused for its length.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        if (text.size() > 2 || std::stoi(text) >= EffectCount) return std::nullopt;
        return std::string(showwriter::EffectName(static_cast<uint16_t>(std::stoi(text))));
    }
    // Going through the number and back gives the effect table's own spelling, so later steps see
    // one form of each name.
    if (auto number = authoring::EffectNumber(text)) return std::string(showwriter::EffectName(*number));
    return std::nullopt;
}

// "cut, fade, ..., or 0 to 11": every effect's name, then the numbers.
std::string EffectChoices()
{
    std::string choices;
    for (const EffectRow& effect : Effects) choices += std::string(effect.Name) + ", ";
    return choices + "or 0 to " + std::to_string(EffectCount - 1);
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    // When both files exist, equivalent also sees through links. Otherwise, the usual case for a
    // new output, it would report an error, so the resolved paths are compared instead. Nothing
    // throws: failures go into the error code.
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// There is no default case, so a compiler that checks switches can point out a new method here;
// the empty text after the switch serves a value outside the enumeration.
std::string_view MethodText(authoring::PaletteMethod method)
{
    switch (method) {
    case authoring::PaletteMethod::Kept: return "palette and pixels kept";
    case authoring::PaletteMethod::Exact: return "colours kept exactly";
    case authoring::PaletteMethod::Quantized: return "quantized";
    }
    return "";
}

// Settles the source first, then the root name, then the output path that may be derived from it;
// the output is checked before the slow compiling, and nothing is written until the whole show
// exists in memory. The arguments are taken by value because a folder's own script replaces the
// path in them. Returns 0, or the exit code after diagnostics are printed; other refusals are
// thrown as CommandError.
int Build(BuildArguments arguments)
{
    const std::string me = lanterna::Prefix();
    const lanterna::Messages messages(arguments.verbosity);
    const bool quiet = messages.quiet();
    auto say = [&](const std::string& line) { messages.line(line); };
    // Returns the number of errors, which the closing lines report. A quiet run drops warnings
    // only: errors are printed and counted in either case.
    auto printDiagnostics = [&](const std::vector<authoring::Diagnostic>& diagnostics) {
        int errors = 0;
        for (const auto& diagnostic : diagnostics) {
            if (diagnostic.error || !quiet) say(diagnostic.text());
            errors += diagnostic.error ? 1 : 0;
        }
        return errors;
    };

    // With an error code a path that does not exist is simply no folder; it goes on to
    // ParseShowScript, which has to report it.
    std::error_code notThere;
    bool folder = fs::is_directory(arguments.script, notThere);
    // Any one of these counts, a duration of 0 included. They are gathered here because two
    // refusals below depend on them.
    const bool folderOptions = arguments.duration || !arguments.effectIn.empty() || !arguments.effectOut.empty() ||
                               !arguments.fit.empty() || arguments.keepPalette;
    // Tested before a folder's show.toml can turn folder to false; after that, a folder given with
    // the option could not be told from a script.
    if (arguments.noScript && !folder) {
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "--no-script is for a folder of pictures (its show.toml is not used)");
    }
    // A folder with a script of its own is built from the script.
    if (const fs::path own = fs::path(arguments.script) / "show.toml";
        folder && !arguments.noScript && fs::exists(own, notThere)) {
        // Refused rather than ignored: the script's own keys would win, and the options would seem
        // to have no effect.
        if (folderOptions) {
            throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                         "--duration, --effect-in, --effect-out, --fit and --keep-palette are for a "
                                         "folder of pictures, and " +
                                             own.string() +
                                             " sets these in its own keys; build with --no-script to leave it aside");
        }
        messages.note("using the script " + own.string());
        // From here on the build is one of a script: messages name show.toml, and a missing name
        // key is filled from that file's stem, not from the folder's name.
        arguments.script = own.string();
        folder = false;
    }
    // Only a path given as a script gets here with folder options, since a folder with its own
    // script has been refused above.
    if (folderOptions && !folder) {
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "--duration, --effect-in, --effect-out, --fit and --keep-palette are for a folder "
                                     "of pictures; a script sets these in its own keys");
    }
    authoring::ScriptResult parsed =
        folder ? FolderScript(arguments, messages) : authoring::ParseShowScript(arguments.script);
    int errors = printDiagnostics(parsed.diagnostics);
    // A fault in the script is exit code 2 (Usage). Faults in the pictures, found later by
    // CompileShow, are exit code 1 (Problems), so a calling program can tell the two apart.
    if (!parsed.ok()) {
        say(std::string(me) + arguments.script + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            "; nothing written");
        return static_cast<int>(lanterna::ExitCode::Usage);
    }
    authoring::ShowScript& script = *parsed.script;
    // A script without a name key: the output's name, else its own.
    if (script.rootName.empty()) {
        // The name is taken as it is or refused, never altered, because the user chose it as a
        // file name. A folder's show does not come here for its name: FolderScript has set one
        // from the start.
        script.rootName =
            arguments.output.empty()
                ? RootNameOrRefuse(fs::path(arguments.script).stem().string(), "the script's file name", false)
                : RootNameOrRefuse(fs::path(arguments.output).stem().string(), "the output's file name", false);
    }

    // Needs the root name settled above: without -o, MYSHOW is written as MYSHOW.EXE in the
    // current folder.
    fs::path output = arguments.output.empty() ? fs::path(script.rootName + ".EXE") : fs::path(arguments.output);
    lanterna::NoteInputFile(script.path);
    for (const auto& slide : script.slides) lanterna::NoteInputFile(slide.image);
    // Compared with the script and with every slide's picture, and not to be overridden by
    // --force, since writing the show would destroy what it is made from. For a folder's show
    // script.path is the folder itself.
    bool clobbers = SameFile(output, script.path);
    for (const auto& slide : script.slides) clobbers = clobbers || SameFile(output, slide.image);
    if (clobbers) {
        throw lanterna::CommandError(lanterna::ExitCode::Usage,
                                     "the output " + output.string() +
                                         " is one of the show's own input files; choose another");
    }
    // A show file there is replaced; anything else only with --force.
    lanterna::CheckOutputReplaceable(output, lanterna::OutputKind::Show, arguments.force);
    // Without the DOS player the build goes on with the minimal template after a warning; the
    // summary names the player used as well.
    authoring::PlayerTemplate player = authoring::ChoosePlayerTemplate();
    if (!player.dosPlayer) messages.warning(authoring::FallbackTemplateWarning);
    messages.detail(std::string("player: ") + (player.dosPlayer ? "the DOS player, " : "the minimal template, ") +
                    std::to_string(player.bytes.size()) + " bytes");

    authoring::CompileProgress progress;
    // A terminal that cannot move the cursor (TERM=dumb, as in an editor's
    // shell) would show every status as a line of its own: none there.
    const char* term = std::getenv("TERM");
    // TERM may be unset, and then getenv gives null; that counts as a terminal that is not dumb.
    const bool dumb = term && std::string_view(term) == "dumb";
    // Both callbacks hold references to locals of this function, so progress must not be kept
    // beyond it.
    progress.status = [&](const std::string& text) {
        // On a dumb terminal a status becomes a detail message, so it is not redrawn in place.
        if (dumb) {
            messages.detail(text);
        } else {
            messages.status(text);
        }
    };
    progress.slideDone = [&](const authoring::SlideReport& report) {
        // A quiet run still has its warnings and errors printed, by printDiagnostics after the
        // compiling.
        if (quiet) return;
        char line[400];
        // The slide's own quality and error; for a shared palette, the
        // group's quality beside them.
        std::string sharing = report.groupSize > 1
                                  ? "; palette shared by " + std::to_string(report.groupSize) + " slides, quality " +
                                        std::to_string(report.groupQuality) + " for them all"
                                  : "";
        // snprintf cuts the text at the buffer's end, so a very long picture path costs the end of
        // the line and nothing more. The views returned by FitModeName and MethodText are copied
        // into strings because %s needs a terminating zero; those temporaries live until the call
        // is over.
        std::snprintf(line, sizeof line, "%sslide %d/%d %s: %dx%d %s, %s; %s, %d colours, quality %d, %.1f dB%s",
                      me.c_str(), report.number, report.of, report.image.c_str(), report.width, report.height,
                      report.format.c_str(),
                      report.native ? "320x200 as it is" : std::string(authoring::FitModeName(report.fit)).c_str(),
                      std::string(MethodText(report.method)).c_str(), report.colours, report.quality, report.decibels,
                      sharing.c_str());
        say(line);
    };
    authoring::CompiledShow compiled = authoring::CompileShow(script, progress, arguments.threads, arguments.strict);
    // The status goes first, so that the diagnostics do not run into what is left of it on the
    // terminal.
    messages.clearStatus();
    // Printed whether or not the compiling succeeded: a show that is fine can still have warnings,
    // such as pictures left out.
    errors = printDiagnostics(compiled.diagnostics);
    if (!compiled.ok()) {
        // The script is right; what it found (a picture) is wrong.
        say(std::string(me) + arguments.script + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            "; nothing written");
        return static_cast<int>(lanterna::ExitCode::Problems);
    }
    const size_t count = compiled.slides.size();

    std::vector<uint8_t> show;
    try {
        // The whole file is made in memory. If the builder refuses, the error is reported while an
        // existing output is still untouched.
        show = showwriter::BuildShowFile(player.bytes, script.rootName, compiled.slides, compiled.imageOrder);
    } catch (const std::exception& failure) {
        throw lanterna::CommandError(lanterna::ExitCode::Usage, failure.what());
    }
    // The show is written before its web page because ExportHtmlPage is given the path of the
    // written file. When the page then fails, nothing here takes the show file back.
    lanterna::WriteOutput({output, lanterna::OutputKind::Show, arguments.force}, messages, show);
    if (!arguments.html.empty())
        lanterna::ExportHtmlPage(output.string(), arguments.html, script.title, arguments.force, messages);

    // The summary.
    showwriter::ShowInfo info = showwriter::InspectShow(show, output.string());
    lanterna::ReportShowProblems(messages, info, lanterna::ProblemSeverity::Warning);
    // Leaves before the figures are worked out, which also spares a quiet build the run on the
    // virtual PC.
    if (quiet) return 0;
    std::map<std::string, int> storage;
    // The map sorts its keys, so "raw" comes before "run-length" however the slides are ordered,
    // and a kind that no slide uses is not printed.
    for (const auto& slide : info.slides) ++storage[slide.storage == showwriter::Storage::Raw ? "raw" : "run-length"];
    // 101 lies above the scale of 0 to 100, so the first report always replaces it. With qualities
    // 80, 62 and 62 the lowest is 62 and the slide named is the second, since an equal value does
    // not replace an earlier one.
    int lowest = 101, lowestSlide = 0, kept = 0;
    double sum = 0;
    for (const auto& report : compiled.reports) {
        sum += report.quality;
        // Kept and Exact both leave a slide's colours unchanged, so both count for the sentence
        // about colours kept exactly.
        if (report.method != authoring::PaletteMethod::Quantized) ++kept;
        if (report.quality < lowest) lowest = report.quality, lowestSlide = report.number;
    }
    // The output's name passes through TerminalSafe because a file name can hold control
    // characters. A player image whose size the reader could not tell is shown as 0 bytes.
    std::cout << "wrote " << lanterna::TerminalSafe(output.string()) << ": " << count
              << (count == 1 ? " slide, " : " slides, ") << show.size() << " bytes, root name " << script.rootName
              << ", " << (player.dosPlayer ? "DOS player " : "minimal template ") << info.playerImageSize.value_or(0)
              << " bytes\n";
    std::cout << "storage: ";
    bool first = true;
    for (const auto& [kind, number] : storage) {
        std::cout << (first ? "" : ", ") << number << " " << kind;
        first = false;
    }
    std::cout << "\npalettes: " << compiled.groups << " for " << count << " slides";
    if (kept) std::cout << "; " << kept << (kept == 1 ? " slide keeps" : " slides keep") << " its colours exactly";
    char quality[160];
    std::snprintf(quality, sizeof quality, "\nquantization quality: lowest %d (slide %d), mean %.1f (0..100)\n", lowest,
                  lowestSlide, sum / static_cast<double>(count));
    std::cout << quality;
    // The show is already written here, so whatever goes wrong in the run is told as an unknown
    // cycle length and the build still succeeds.
    try {
        hostplayer::RunOptions run;
        // The default of 600 s would stop a longer show: 70 slides of 60 s need 4200 s. With 0 the
        // limit follows the slides instead, here 172800 + 2 * 4200 = 181200 s.
        run.maxSeconds = 0;
        // Runs the file just written, with its folder as DOS's current directory. One cycle is
        // asked for, and the run goes on until slide 1 is shown again, which is what gives the
        // cycle its length.
        hostplayer::Timeline timeline = hostplayer::ComputeTimeline(hostplayer::PrepareShowRun(output), run, 1);
        if (messages.verbose()) std::cerr << hostplayer::FormatTimeline(timeline);
        char line[200];
        // Above zero only when slide 1 came on a second time: shown at 2 s and again at 22 s, the
        // cycle lasts 20.000 s. A show that an X slide ends in its first cycle has no such length,
        // so its end is told instead.
        if (timeline.cycleSeconds > 0) {
            std::snprintf(line, sizeof line, "one cycle lasts %.3f s (on the virtual PC)\n", timeline.cycleSeconds);
        } else if (timeline.endReason == "exit-option") {
            std::snprintf(line, sizeof line, "the show ends itself after slide %d (option X), %.3f s after it starts\n",
                          timeline.endSlide, timeline.endAt);
        } else {
            std::snprintf(line, sizeof line, "cycle length unknown\n");
        }
        std::cout << line;
    } catch (const vpc::MachineHalt& halt) {
        // The one limit left: the player's own work in a cycle.
        std::cout << "cycle length unknown: " << lanterna::TerminalSafe(halt.what())
                  << " (a cycle is followed for twice its slides' durations and two virtual days more)\n";
    } catch (const std::exception& failure) {
        // Covers a file that could not be prepared and a player that did not start the show, both
        // of which arrive as exceptions with a message.
        std::cout << "cycle length unknown: " << lanterna::TerminalSafe(failure.what()) << "\n";
    }
    return 0;
}

}  // namespace

void SetUpBuildCommand(CLI::App* command)
{
    // Shared, because CLI11 writes to these fields when it parses and the body reads them later
    // still, both after this function has returned; the body's lambda keeps the object alive.
    auto arguments = std::make_shared<BuildArguments>();
    command->footer(
        "SCRIPT is a TOML file (see docs/authoring.md): the root name, defaults, and one [[slide]]\n"
        "table per slide with its picture (PNG, JPEG, GIF, BMP, WebP, TIFF, HEIC or AVIF), duration\n"
        "and effects; an image\n"
        "may be a pattern (photos/*.jpg: one slide per picture, in natural order).  Without a name\n"
        "key the root name is the stem of -o, else of SCRIPT, upper-cased.  A folder DIR instead\n"
        "makes a show of its pictures in natural order, as 'lanterna init' would write its script,\n"
        "with --duration, --effect-in, --effect-out, --fit and --keep-palette for every slide; its\n"
        "root name is made of -o's stem, else the folder's name; when DIR holds a show.toml, that\n"
        "script is built instead (--no-script: the pictures alone).  Pictures are fitted to the 4:3\n"
        "screen and reduced to 256 colours; slides joined by keep_palette share one palette, and a\n"
        "warning says when a picture is enlarged more than twice or keeps a quality below 40.\n"
        "A picture of a pattern or a folder that cannot be used is left out with a warning (with\n"
        "--strict it is an error); one a script names is an error.  Nothing is written when the\n"
        "script or a picture has an error.  An existing show file at the output is replaced\n"
        "(atomically); any other file only with --force.  Progress goes to stderr, the summary to\n"
        "stdout.  Exit code 1: a picture that cannot be used (or none is left); 2: any other error.");
    command->add_option("SCRIPT", arguments->script, "The show script (TOML), or a folder of pictures")->required();
    command->add_option("-o,--output", arguments->output, "The show file to write (default: ROOTNAME.EXE)");
    command->add_option("--html", arguments->html,
                        "Also the show's web page (as export --html), titled by the script's title key");
    command->add_option("--duration", arguments->duration, "Folder: seconds each slide stays (default 5)")
        ->check(lanterna::FiniteRange(0, authoring::MaxDurationSeconds));
    // Used with transform, so it may rewrite the text: "0" becomes the name of effect 0. CLI11
    // takes an empty result as accepted and any other as the error message.
    auto effect = CLI::Validator(
        [](std::string& text) {
            // Bad effects are refused while the command line is parsed, before a folder is read.
            auto name = EffectOption(text);
            if (!name) return "unknown effect '" + text + "': effects are " + EffectChoices();
            text = *name;
            return std::string();
        },
        "EFFECT");
    command->add_option("--effect-in", arguments->effectIn, "Folder: how each slide comes in (default fade)")
        ->transform(effect);
    command->add_option("--effect-out", arguments->effectOut, "Folder: how each slide leaves (default fade)")
        ->transform(effect);
    // As a transform, IsMember also replaces the text by the listed spelling, so "Fill" is stored
    // as "fill".
    command->add_option("--fit", arguments->fit, "Folder: letterbox, fill or stretch (default letterbox)")
        ->transform(CLI::IsMember({"letterbox", "fill", "stretch"}, CLI::ignore_case));
    command->add_flag("--keep-palette", arguments->keepPalette,
                      "Folder: every change keeps the palette (all slides share one)");
    command->add_flag("--no-script", arguments->noScript,
                      "Folder: build its pictures even when it holds a show.toml (which is used otherwise)");
    command->add_flag("--strict", arguments->strict,
                      "A picture that cannot be used is an error, also one of a pattern or a folder");
    command->add_flag("--force", arguments->force,
                      "Replace the output even when it is not a show file (a show file there is always replaced)");
    // 0 is allowed in the range and means the same as leaving the option out.
    command
        ->add_option("--threads", arguments->threads, "Pictures loaded at once (default: one per processor, at most 8)")
        ->check(CLI::Range(0u, 64u));
    lanterna::AddVerbosityOptions(command, arguments->verbosity);
    // Build receives a copy, so its change of the script path does not reach the shared arguments.
    lanterna::SetCommandBody(command, [arguments] { return Build(*arguments); });
}
