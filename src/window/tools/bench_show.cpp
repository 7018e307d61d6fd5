// Writes the shows that scripts/bench-window.sh and bench-timing.sh play:
// slides of one colour each, sharing one palette, so that each change is a
// single effect a probe can time.
//
//   lanterna_bench_show OUT.EXE [TEMPLATE] [HOLD_SECONDS] [--effects]
//
// Slide 1 (red) is held HOLD_SECONDS (default 12), then fades to slide 2
// (green), held 3 s, which wipes right to left to slide 3 (blue), held 3 s,
// which cuts back to slide 1.  With --effects, slide 1 (red) is held
// HOLD_SECONDS and is followed by the ten pixel effects in order (numbers 2
// to 11), each onto a slide of the other colour (green, red, ...) held 2 s,
// and the last cuts back to slide 1.  The root name is OUT's name without
// its extension.  Without a template (or with "-") the show carries the
// show writer's minimal player, enough for lanterna play.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "display/effect_table.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"

int main(int argc, char** argv)
{
    bool effects = argc >= 2 && std::string(argv[argc - 1]) == "--effects";
    if (effects) --argc;
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: lanterna_bench_show OUT.EXE [TEMPLATE|-] [HOLD_SECONDS] [--effects]\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::vector<uint8_t> player;
    if (argc >= 3 && std::string(argv[2]) != "-") {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::cerr << "lanterna_bench_show: cannot read the template " << argv[2] << "\n";
            return 2;
        }
        player.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        player = showwriter::MinimalPlayerTemplate();
    }
    double hold = argc >= 4 ? std::atof(argv[3]) : 12.0;

    showwriter::Palette palette{};
    auto set = [&palette](int index, uint8_t r, uint8_t g, uint8_t b) {
        palette[index * 3] = r;
        palette[index * 3 + 1] = g;
        palette[index * 3 + 2] = b;
    };
    set(1, 63, 0, 0);
    set(2, 0, 63, 0);
    set(3, 0, 0, 63);

    auto slide = [&palette](const char* name, uint8_t colour, uint16_t effectOut, double seconds) {
        showwriter::Slide s;
        s.name = name;
        s.title = name;
        s.pixels.assign(FrameSize, colour);
        s.palette = palette;
        s.effectIn = 0;
        s.effectOut = effectOut;
        s.keepPalette = true;
        s.durationSeconds = seconds;
        return s;
    };
    std::vector<showwriter::Slide> slides = {
        slide("RED", 1, 1, hold),  // fade to green
        slide("GREEN", 2, 2, 3),   // wipe right to left to blue
        slide("BLUE", 3, 0, 3),    // cut back to red
    };
    if (effects) {
        constexpr uint16_t FirstPixelEffect = 2;
        constexpr uint16_t LastPixelEffect = EffectCount - 1;
        slides = {slide("START", 1, FirstPixelEffect, hold)};
        for (uint16_t effect = FirstPixelEffect; effect <= LastPixelEffect; ++effect) {
            uint8_t colour = effect % 2 == 0 ? 2 : 1;
            uint16_t next = effect == LastPixelEffect ? 0 : static_cast<uint16_t>(effect + 1);
            slides.push_back(slide(("EFFECT" + std::to_string(effect)).c_str(), colour, next, 2));
        }
    }
    try {
        std::string root = out.stem().string();
        for (char& c : root) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto bytes = showwriter::BuildShowFile(player, root, slides);
        showwriter::WriteFileAtomically(out, bytes, true);
    } catch (const std::exception& failure) {
        std::cerr << "lanterna_bench_show: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
