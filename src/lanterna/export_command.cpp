// lanterna export: a show's slides as PNG pictures, one cycle of the show
// as an animated GIF or a video, or a web page that plays it
// (html_export.cpp).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>

#include <CLI/CLI.hpp>

#include "authoring/png_file.h"
#include "authoring/show_export.h"
#include "authoring/video_writer.h"
#include "commands.h"
#include "hostplayer/show_run.h"
#include "lanterna/command_support.h"
#include "lanterna/html_export.h"
#include "lanterna/show_files.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"
#include "studio/studio_page.h"

namespace {

namespace fs = std::filesystem;

// Turns a show into the outputs named on the command line: PNG pictures, a GIF, a video, a web
// page, or the studio page, which needs no show. Export() first refuses combinations that make no
// sense, then runs the exporters one after another and returns the highest of their exit codes; an
// exception ends the command, and outputs after it are not made. The GIF and the video share a
// path: the output is checked, the show prepared and its problems named, and WriteRecording then
// runs the recorder while the file still has a temporary name.
struct ExportArguments {
    std::string show;
    std::string folder;
    std::string gif;
    std::string html;
    std::string title;  // the page's title (--html); empty: the show's name
    std::string video;
    std::string studio;
    int crf = -1;    // the video's quality; -1: the format's default
    int cycles = 1;  // of the GIF and the video
    int scale = 0;
    bool squarePixels = false;  // the GIF at 320x200 (times --scale), not 4:3
    uint32_t seed = 1;
    hostplayer::SpeedOptions speed;
    bool force = false;
    lanterna::Verbosity verbosity = lanterna::Verbosity::Normal;
};

using lanterna::CommandError;
using lanterna::ExitCode;

// Larger than most sites and mail take.
constexpr uint64_t LargeGifBytes = 20'000'000;

// Works in three passes: plan the files, check that they may be replaced, then write. A name that
// is taken by another kind of file therefore stops the command before the first picture is
// written, not halfway through the folder.
int ExportPictures(const ExportArguments& arguments, const lanterna::Messages& messages)
{
    authoring::ShowFrames frames;
    try {
        frames = authoring::ReadSlideFrames(arguments.show);
    } catch (const std::exception& failure) {
        throw CommandError(ExitCode::Usage, failure.what());
    }
    // Problems do not stop the export: the slides that could be read are still written, and the
    // exit code at the end says that something was wrong.
    for (const auto& problem : frames.problems) messages.error(problem);
    std::error_code error;
    try {
        lanterna::MakeFolder(arguments.folder, messages.quiet());
    } catch (const fs::filesystem_error&) {
        // Said below.
    }
    // The one test of whether the folder can be used, whatever MakeFolder met. With the error code
    // as argument, is_directory returns false on failure instead of throwing, so the user gets the
    // message below.
    if (!fs::is_directory(arguments.folder, error)) {
        throw CommandError(ExitCode::Usage, "cannot make the folder " + arguments.folder);
    }
    struct Planned {
        fs::path path;
        int width, height;
        std::vector<uint8_t> pixels;
        // Points into frames.slides, which must not change while the plan is in use. It is there
        // for the palette, which the plain picture and its enlarged copy share.
        const authoring::SlideFrame* slide;
    };
    std::vector<Planned> planned;
    for (const auto& slide : frames.slides) {
        planned.push_back({fs::path(arguments.folder) / authoring::SlideFileName(slide), FrameWidth, FrameHeight,
                           slide.pixels, &slide});
        // The copy comes in addition to the plain picture: --scale 2 plans a 320x200 and a 640x480
        // file for a slide.
        if (arguments.scale > 0) {
            authoring::ScaledFrame scaled = authoring::ScaleFrame(slide.pixels, arguments.scale);
            planned.push_back({fs::path(arguments.folder) / authoring::SlideFileName(slide, arguments.scale),
                               scaled.width, scaled.height, std::move(scaled.pixels), &slide});
        }
    }
    // PNG pictures of these names are replaced; other files only with --force.
    for (const auto& picture : planned) {
        lanterna::CheckOutputReplaceable(picture.path, lanterna::OutputKind::Png, arguments.force);
    }
    for (const auto& picture : planned) {
        // The pixels are palette indices in the enlarged copy too, so the slide's palette serves
        // both sizes. Its levels are widened from 0..63 to 8 bits, as PNG wants them: 63 becomes
        // 255.
        authoring::GifPalette palette = authoring::WidenPalette(picture.slide->palette);
        std::vector<uint8_t> png;
        try {
            png = authoring::EncodeIndexedPng(picture.width, picture.height, picture.pixels, palette);
        } catch (const std::exception& failure) {
            throw CommandError(ExitCode::Usage, picture.path.string() + ": " + failure.what());
        }
        lanterna::WriteOutput({picture.path, lanterna::OutputKind::Png, arguments.force}, messages, png,
                              picture.path.string());
        if (!messages.quiet()) {
            std::cout << "wrote " << lanterna::TerminalSafe(picture.path.string()) << " (" << picture.width << "x"
                      << picture.height << ")\n";
        }
    }
    // A show without a single readable slide is exit code 1 even if no problem was listed; the
    // folder has been made by then.
    if (frames.slides.empty()) {
        messages.error(arguments.show + ": no slide could be read");
        return static_cast<int>(ExitCode::Problems);
    }
    return static_cast<int>(frames.problems.empty() ? ExitCode::Ok : ExitCode::Problems);
}

// The show a recording (the GIF, the video) plays, its problems reported as
// -o and --html report them (exit code 1): a file that is no show gives
// none.  Its name is none of them: the run finds the show under the name
// its player opens, as play's does.
showwriter::ShowInfo ProblemsToName(const ExportArguments& arguments, const hostplayer::PreparedShow& show)
{
    // Ends the export with exit code 1 before anything is recorded. The text of CommandError is
    // written by main, so the file name is escaped here.
    if (auto why = showwriter::WhyNotAShow(show.info)) {
        throw CommandError(ExitCode::Problems, lanterna::TerminalSafe(arguments.show) + " is not a show file: " + *why);
    }
    return lanterna::WithoutFileNameMismatch(show.info);
}

// Records the show into the output at path (WriteOutput: under a temporary
// name until it is whole).  A show that cannot be recorded is a show with
// problems; the status line is cleared either way.
void WriteRecording(const ExportArguments& arguments, const std::string& path, lanterna::OutputKind kind,
                    const lanterna::Messages& messages,
                    const std::function<void(showwriter::AtomicFileWriter&)>& record)
{
    try {
        lanterna::WriteOutput(
            {path, kind, arguments.force}, messages,
            [&](showwriter::AtomicFileWriter& file) {
                // CommandError is itself a std::runtime_error, so it has to be caught first and
                // passed on; the second handler would otherwise turn its exit code into Problems.
                // Other exception types go straight to the outer handler.
                try {
                    record(file);
                } catch (const CommandError&) {
                    throw;
                } catch (const std::runtime_error& failure) {
                    throw CommandError(ExitCode::Problems, arguments.show + ": " + failure.what());
                }
                // Takes the progress line off the terminal as soon as recording ends, before
                // WriteOutput finishes the file.
                messages.clearStatus();
            },
            arguments.show);
    } catch (...) {
        // Catches everything, so that the progress line is gone before any error message is
        // printed, then rethrows with type and exit code unchanged.
        messages.clearStatus();
        throw;
    }
}

// Refuses an output it may not replace before it prepares or runs the show, so that no recording
// is made in vain. Problems of the show are named but do not stop the recording; they show in the
// exit code.
int ExportGif(const ExportArguments& arguments, const lanterna::Messages& messages)
{
    // A GIF there is replaced; other files only with --force.
    lanterna::CheckOutputReplaceable(arguments.gif, lanterna::OutputKind::Gif, arguments.force);
    hostplayer::PreparedShow show = hostplayer::PrepareShowRun(arguments.show);
    const showwriter::ShowInfo named = ProblemsToName(arguments, show);
    lanterna::ReportShowProblems(messages, named);
    authoring::GifOptions options;
    // 4:3 unless asked for the screen's pixels: 640x480 without --scale.
    options.squarePixels = arguments.squarePixels;
    // A given --scale wins. Without it, --square-pixels means scale 1, so 320x200; with --scale 3
    // as well the GIF is 960x600.
    options.scale = arguments.scale > 0 ? arguments.scale : arguments.squarePixels ? 1 : authoring::DefaultGifScale;
    options.seed = arguments.seed;
    options.speed = arguments.speed;
    options.cycles = arguments.cycles;
    // Holds messages by reference, which is fine because the recording ends before this function
    // returns.
    options.status = [&messages](const std::string& text) { messages.status(text); };
    // The GIF goes to its file frame by frame, under a temporary name until
    // it is whole.
    authoring::GifRecording recording;
    WriteRecording(arguments, arguments.gif, lanterna::OutputKind::Gif, messages,
                   [&](showwriter::AtomicFileWriter& file) {
                       // Set here because the file exists only while this callback runs; the sink
                       // holds a reference to it and must not be called later. A failed write is
                       // rethrown as CommandError with exit code 2, since WriteRecording would
                       // take a plain std::runtime_error for a problem of the show.
                       options.sink = [&file](std::span<const uint8_t> bytes) {
                           try {
                               file.write(bytes);
                           } catch (const std::runtime_error& failure) {
                               throw CommandError(ExitCode::Usage, failure.what());
                           }
                       };
                       recording = authoring::RecordShowGif(show, options);
                   });
    if (!messages.quiet()) {
        char line[300];
        // The temporary strings behind c_str() live until the end of this statement, which is long
        // enough for snprintf.
        std::snprintf(line, sizeof line, "wrote %s: %d %s, %.2f s%s, %zu bytes\n",
                      lanterna::TerminalSafe(arguments.gif).c_str(), recording.frames,
                      recording.frames == 1 ? "frame" : "frames", recording.seconds,
                      recording.wholeCycle ? " (one cycle)" : " (until the show ends itself)",
                      static_cast<size_t>(recording.size));
        std::cout << line;
    }
    // Only a GIF above 20,000,000 bytes gets the hint, with its size in millions of bytes. The
    // suggested command puts the video beside the GIF: show.gif becomes show.mp4. As a note it is
    // left out when quiet.
    if (recording.size > LargeGifBytes) {
        char megabytes[32];
        std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(recording.size) / 1e6);
        fs::path video = fs::path(arguments.gif).replace_extension(".mp4");
        messages.note(lanterna::TerminalSafe(arguments.gif) + " is " + megabytes +
                      " MB, more than most sites and mail take: a video of the same frames is a small part of "
                      "that (lanterna export " +
                      lanterna::TerminalSafe(arguments.show) + " --video " + lanterna::TerminalSafe(video.string()) +
                      "), or share the show as a page (--html)");
    }
    // Exit code 1 here does not mean that the GIF is missing: it has been written, from a show
    // with problems.
    return static_cast<int>(named.problems.empty() ? ExitCode::Ok : ExitCode::Problems);
}

