// Test support for authoring: pictures drawn by the tests in every input
// format, show scripts written beside them, and the lanterna command run as
// a user runs it.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_AUTHORING_FIXTURES_H
#define LANTERNA_TESTS_AUTHORING_FIXTURES_H

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "../support/command_run.h"
#include "../support/player_run.h"
#include "authoring/gif_writer.h"
#include "authoring/png_file.h"
#include "authoring/show_script.h"

namespace authoringtest {

namespace fs = std::filesystem;
using authoring::Rgb8;

// An RGBA picture made by a function of the pixel position.
struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> data;
};

inline Rgba Draw(int width, int height, const std::function<std::array<uint8_t, 4>(int, int)>& colourAt)
{
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto colour = colourAt(x, y);
            std::copy(colour.begin(), colour.end(),
                      picture.data.begin() +
                          (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4);
        }
    }
    return picture;
}

inline Rgba Solid(int width, int height, Rgb8 colour)
{
    return Draw(width, height, [&](int, int) { return std::array<uint8_t, 4>{colour.r, colour.g, colour.b, 255}; });
}

// A smooth picture with many colours (needs quantizing).
inline Rgba Gradient(int width, int height, int seed = 0)
{
    return Draw(width, height, [=](int x, int y) {
        return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 255 / std::max(1, width - 1)),
                                      static_cast<uint8_t>(y * 255 / std::max(1, height - 1)),
                                      static_cast<uint8_t>((x + y + seed * 40) % 256), 255};
    });
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testsupport::ReadText;

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Saves the picture in the format its extension names: .png, .jpg, .bmp
// (all through stb_image_write) or .gif (through the GIF writer, so at most
// 256 colours: the first 256 distinct ones are kept, others become entry 0).
inline void Save(const fs::path& path, const Rgba& picture)
{
    fs::create_directories(path.parent_path());
    std::string ext = path.extension().string();
    std::string name = path.string();
    if (ext == ".png") {
        stbi_write_png(name.c_str(), picture.width, picture.height, 4, picture.data.data(), picture.width * 4);
    } else if (ext == ".jpg") {
        stbi_write_jpg(name.c_str(), picture.width, picture.height, 4, picture.data.data(), 95);
    } else if (ext == ".bmp") {
        stbi_write_bmp(name.c_str(), picture.width, picture.height, 4, picture.data.data());
    } else if (ext == ".gif") {
        authoring::GifPalette palette{};
        std::vector<uint32_t> seen;
        std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t* p = picture.data.data() + i * 4;
            uint32_t key = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            auto found = std::find(seen.begin(), seen.end(), key);
            if (found == seen.end() && seen.size() < 256) {
                palette[seen.size()] = {p[0], p[1], p[2]};
                seen.push_back(key);
                found = seen.end() - 1;
            }
            pixels[i] = found == seen.end() ? 0 : static_cast<uint8_t>(found - seen.begin());
        }
        authoring::GifWriter gif(picture.width, picture.height);
        gif.addFrame(pixels, palette, 0);
        WriteBytes(path, gif.finish(10));
    }
}

// A 320x200 palette PNG.
inline void SaveIndexed(const fs::path& path, const std::vector<uint8_t>& indices, const std::vector<Rgb8>& palette,
                        int width = 320, int height = 200)
{
    WriteBytes(path, authoring::EncodeIndexedPng(width, height, indices, palette));
}

using testsupport::Outcome;

// Runs lanterna (LANTERNA_COMMAND) with arguments in folder.
inline Outcome Lanterna(const fs::path& folder, const std::string& arguments)
{
    return testsupport::RunLanterna(folder, arguments);
}

// The names in a folder (not the command's own output files).
inline std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace authoringtest

#endif
