// lanterna build: a show file from a show script and its pictures.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include <CLI/CLI.hpp>

#include "authoring/player_template.h"
#include "authoring/show_compiler.h"
#include "authoring/show_script.h"
#include "commands.h"
#include "hostplayer/timeline.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace {

namespace fs = std::filesystem;

struct BuildArguments {
    std::string script;
    std::string output;
    bool force = false;
    unsigned threads = 0;
};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string_view MethodText(authoring::PaletteMethod method)
{
    switch (method) {
    case authoring::PaletteMethod::Kept: return "palette and pixels kept";
    case authoring::PaletteMethod::Exact: return "colours kept exactly";
    case authoring::PaletteMethod::Quantized: return "quantized";
    }
    return "";
}

int Build(const BuildArguments& arguments)
{
    const char* me = "lanterna build: ";
    const bool terminal = isatty(STDERR_FILENO) != 0;
    bool statusShown = false;
    auto clearStatus = [&] {
        if (statusShown) std::cerr << "\r\033[K";
        statusShown = false;
    };
    auto say = [&](const std::string& line) {
        clearStatus();
        std::cerr << line << "\n";
    };
    auto printDiagnostics = [&](const std::vector<authoring::Diagnostic>& diagnostics) {
        int errors = 0;
        for (const auto& diagnostic : diagnostics) {
            say(diagnostic.text());
            errors += diagnostic.error ? 1 : 0;
        }
        return errors;
    };

    authoring::ScriptResult parsed = authoring::ParseShowScript(arguments.script);
    int errors = printDiagnostics(parsed.diagnostics);
    if (!parsed.ok()) {
        say(std::string(me) + arguments.script + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            "; nothing written");
        return 2;
    }
    const authoring::ShowScript& script = *parsed.script;

    fs::path output = arguments.output.empty() ? fs::path(script.rootName + ".EXE") : fs::path(arguments.output);
    std::error_code error;
    if (fs::exists(output, error) && !arguments.force) {
        say(std::string(me) + output.string() + " exists; use --force to replace it");
        return 2;
    }
    if (fs::is_directory(output, error)) {
        say(std::string(me) + output.string() + " is a folder; name the show file to write");
        return 2;
    }
    bool clobbers = SameFile(output, script.path);
    for (const auto& slide : script.slides) clobbers = clobbers || SameFile(output, slide.image);
    if (clobbers) {
        say(std::string(me) + "the output " + output.string() + " is one of the show's own input files; choose another");
        return 2;
    }
    std::string expected = script.rootName + ".EXE";
    if (Upper(output.filename().string()) != expected) {
        say(std::string(me) + "warning: the show's root name is " + script.rootName + ", so its player looks for " +
            expected + ": rename " + output.filename().string() + " to that before running it");
    }
    authoring::PlayerTemplate player = authoring::ChoosePlayerTemplate();
    if (!player.dosPlayer) say(std::string(me) + "warning: " + authoring::FallbackTemplateWarning);

    const size_t count = script.slides.size();
    authoring::CompileProgress progress;
    if (terminal) {
        progress.status = [&](const std::string& text) {
            std::cerr << "\r\033[K" << me << text << std::flush;
            statusShown = true;
        };
    }
    progress.slideDone = [&](const authoring::SlideReport& report) {
        char line[400];
        std::string sharing = report.groupSize > 1 ? "; palette shared by " + std::to_string(report.groupSize) + " slides" : "";
        std::snprintf(line, sizeof line, "%sslide %d/%zu %s: %dx%d %s, %s; %s, %d colours, quality %d%s", me,
                      report.number, count, report.image.c_str(), report.width, report.height, report.format.c_str(),
                      report.native ? "320x200 as it is" : std::string(authoring::FitModeName(report.fit)).c_str(),
                      std::string(MethodText(report.method)).c_str(), report.colours, report.quality, sharing.c_str());
        say(line);
    };
    authoring::CompiledShow compiled = authoring::CompileShow(script, progress, arguments.threads);
    clearStatus();
    errors = printDiagnostics(compiled.diagnostics);
    if (!compiled.ok()) {
        say(std::string(me) + arguments.script + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            "; nothing written");
        return 2;
    }

    std::vector<uint8_t> show;
    try {
        show = showwriter::BuildShowFile(player.bytes, script.rootName, compiled.slides);
        if (output.has_parent_path()) fs::create_directories(output.parent_path());
        showwriter::WriteFileAtomically(output, show, arguments.force);
    } catch (const showwriter::FileExistsError& exists) {
        say(std::string(me) + exists.what() + "; use --force to replace it");
        return 2;
    } catch (const std::exception& failure) {
        say(std::string(me) + failure.what());
        return 2;
    }

    // The summary.
    showwriter::ShowInfo info = showwriter::InspectShow(show, output.string());
    std::map<std::string, int> storage;
    for (const auto& slide : info.slides) ++storage[slide.storage == showwriter::Storage::Raw ? "raw" : "run-length"];
    int lowest = 101, lowestSlide = 0, kept = 0;
    double sum = 0;
    for (const auto& report : compiled.reports) {
        sum += report.quality;
        if (report.method != authoring::PaletteMethod::Quantized) ++kept;
        if (report.quality < lowest) lowest = report.quality, lowestSlide = report.number;
    }
    std::cout << "wrote " << output.string() << ": " << count << (count == 1 ? " slide, " : " slides, ") << show.size()
              << " bytes, root name " << script.rootName << ", "
              << (player.dosPlayer ? "DOS player " : "minimal template ") << info.playerImageSize.value_or(0)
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
    try {
        hostplayer::RunOptions run;
        run.maxSeconds = 0;
        hostplayer::Timeline timeline = hostplayer::ComputeTimeline(output, run, 1);
        char line[200];
        if (timeline.cycleSeconds > 0) {
            std::snprintf(line, sizeof line, "one cycle lasts %.3f s (on the virtual PC)\n", timeline.cycleSeconds);
        } else if (timeline.endReason == "exit-option") {
            std::snprintf(line, sizeof line, "the show ends itself after slide %d (option X), %.3f s after it starts\n",
                          timeline.endSlide, timeline.endAt);
        } else {
            std::snprintf(line, sizeof line, "cycle length unknown\n");
        }
        std::cout << line;
    } catch (const std::exception& failure) {
        std::cout << "cycle length unknown: " << failure.what() << "\n";
    }
    return 0;
}

}  // namespace

void RegisterBuildCommand(CLI::App& app)
{
    auto arguments = std::make_shared<BuildArguments>();
    CLI::App* command = app.add_subcommand("build", "Build a show file from a show script and its pictures");
    command->footer(
        "SCRIPT is a TOML file (see docs/authoring.md): the root name, defaults, and one [[slide]]\n"
        "table per slide with its picture (PNG, JPEG, GIF or BMP), duration and effects.  Pictures\n"
        "are fitted to the 4:3 screen and reduced to 256 colours; slides joined by keep_palette\n"
        "share one palette.  Nothing is written when the script or a picture has an error.\n"
        "Progress goes to stderr, the summary to stdout.  Exit code 2: an error.");
    command->add_option("SCRIPT", arguments->script, "The show script (TOML)")->required();
    command->add_option("-o,--output", arguments->output, "The show file to write (default: ROOTNAME.EXE)");
    command->add_flag("--force", arguments->force, "Replace the output if it exists");
    command->add_option("--threads", arguments->threads, "Pictures loaded at once (default: one per processor, at most 8)");
    command->callback([arguments] { throw CLI::RuntimeError(Build(*arguments)); });
}
