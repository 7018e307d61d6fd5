// malformed_fixture: writes one show file of malformed_shows.h, or a long
// show, for a player template and a root name (the DOSBox tests and
// scripts/long-run.sh play them with the real DOS player).
//
//   malformed_fixture TEMPLATE KIND ROOT OUTPUT
//
// KIND is a case name of MalformedCases() ("count-255", ...), or
// long:SECONDS:EFFECTS, a show of 70 slides, each of its own colour, shown
// SECONDS/70 s each, the last with option X, so that one pass takes SECONDS
// plus the transitions; EFFECTS is "cut" (every transition a cut) or "all"
// (slide n comes in with effect n % 12 and goes out with (n + 5) % 12).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "malformed_shows.h"
#include "showwriter/show_builder.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> LongShow(const std::vector<uint8_t>& playerTemplate, const std::string& root, double seconds,
                              bool effects)
{
    std::vector<showwriter::Slide> slides;
    for (int n = 0; n < MaxSlides; ++n) {
        showwriter::Slide slide;
        slide.name = "L" + std::to_string(n + 1);
        slide.title = "Long run " + std::to_string(n + 1);
        slide.pixels = malformed::PatternFrame(static_cast<uint8_t>(n * 3));
        for (size_t i = 0; i < slide.palette.size(); ++i) slide.palette[i] = static_cast<uint8_t>((i / 3 + n) % 64);
        slide.durationSeconds = seconds / static_cast<double>(MaxSlides);
        if (effects) {
            slide.effectIn = static_cast<uint16_t>(n % 12);
            slide.effectOut = static_cast<uint16_t>((n + 5) % 12);
        }
        slides.push_back(std::move(slide));
    }
    slides.back().options = "X";
    return showwriter::BuildShowFile(playerTemplate, root, slides);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: malformed_fixture TEMPLATE KIND ROOT OUTPUT\n";
        return 2;
    }
    try {
        std::vector<uint8_t> playerTemplate = ReadFile(argv[1]);
        std::string kind = argv[2];
        std::vector<uint8_t> bytes;
        bool found = false;
        if (kind.rfind("long:", 0) == 0) {
            size_t colon = kind.find(':', 5);
            if (colon == std::string::npos) throw std::runtime_error("long:SECONDS:EFFECTS, not " + kind);
            double seconds = std::stod(kind.substr(5, colon - 5));
            bytes = LongShow(playerTemplate, argv[3], seconds, kind.substr(colon + 1) == "all");
            found = true;
        }
        for (const auto& c : malformed::MalformedCases()) {
            if (c.name == kind) {
                bytes = c.make(malformed::ShowMaker(playerTemplate, argv[3]));
                found = true;
            }
        }
        if (!found) throw std::runtime_error("unknown kind " + kind);
        std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[4]);
    } catch (const std::exception& error) {
        std::cerr << "malformed_fixture: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