// The format, the quality, the encoder and the output are checked in turn before the show is
// prepared, so a bad option or a missing encoder is reported at once and not after a long run.
int ExportVideo(const ExportArguments& arguments, const lanterna::Messages& messages)
{
    std::optional<authoring::VideoFormat> format = authoring::VideoFormatFor(arguments.video);
    if (!format) {
        throw CommandError(ExitCode::Usage, "--video " + arguments.video +
                                                ": the extension says the format: .mp4 (H.264, plays everywhere), "
                                                ".webm (VP9) or .mkv (lossless FFV1)");
    }
    authoring::VideoOptions options;
    if (arguments.squarePixels) messages.warning("--square-pixels is for the GIF: the video is 4:3");
    if (arguments.crf >= 0) {
        // A maximum of 0 marks a lossless format, where --crf is ignored with a warning. Without
        // --crf the value is -1, this block is skipped and options.crf keeps its default.
        if (authoring::MaximumCrf(*format) == 0) {
            messages.warning("--crf: " + std::string(authoring::VideoFormatName(*format)) +
                             " is lossless and has no CRF");
        } else if (arguments.crf > authoring::MaximumCrf(*format)) {
            // The option itself accepts 0..63 because the format is not known while the command
            // line is parsed. --crf 60 therefore gets this far: .webm takes it, .mp4 stops at 51.
            throw CommandError(ExitCode::Usage, "--crf: " + std::string(authoring::VideoFormatName(*format)) +
                                                    " takes 0.." + std::to_string(authoring::MaximumCrf(*format)));
        } else {
            options.crf = arguments.crf;
        }
    }
    try {
        authoring::CheckVideoEncoder(*format);
    } catch (const authoring::VideoError& missing) {
        throw CommandError(ExitCode::Usage, missing.what());
    }
    // A video there is replaced; other files only with --force.
    lanterna::CheckOutputReplaceable(arguments.video, lanterna::OutputKind::Video, arguments.force);
    hostplayer::PreparedShow show = hostplayer::PrepareShowRun(arguments.show);
    // Its problems named once when the GIF is made too.
    const showwriter::ShowInfo named = ProblemsToName(arguments, show);
    if (arguments.gif.empty()) lanterna::ReportShowProblems(messages, named);
    options.scale = arguments.scale > 0 ? arguments.scale : authoring::DefaultVideoScale;
    options.record.seed = arguments.seed;
    options.record.speed = arguments.speed;
    options.record.cycles = arguments.cycles;
    options.record.status = [&messages](const std::string& text) { messages.status(text); };
    options.libraryMessages = messages.verbose();
    // The encoder writes the file under a temporary name beside it (it
    // goes back in the file to put the index first), which takes its place
    // when the video is whole.
    authoring::VideoRecording recording;
    WriteRecording(arguments, arguments.video, lanterna::OutputKind::Video, messages,
                   [&](showwriter::AtomicFileWriter& file) {
                       // A video that cannot be written is an error.
                       try {
                           // The encoder opens the temporary file by its path and does not write
                           // through the AtomicFileWriter, unlike the GIF's sink.
                           recording = authoring::RecordShowVideo(show, file.temporaryPath(), *format, options);
                       } catch (const authoring::VideoError& failure) {
                           // An encoder that fails gives exit code 2; a std::runtime_error from
                           // elsewhere in the recording is left to WriteRecording, which makes it
                           // exit code 1.
                           throw CommandError(ExitCode::Usage, arguments.video + ": " + failure.what());
                       }
                   });
    if (!messages.quiet()) {
        char line[400];
        // The height is for 4:3: 200 * 6 / 5 is 240, so scale 2 prints 640x480. The multiplication
        // comes first to keep the integer division exact.
        std::snprintf(line, sizeof line, "wrote %s: %s %dx%d, %d %s, %.2f s%s, %zu bytes\n",
                      lanterna::TerminalSafe(arguments.video).c_str(),
                      std::string(authoring::VideoFormatName(*format)).c_str(), FrameWidth * options.scale,
                      FrameHeight * 6 / 5 * options.scale, recording.frames, recording.frames == 1 ? "frame" : "frames",
                      recording.seconds,
                      !recording.wholeCycle        ? " (until the show ends itself)"
                      : options.record.cycles == 1 ? " (one cycle)"
                                                   : " (whole cycles)",
                      static_cast<size_t>(recording.size));
        std::cout << line;
    }
    return static_cast<int>(named.problems.empty() ? ExitCode::Ok : ExitCode::Problems);
}

