// dos_show_fixture: writes the show files the DOSBox tests run, from the
// DOS player template and the show writer.
//
//   dos_show_fixture TEMPLATE KIND OUTPUT
//
// KIND
//   nowhere    the template configured for root name NOWHERE (so that, run
//              under another name, it finds no root file)
//   noslides   a show with the count byte 0, root name NOSLIDES
//   effects    a show of 12 slides, one per transition effect in, each
//              shown for 0 s; the last has option X, so the show ends by
//              itself.  Root name EFFECTS
//   loadhigh   the template with the MZ header's minimum and maximum
//              allocation 0, which has DOS load it at the top of memory
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "display/effect_table.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"

namespace {

using showwriter::Slide;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stripes of n colours, a palette ramp of the slide's own hue.
Slide PatternSlide(int number, int effectIn, double seconds)
{
    Slide slide;
    slide.name = "S" + std::to_string(number);
    slide.title = "Effect " + std::to_string(effectIn);
    slide.pixels.resize(FrameSize);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            slide.pixels[y * FrameWidth + x] = static_cast<uint8_t>(((x / 20) + (y / 25) * number) & 63);
        }
    }
    for (int i = 0; i < 256; ++i) {
        int level = (i & 63);
        slide.palette[i * 3] = static_cast<uint8_t>(number & 1 ? level : 63 - level);
        slide.palette[i * 3 + 1] = static_cast<uint8_t>((level * number) & 63);
        slide.palette[i * 3 + 2] = static_cast<uint8_t>(number & 2 ? 63 - level : level);
    }
    slide.effectIn = static_cast<uint16_t>(effectIn);
    slide.effectOut = static_cast<uint16_t>((effectIn + 5) % EffectCount);
    slide.durationSeconds = seconds;
    return slide;
}

std::vector<uint8_t> Build(const std::vector<uint8_t>& playerTemplate, const std::string& kind)
{
    if (kind == "timed") {
        std::vector<Slide> slides = {PatternSlide(1, 0, 3), PatternSlide(2, 0, 3)};
        for (Slide& slide : slides) slide.effectOut = 0;
        slides.back().options = "X";
        return showwriter::BuildShowFile(playerTemplate, "TIMED", slides);
    }
    if (kind == "counting") {
        std::vector<uint8_t> bytes(300);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
        return bytes;
    }
    if (kind == "loadhigh") {
        std::vector<uint8_t> bytes = playerTemplate;
        for (size_t at = 10; at < 14; ++at) bytes.at(at) = 0;  // the allocation words
        return bytes;
    }
    if (kind == "nowhere") return showwriter::ConfigurePlayer(playerTemplate, "NOWHERE");
    if (kind == "noslides") {
        showwriter::ShowLayout layout;
        layout.playerImage = showwriter::ConfigurePlayer(playerTemplate, "NOSLIDES");
        layout.countByte = 0;
        return showwriter::LayOutShow(layout);
    }
    if (kind == "effects") {
        std::vector<Slide> slides;
        for (int effect = 0; effect < EffectCount; ++effect) slides.push_back(PatternSlide(effect + 1, effect, 0));
        slides.back().options = "X";
        return showwriter::BuildShowFile(playerTemplate, "EFFECTS", slides);
    }
    throw std::runtime_error("unknown kind " + kind);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: dos_show_fixture TEMPLATE KIND OUTPUT\n";
        return 2;
    }
    try {
        std::vector<uint8_t> bytes = Build(ReadFile(argv[1]), argv[2]);
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& error) {
        std::cerr << "dos_show_fixture: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
