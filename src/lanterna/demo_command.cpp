// lanterna demo: writes the bundled demo show, five generated pictures.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include <CLI/CLI.hpp>

#include "authoring/player_template.h"
#include "commands.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"

namespace {

using showwriter::Palette;
using showwriter::Slide;

// Computes five 320x200 pictures in code, pairs them with palettes of levels 0..63, and writes
// them as one show file behind a player. The slide functions fill a palette through SetColour, by
// way of Ramp or Hue, and the pixels through Picture, whose callback gives a palette index for a
// position. Demo() settles the root name and checks the output before it builds anything, as the
// name goes into the file; it then writes the finished bytes and inspects them for the summary.
// The order of the slides matters, because one of them keeps the palette of the slide before it.
struct Rgb {
    double r, g, b;  // 0..63
};

// An entry takes three bytes, so index 255 fills bytes 765 to 767. Levels are rounded, then held
// to 0..63: 15.75 becomes 16.
void SetColour(Palette& palette, int index, Rgb colour)
{
    auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 63L)); };
    palette[index * 3] = clamp(colour.r);
    palette[index * 3 + 1] = clamp(colour.g);
    palette[index * 3 + 2] = clamp(colour.b);
}

// Entries first..last blend from one colour to the other.
void Ramp(Palette& palette, int first, int last, Rgb from, Rgb to)
{
    for (int i = first; i <= last; ++i) {
        // Both ends are hit exactly: t is 0 at first and 1 at last. A ramp of one entry takes the
        // from colour instead of dividing by zero.
        double t = last == first ? 0 : static_cast<double>(i - first) / (last - first);
        SetColour(palette, i,
                  {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t});
    }
}

Rgb Hue(double turns)
{
    // Three cosines a third of a turn apart, each swinging over 0..63. Hue(0) is 63, 15.75, 15.75,
    // a red, and Hue(1) would be the same colour again, so callers stop one step short of a full
    // turn.
    auto channel = [turns](double offset) { return 31.5 + 31.5 * std::cos(2 * M_PI * (turns - offset)); };
    return {channel(0), channel(1.0 / 3), channel(2.0 / 3)};
}

template <typename ColourAt>
std::vector<uint8_t> Picture(ColourAt colourAt)
{
    std::vector<uint8_t> pixels(FrameSize);
    for (int y = 0; y < FrameHeight; ++y) {
        // Pixels are stored row by row. The cast keeps the low eight bits, so a callback has to
        // return 0..255 itself to get the entry it means.
        for (int x = 0; x < FrameWidth; ++x) pixels[y * FrameWidth + x] = static_cast<uint8_t>(colourAt(x, y));
    }
    return pixels;
}

// A sky from deep blue to orange, one colour per row: long runs, stored run-length.
Slide Sunset()
{
    Slide slide;
    slide.name = "SUNSET";
    slide.title = "Sunset over the lake";
    Ramp(slide.palette, 0, 127, {2, 2, 16}, {40, 12, 30});
    Ramp(slide.palette, 128, 255, {40, 12, 30}, {63, 44, 8});
    // Row 0 gets entry 0 and row 199 entry 255, so 56 entries are skipped. One is 127 (row 99
    // gives 126, row 100 gives 128), which has the same colour as 128.
    slide.pixels = Picture([](int, int y) { return y * 255 / (FrameHeight - 1); });
    slide.effectIn = 1;   // fade
    slide.effectOut = 4;  // sweep-up
    slide.durationSeconds = 3;
    return slide;
}

// Every colour of a rainbow across the screen: short runs, stored raw.
Slide Spectrum()
{
    Slide slide;
    slide.name = "SPECTRUM";
    slide.title = "All 256 colours";
    for (int i = 0; i < 256; ++i) {
        Rgb colour = Hue(i / 256.0);
        SetColour(slide.palette, i, colour);
    }
    // Each colour is one or two pixels wide, as 320 columns share 256 entries. Every 50 rows the
    // picture shifts by one entry; the remainder wraps the right edge, where 255 + 3 becomes 2.
    slide.pixels = Picture([](int x, int y) { return (x * 256 / FrameWidth + y / 50) % 256; });
    slide.effectIn = 2;  // wipe-left
    slide.durationSeconds = 2.5;
    return slide;
}