// The studio page, as the command carries it.
int ExportStudioPage(const ExportArguments& arguments, const lanterna::Messages& messages)
{
    // An empty page is how a build without the studio shows itself; it is refused before the
    // output is touched.
    std::span<const uint8_t> page = studio::StudioPage();
    if (page.empty()) {
        throw CommandError(ExitCode::Usage,
                           "this lanterna was built without the studio: install emscripten (Debian package "
                           "emscripten), fetch libimagequant's sources with scripts/imagequant-source.sh, and "
                           "build it again");
    }
    lanterna::WriteOutput({arguments.studio, lanterna::OutputKind::Studio, arguments.force}, messages, page);
    if (!messages.quiet()) {
        std::cout << "wrote " << lanterna::TerminalSafe(arguments.studio) << ": the studio, " << page.size()
                  << " bytes\n";
    }
    return 0;
}

int Export(const ExportArguments& arguments)
{
    const lanterna::Messages messages(arguments.verbosity);
    // True when no other output is asked for. Next to another output, --studio may be given
    // together with a show, which then belongs to that other output.
    const bool studioAlone = !arguments.studio.empty() && arguments.folder.empty() && arguments.gif.empty() &&
                             arguments.html.empty() && arguments.video.empty();
    if (studioAlone && !arguments.show.empty()) {
        throw CommandError(ExitCode::Usage,
                           "--studio FILE writes the studio page, which makes shows and carries none: give no show");
    }
    if (studioAlone) return ExportStudioPage(arguments, messages);
    // --studio alone has returned above, so a command line without any output ends here.
    if (arguments.folder.empty() && arguments.gif.empty() && arguments.html.empty() && arguments.video.empty()) {
        throw CommandError(ExitCode::Usage,
                           "say where to: -o DIR for PNG pictures, --gif FILE for an animation, --html FILE for a "
                           "web page, --video FILE for a video");
    }
    // The page has a form that plays any show, so --html without a show is accepted; pictures, GIF
    // and video need one to read.
    if (arguments.show.empty() && (!arguments.folder.empty() || !arguments.gif.empty() || !arguments.video.empty())) {
        throw CommandError(ExitCode::Usage, "say which show to export (only --html FILE alone needs none)");
    }
    if (!arguments.show.empty()) lanterna::NoteInputFile(arguments.show);
    int code = 0;
    if (!arguments.folder.empty()) code = ExportPictures(arguments, messages);
    // The codes are ordered by gravity, so the maximum keeps a 1 from an earlier output when a
    // later one returns 0. Files already written stay when a later exporter throws.
    if (!arguments.gif.empty()) code = std::max(code, ExportGif(arguments, messages));
    if (!arguments.video.empty()) code = std::max(code, ExportVideo(arguments, messages));
    if (!arguments.html.empty()) {
        code = std::max(
            code, lanterna::ExportHtmlPage(arguments.show, arguments.html, arguments.title, arguments.force, messages));
    }
    if (!arguments.studio.empty()) code = std::max(code, ExportStudioPage(arguments, messages));
    return code;
}

}  // namespace

