// Writes the studio tests' show into a folder: five PNG pictures drawn
// here (a photo-like one to quantize, one of few colours kept exactly, a
// small translucent one enlarged onto a background, two sharing a palette),
// show.toml with settings on every slide, every-fill.toml with one setting
// for all, and each picture's pixels as the
// command decodes them (authoring::LoadPicture), raw RGBA, with
// pictures.json naming them, for the studio module to build from.
//
//   studio_fixture FOLDER
// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "authoring/picture.h"

namespace {

namespace fs = std::filesystem;

using ColourAt = std::function<std::array<uint8_t, 4>(int x, int y)>;

struct Drawn {
    const char* file;
    int width, height;
    ColourAt colourAt;
};

// A small linear congruential generator: the same noise everywhere.
uint32_t Noise(uint32_t x, uint32_t y)
{
    uint32_t state = x * 73856093u ^ y * 19349663u;
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

const std::vector<Drawn>& Pictures()
{
    static const std::vector<Drawn> pictures = {
        {"sunset.png", 640, 480,
         [](int x, int y) {
             int n = static_cast<int>(Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) % 24) - 12;
             return std::array<uint8_t, 4>{Clamp(255 - y / 3 + n), Clamp(x * 255 / 640 + n), Clamp(y * 255 / 480), 255};
         }},
        {"blocks.png", 320, 200,
         [](int x, int y) {
             uint8_t level = static_cast<uint8_t>((x / 40) * 32 + (y / 50) * 8);
             return std::array<uint8_t, 4>{level, static_cast<uint8_t>(255 - level), static_cast<uint8_t>(x / 80 * 60),
                                           255};
         }},
        {"badge.png", 100, 150,
         [](int x, int y) {
             int dx = x - 50, dy = y - 75;
             uint8_t alpha = dx * dx + dy * dy < 45 * 45 ? 255 : static_cast<uint8_t>(x * 2);
             return std::array<uint8_t, 4>{200, static_cast<uint8_t>(y), 40, alpha};
         }},
        {"lake 2.png", 800, 600,
         [](int x, int y) {
             int n = static_cast<int>(Noise(static_cast<uint32_t>(y), static_cast<uint32_t>(x)) % 16);
             return std::array<uint8_t, 4>{Clamp(x / 4 + n), Clamp(120 + n), Clamp(255 - y / 3), 255};
         }},
        {"lake 10.png", 400, 400,
         [](int x, int y) {
             return std::array<uint8_t, 4>{Clamp((x ^ y) & 0xFF), Clamp(x * 255 / 400), Clamp(y * 255 / 400), 255};
         }},
    };
    return pictures;
}

// Settings on every slide: fit modes, a background, dithering, effects by
// name, a shared palette, titles (in code page 437's letters, and in
// others, which are spelt in Latin), the flag.
constexpr const char* Script = R"(name = "STUDIO"
duration = 4
effect_in = "fade"

[[slide]]
image = "sunset.png"
title = "Soirée à Genève"
effect_out = "wipe-left"

[[slide]]
image = "blocks.png"
duration = 2.5
effect_in = "box-in"
title = "Łódź – Θεσσαλονίκη"

[[slide]]
image = "badge.png"
fit = "fill"
background = "#203040"
flag = true

[[slide]]
image = "lake 2.png"
title = "Москва, Ærø, Ευρώπη"
keep_palette = true
dither = 0.5
effect_out = "random-rows"

[[slide]]
image = "lake 10.png"
fit = "stretch"
duration = 7
name = "lac été"
)";

// Every slide filling the screen, dithered fully: the cut of "lake 10.png"
// is where libimagequant's scalar code dithers otherwise than its SSE code.
constexpr const char* FillScript = R"(name = "FILLS"
fit = "fill"

[[slide]]
image = "blocks.png"

[[slide]]
image = "lake 2.png"

[[slide]]
image = "lake 10.png"

[[slide]]
image = "sunset.png"
)";

void Write(const fs::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: studio_fixture FOLDER\n");
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder);
        nlohmann::json list = nlohmann::json::array();
        for (const Drawn& drawn : Pictures()) {
            std::vector<uint8_t> rgba(static_cast<size_t>(drawn.width) * static_cast<size_t>(drawn.height) * 4);
            for (int y = 0; y < drawn.height; ++y) {
                for (int x = 0; x < drawn.width; ++x) {
                    std::array<uint8_t, 4> colour = drawn.colourAt(x, y);
                    std::copy(colour.begin(), colour.end(),
                              rgba.begin() + (static_cast<ptrdiff_t>(y) * drawn.width + x) * 4);
                }
            }
            const fs::path png = folder / drawn.file;
            if (!stbi_write_png(png.c_str(), drawn.width, drawn.height, 4, rgba.data(), drawn.width * 4)) {
                throw std::runtime_error("cannot write " + png.string());
            }
            authoring::Picture decoded = authoring::LoadPicture(png);
            const std::string raw = std::string(drawn.file) + ".rgba";
            Write(folder / raw, decoded.rgba.data(), decoded.rgba.size());
            list.push_back({{"image", drawn.file},
                            {"width", decoded.width},
                            {"height", decoded.height},
                            {"format", decoded.format},
                            {"rgba", raw}});
        }
        Write(folder / "show.toml", Script, std::char_traits<char>::length(Script));
        Write(folder / "every-fill.toml", FillScript, std::char_traits<char>::length(FillScript));
        const std::string json = list.dump(2) + "\n";
        Write(folder / "pictures.json", json.data(), json.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "studio_fixture: %s\n", error.what());
        return 1;
    }
    return 0;
}