// The jewel colours shared by the next two slides.
Palette Jewels()
{
    Palette palette{};
    // Sixteen hues in entries 0..15, then a near-black and a near-white; the entries above 17 stay
    // zero.
    for (int i = 0; i < 16; ++i) SetColour(palette, i, Hue(i / 16.0));
    SetColour(palette, 16, {4, 4, 8});
    SetColour(palette, 17, {60, 60, 56});
    return palette;
}

Slide Checkers()
{
    Slide slide;
    slide.name = "CHECKERS";
    slide.title = "A checkerboard";
    slide.palette = Jewels();
    slide.pixels = Picture([](int x, int y) {
        bool dark = ((x / 20) + (y / 20)) % 2 == 0;
        // Squares of 20 pixels alternate between the near-black entry 16 and a hue that changes
        // every 40 pixels: x = 20, y = 0 gives 0, and x = 60 gives 1. The highest hue reached is 7
        // + 4 = 11.
        return dark ? 16 : ((x / 40 + y / 40) % 16);
    });
    slide.effectIn = 6;  // box-in
    slide.durationSeconds = 2;
    return slide;
}

// The same palette as the checkerboard, kept from it.
Slide Rings()
{
    Slide slide;
    slide.name = "RINGS";
    slide.title = "Concentric rings";
    slide.palette = Jewels();
    // Holds only while Checkers() comes directly before this slide in Demo()'s list and both take
    // their palette from Jewels().
    slide.keepPalette = true;
    slide.pixels = Picture([](int x, int y) {
        // Pixels are 1.2 times as high as wide on a 4:3 screen (240 / 200), so the vertical
        // distance is stretched to make the rings look round.
        double distance = std::hypot(x - 159.5, (y - 99.5) * 1.2);
        int ring = static_cast<int>(distance / 9);
        // Even rings are near-white, odd ones take the hues in turn: ring 1 gives 0, ring 3 gives
        // 1.
        return ring % 2 == 0 ? 17 : ring / 2 % 16;
    });
    slide.effectIn = 10;  // dissolve-13
    slide.effectOut = 8;  // random-rows
    slide.durationSeconds = 4;
    return slide;
}

Slide Plasma()
{
    Slide slide;
    slide.name = "PLASMA";
    slide.title = "Lanterna plasma";
    Ramp(slide.palette, 0, 63, {0, 0, 0}, {40, 0, 50});
    Ramp(slide.palette, 64, 127, {40, 0, 50}, {63, 40, 20});
    Ramp(slide.palette, 128, 191, {63, 40, 20}, {10, 50, 30});
    Ramp(slide.palette, 192, 255, {10, 50, 30}, {0, 0, 0});
    slide.pixels = Picture([](int x, int y) {
        double v = std::sin(x / 23.0) + std::sin(y / 17.0) + std::sin((x + y) / 31.0) +
                   std::sin(std::hypot(x - 160.0, y - 100.0) / 13.0);
        // The four sines add up to -4..4, which maps to 0..256; the remainder folds 256 to 0.
        // Entries 0 and 255 are both black, so the fold leaves no visible edge.
        return static_cast<int>((v + 4) * 32) % 256;
    });
    slide.effectIn = 9;   // random-rows-and-columns
    slide.effectOut = 1;  // fade
    slide.durationSeconds = 3;
    return slide;
}

struct DemoArguments {
    std::string output = "DEMO.EXE";
    bool force = false;
    std::string templatePath;
    lanterna::Verbosity verbosity = lanterna::Verbosity::Normal;
};