void SetUpExportCommand(CLI::App* command)
{
    // Shared with the body's lambda below: the options are bound to its fields and filled in
    // during parsing, after this function has returned.
    auto arguments = std::make_shared<ExportArguments>();
    command->footer(
        "-o DIR writes each slide as a 320x200 palette PNG, NN-NAME.png, with its palette (DAC values\n"
        "widened to 8 bits as (v*255+31)/63); with --scale N also NN-NAME-xN.png, 320N x 240N, as\n"
        "the slide looks on a 4:3 screen.  --gif FILE runs the show on the virtual PC and records one\n"
        "cycle, transitions included, at its pace (delays in hundredths of a second), at 4:3: 640x480\n"
        "(each row two or three times), or 320N x 240N with --scale N; --square-pixels gives the\n"
        "screen's pixels, 320x200 (320N x 200N with --scale N), with the GIF's aspect byte.  PNG pictures\n"
        "of the names it writes and an existing GIF are replaced; other files only with --force.\n"
        "--video FILE records the same frames as a video, 640x480 (320N x 240N with --scale N), each\n"
        "frame as long as on the VGA's 70 Hz screen and a held slide a single frame: .mp4 is H.264\n"
        "(plays on phones and sites; --crf 0..51, default 23), .webm VP9 (--crf 0..63, default 32),\n"
        ".mkv lossless FFV1.  An existing video is replaced.  --cycles N records N cycles.\n"
        "--html FILE writes one web page that plays the show in a browser, the player (WebAssembly)\n"
        "and the show inlined; without SHOW, the page that plays any show file opened or dropped on\n"
        "it.  A page written by lanterna is replaced.  --studio FILE writes the studio, one web page that\n"
        "makes a show from pictures with the authoring code of lanterna build (WebAssembly).\n"
        "Exit code 1: the show has problems (what could be read is still exported); 2: an error.");
    command->add_option("SHOW", arguments->show, "The show file (none with --html alone: the page for any show)");
    command->add_option("-o,--output", arguments->folder, "The folder for the PNG pictures");
    command->add_option("--gif", arguments->gif, "The animated GIF to write");
    command->add_option("--html", arguments->html, "The web page to write (plays in any browser)");
    // A title without --html is refused during parsing, as no other output uses it.
    command->add_option("--title", arguments->title, "The web page's title (--html; default: the show's name)")
        ->needs("--html");
    command->add_option("--video", arguments->video, "The video to write: .mp4 (H.264), .webm (VP9), .mkv (lossless)");
    // The wider of the two ranges, that of .webm; ExportVideo narrows it once the format is known.
    command
        ->add_option("--crf", arguments->crf,
                     "The video's quality, lower is better (.mp4: 0..51, default 23; .webm: 0..63, default 32)")
        ->check(CLI::Range(0, 63));
    command->add_option("--cycles", arguments->cycles, "Cycles of the show the GIF and the video record (default 1)")
        ->check(CLI::Range(1, 1000));
    command->add_option("--studio", arguments->studio,
                        "The studio page to write (makes shows from pictures in any browser; no SHOW)");
    // With 1 as the lowest value accepted, a scale of 0 in ExportArguments can only mean that the
    // option was not given.
    command->add_option("--scale", arguments->scale, "Also write copies N times as large, aspect corrected (1..10)")
        ->check(CLI::Range(1, 10));
    command->add_flag("--square-pixels", arguments->squarePixels,
                      "GIF: the screen's 320x200 pixels (times --scale), not corrected to 4:3");
    // The upper limit is the largest value of the uint32_t it is stored in, and a double holds it
    // exactly.
    command->add_option("--seed", arguments->seed, "Seed of the player's random orders for the GIF (default 1)")
        ->check(lanterna::FiniteRange(0, 4294967295.0));
    lanterna::AddSpeedOptions(command, arguments->speed);
    command->add_flag("--force", arguments->force,
                      "Replace files that are in the way even when they are not PNG pictures, a GIF or a page "
                      "of ours (those are always replaced)");
    lanterna::AddVerbosityOptions(command, arguments->verbosity);
    // The outer lambda owns a copy of the pointer; the inner one may refer to it because
    // RunGuarded runs it before returning. The guard is needed for the recordings, which run the
    // player: a halted virtual PC becomes exit code 3, and a show that cannot be prepared exit
    // code 2.
    lanterna::SetCommandBody(command, [arguments] { return lanterna::RunGuarded([&] { return Export(*arguments); }); });
}
