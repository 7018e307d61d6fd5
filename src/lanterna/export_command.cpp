// lanterna export: a show's slides as PNG pictures, or one cycle of the show
// as an animated GIF.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "authoring/png_file.h"
#include "authoring/show_export.h"
#include "commands.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace {

namespace fs = std::filesystem;

struct ExportArguments {
    std::string show;
    std::string folder;
    std::string gif;
    int scale = 0;
    uint32_t seed = 1;
    bool force = false;
};

int ExportPictures(const ExportArguments& arguments, const std::vector<uint8_t>& file)
{
    authoring::ShowFrames frames = authoring::ReadSlideFrames(file, arguments.show);
    for (const auto& problem : frames.problems) std::cerr << "lanterna export: " << problem << "\n";
    std::error_code error;
    fs::create_directories(arguments.folder, error);
    if (!fs::is_directory(arguments.folder)) {
        std::cerr << "lanterna export: cannot make the folder " << arguments.folder << "\n";
        return 2;
    }
    struct Planned {
        fs::path path;
        int width, height;
        std::vector<uint8_t> pixels;
        const authoring::SlideFrame* slide;
    };
    std::vector<Planned> planned;
    for (const auto& slide : frames.slides) {
        planned.push_back({fs::path(arguments.folder) / authoring::SlideFileName(slide), FrameWidth, FrameHeight,
                           slide.pixels, &slide});
        if (arguments.scale > 0) {
            authoring::ScaledFrame scaled = authoring::ScaleFrame(slide.pixels, arguments.scale);
            planned.push_back({fs::path(arguments.folder) / authoring::SlideFileName(slide, arguments.scale),
                               scaled.width, scaled.height, std::move(scaled.pixels), &slide});
        }
    }
    if (!arguments.force) {
        for (const auto& picture : planned) {
            if (fs::exists(picture.path, error)) {
                std::cerr << "lanterna export: " << picture.path.string() << " exists; use --force to replace it\n";
                return 2;
            }
        }
    }
    for (const auto& picture : planned) {
        authoring::GifPalette palette = authoring::WidenPalette(picture.slide->palette);
        try {
            std::vector<uint8_t> png = authoring::EncodeIndexedPng(picture.width, picture.height, picture.pixels, palette);
            showwriter::WriteFileAtomically(picture.path, png, true);
        } catch (const std::exception& failure) {
            std::cerr << "lanterna export: " << picture.path.string() << ": " << failure.what() << "\n";
            return 2;
        }
        std::cout << "wrote " << picture.path.string() << " (" << picture.width << "x" << picture.height << ")\n";
    }
    if (frames.slides.empty()) {
        std::cerr << "lanterna export: " << arguments.show << ": no slide could be read\n";
        return 1;
    }
    return frames.problems.empty() ? 0 : 1;
}

int ExportGif(const ExportArguments& arguments)
{
    if (fs::exists(arguments.gif) && !arguments.force) {
        std::cerr << "lanterna export: " << arguments.gif << " exists; use --force to replace it\n";
        return 2;
    }
    authoring::GifOptions options;
    options.scale = arguments.scale;
    options.seed = arguments.seed;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (terminal) {
        options.status = [](const std::string& text) { std::cerr << "\r\033[Klanterna export: " << text << std::flush; };
    }
    try {
        authoring::GifRecording recording = authoring::RecordShowGif(arguments.show, options);
        if (terminal) std::cerr << "\r\033[K";
        showwriter::WriteFileAtomically(arguments.gif, recording.bytes, arguments.force);
        char line[300];
        std::snprintf(line, sizeof line, "wrote %s: %d frames, %.2f s%s, %zu bytes\n", arguments.gif.c_str(),
                      recording.frames, recording.seconds,
                      recording.wholeCycle ? " (one cycle)" : " (until the show ends itself)", recording.bytes.size());
        std::cout << line;
    } catch (const std::exception& failure) {
        if (terminal) std::cerr << "\r\033[K";
        std::cerr << "lanterna export: " << arguments.show << ": " << failure.what() << "\n";
        return 2;
    }
    return 0;
}

int Export(const ExportArguments& arguments)
{
    if (arguments.folder.empty() && arguments.gif.empty()) {
        std::cerr << "lanterna export: say where to: -o DIR for PNG pictures, --gif FILE for an animation\n";
        return 2;
    }
    std::vector<uint8_t> file;
    try {
        file = showwriter::ReadWholeFile(arguments.show);
    } catch (const std::exception& failure) {
        std::cerr << "lanterna export: " << failure.what() << "\n";
        return 2;
    }
    int code = 0;
    if (!arguments.folder.empty()) code = ExportPictures(arguments, file);
    if (code != 2 && !arguments.gif.empty()) code = std::max(code, ExportGif(arguments));
    return code;
}

}  // namespace

void RegisterExportCommand(CLI::App& app)
{
    auto arguments = std::make_shared<ExportArguments>();
    CLI::App* command = app.add_subcommand("export", "Write a show's slides as PNG pictures or the show as a GIF");
    command->footer(
        "-o DIR writes each slide as a 320x200 palette PNG, NN-NAME.png, with its palette (DAC values\n"
        "widened to 8 bits as (v*255+31)/63); with --scale N also NN-NAME-xN.png, 320N x 240N, as\n"
        "the slide looks on a 4:3 screen.  --gif FILE runs the show on the virtual PC and records one\n"
        "cycle, transitions included, at its pace (delays in hundredths of a second).  Exit code 1:\n"
        "the show has problems (what could be read is still exported); 2: an error.");
    command->add_option("SHOW", arguments->show, "The show file")->required();
    command->add_option("-o,--output", arguments->folder, "The folder for the PNG pictures");
    command->add_option("--gif", arguments->gif, "The animated GIF to write");
    command->add_option("--scale", arguments->scale, "Also write copies N times as large, aspect corrected (1..10)")
        ->check(CLI::Range(1, 10));
    command->add_option("--seed", arguments->seed, "Seed of the player's random orders for the GIF (default 1)");
    command->add_flag("--force", arguments->force, "Replace files that exist");
    command->callback([arguments] { throw CLI::RuntimeError(Export(*arguments)); });
}