int Demo(const DemoArguments& arguments)
{
    namespace fs = std::filesystem;
    using lanterna::CommandError;
    using lanterna::ExitCode;
    const lanterna::Messages messages(arguments.verbosity);
    fs::path output = arguments.output;
    // The player finds its show file by the root name, so the root name is
    // the output's name without the extension.
    std::string rootName = output.stem().string();
    // toupper needs a value in the range of unsigned char, hence the lambda's parameter type.
    // "demo.exe" gives the root name DEMO.
    std::transform(rootName.begin(), rootName.end(), rootName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (auto problem = showwriter::RootNameProblem(rootName)) {
        throw CommandError(ExitCode::Usage, "cannot name the show '" + output.string() + "': " + *problem);
    }
    // A show file there (an earlier demo) is replaced; anything else only
    // with --force.
    lanterna::CheckOutputReplaceable(output, lanterna::OutputKind::Show, arguments.force);
    std::vector<uint8_t> show;
    // A template that cannot be read and a show that cannot be built both end as usage errors with
    // the exception's own text.
    try {
        // The DOS player this command carries, unless a template is given;
        // a build without the DOS player falls back to the minimal template.
        std::vector<uint8_t> player;
        if (arguments.templatePath.empty()) {
            authoring::PlayerTemplate chosen = authoring::ChoosePlayerTemplate();
            if (!chosen.dosPlayer) messages.warning(authoring::FallbackTemplateWarning);
            player = std::move(chosen.bytes);
        } else {
            player = showwriter::ReadWholeFile(arguments.templatePath);
        }
        std::vector<Slide> slides = {Sunset(), Spectrum(), Checkers(), Rings(), Plasma()};
        show = showwriter::BuildShowFile(player, rootName, slides);
    } catch (const std::exception& error) {
        throw CommandError(ExitCode::Usage, error.what());
    }
    // Outside the try block, so a failure to write keeps the exception type and exit code it was
    // thrown with.
    lanterna::WriteOutput({output, lanterna::OutputKind::Show, arguments.force}, messages, show);

    if (messages.quiet()) return 0;
    // The summary comes from inspecting the built bytes, so sizes and storage are those found in
    // the show itself.
    showwriter::ShowInfo info = showwriter::InspectShow(show, output.string());
    std::cout << "lanterna demo: wrote " << lanterna::TerminalSafe(output.string()) << " (" << show.size() << " bytes, "
              << info.slides.size() << " slides, root name " << rootName << ", player image "
              << info.playerImageSize.value_or(0) << " bytes)\n";
    for (const auto& slide : info.slides) {
        std::cout << "  " << slide.number << "  " << slide.name << ": " << slide.title << " ("
                  << showwriter::StorageName(slide.storage) << ", " << slide.dataSize << " bytes)\n";
    }
    return 0;
}

}  // namespace

void SetUpDemoCommand(CLI::App* demo)
{
    // The options write into this object when the command line is parsed, after this function has
    // returned; the body's copy of the pointer keeps it alive.
    auto arguments = std::make_shared<DemoArguments>();
    demo->footer(
        "Writes a show of five generated 320x200 pictures (a sunset, a spectrum, a checkerboard,\n"
        "rings and a plasma) with a mix of transitions.  Its root name is the output's name without\n"
        "the extension, upper-cased, so that the player finds the file it was written to.");
    demo->add_option("-o,--output", arguments->output, "The show file to write (default DEMO.EXE)");
    demo->add_flag("--force", arguments->force,
                   "Replace the output even when it is not a show file (a show file there is always replaced)");
    demo->add_option("--template", arguments->templatePath,
                     "A player template (an MZ program with a root name slot) to put in front of the show "
                     "(default: the DOS player built into this command)")
        ->check(CLI::ExistingFile);
    lanterna::AddVerbosityOptions(demo, arguments->verbosity);
    lanterna::SetCommandBody(demo, [arguments] { return Demo(*arguments); });
}
