// fuzz_make_authoring_seeds FOLDER: seeds for the authoring fuzzers,
// FOLDER/fuzz_script (show scripts) and FOLDER/fuzz_picture (small pictures:
// palette PNGs from our PNG writer, a GIF from our GIF writer, BMPs made
// here byte by byte).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "authoring/gif_writer.h"
#include "authoring/png_file.h"

namespace {

namespace fs = std::filesystem;

// Replaces an earlier file of the same name, so a repeated run doesn't append to old seeds. The
// one test after the write also catches a failed open, because a stream that could not open stays
// in its failed state; the exception ends up in main's handler.
void Write(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteText(const fs::path& file, const std::string& text)
{
    Write(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// Low byte first, as BMP fields are stored. Bits above the lowest 16 are dropped by the casts,
// which Put32 relies on when it passes v >> 16 for the upper half: 0x12345678 comes out as 78 56
// 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An uncompressed BMP of bits 8 (with a grey palette) or 24.
std::vector<uint8_t> Bmp(int width, int height, int bits)
{
    // BMP rows are padded to a multiple of 4 bytes. A 24-bit row of 9 pixels takes 27 bytes and
    // becomes (27 + 3) / 4 * 4 = 28; an 8-bit row of 12 is already even and stays 12.
    int rowBytes = (width * bits / 8 + 3) / 4 * 4;
    uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    // The pixels start after the 14-byte file header, the 40-byte info header and the palette: at
    // 1078 for 8 bits, at 54 for 24. The fields pushed below must add up to these sizes, or the
    // stored offset points to the wrong place.
    uint32_t offset = 14 + 40 + paletteBytes;
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, offset + static_cast<uint32_t>(rowBytes * height));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    // A positive height means the rows are stored bottom-up, so y = 0 in the pixel loop is the
    // lowest row of the picture.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(rowBytes * height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, bits == 8 ? 256 : 0);
    Put32(out, 0);
    // Palette entries are blue, green, red and a reserved zero; equal colour bytes make entry i
    // the grey of level i. For 24 bits paletteBytes is 0 and nothing is added.
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) out.insert(out.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    for (int y = 0; y < height; ++y) {
        // x counts bytes, not pixels, so the padding is written here as well and the pixel data
        // has exactly the rowBytes * height bytes the header promises.
        for (int x = 0; x < rowBytes; ++x) out.push_back(static_cast<uint8_t>(x * 7 + y * 3));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_authoring_seeds FOLDER\n";
        return 2;
    }
    try {
        fs::path root = argv[1];
        // The folders must exist before the first Write, since opening a stream for output doesn't
        // create them. Folders already there are accepted.
        fs::create_directories(root / "fuzz_script");
        fs::create_directories(root / "fuzz_picture");

        WriteText(root / "fuzz_script" / "minimal.toml", "name = \"PINEWOOD\"\n[[slide]]\nimage = \"a.png\"\n");
        // Gives defaults at the top and overrides some of them per slide, and spells the same
        // setting in different TOML types: effects by name and by number, a background as a string
        // and as an array, dither as a number and as false.
        WriteText(root / "fuzz_script" / "full.toml",
                  "name = \"LAKESIDE\"\nduration = 5\neffect_in = \"fade\"\neffect_out = \"wipe-left\"\n"
                  "fit = \"letterbox\"\nbackground = \"#102030\"\ndither = 0.5\n\n"
                  "[[slide]]\nimage = \"pictures/lake.jpg\"\ntitle = \"The lake at dawn\"\nname = \"LAKE\"\n"
                  "keep_palette = true\nduration = 2.5\n\n"
                  "[[slide]]\nimage = \"pictures/dock.png\"\neffect_in = 10\neffect_out = \"dissolve-23\"\n"
                  "fit = \"fill\"\nbackground = [0, 0, 255]\ndither = false\nflag = true\n\n"
                  "[[slide]]\nimage = \"end.bmp\"\nends_show = true\nfit = \"stretch\"\nduration = 0\n");
        // Several faults at once: a 14-character root name where 8 is the limit, a negative
        // duration, a numeric title, a slide with no image and one with an empty image, an unknown
        // effect and a nested table.
        WriteText(root / "fuzz_script" / "broken.toml",
                  "name = \"zzzTOOLONGNAME\"\nduration = -1\n[[slide]]\ntitle = 12\n[[slide]]\nimage = \"\"\n"
                  "effect_in = \"spin\"\n[slide.extra]\nx = 1\n");
        WriteText(root / "fuzz_script" / "no-slides.toml", "name = \"EMPTY\"\nslide = []\n");

        std::vector<authoring::Rgb8> palette;
        for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 8)});
        std::vector<uint8_t> indices(32 * 20);
        // The remainder keeps each index inside the 16-colour palette. As 32 is a multiple of 16,
        // all rows are alike and show vertical stripes.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 16);
        Write(root / "fuzz_picture" / "palette.png", authoring::EncodeIndexedPng(32, 20, indices, palette));
        std::vector<uint8_t> one = {0};
        Write(root / "fuzz_picture" / "one-pixel.png",
              authoring::EncodeIndexedPng(1, 1, one, std::vector<authoring::Rgb8>{{1, 2, 3}}));

        authoring::GifWriter gif(16, 10);
        authoring::GifPalette gifPalette{};
        for (int i = 0; i < 256; ++i)
            gifPalette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)};
        std::vector<uint8_t> frame(16 * 10);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
        gif.addFrame(frame, gifPalette, 0);
        // Moves each index up by one, from 0..159 to 1..160, so that the second frame differs from
        // the first in every pixel while staying inside the 256-entry palette.
        for (auto& p : frame) p = static_cast<uint8_t>(p + 1);
        gif.addFrame(frame, gifPalette, 50);
        Write(root / "fuzz_picture" / "two-frames.gif", gif.finish(100));

        // One picture for each form Bmp makes: 12 pixels of 8 bits need no row padding, 9 pixels
        // of 24 bits need one byte per row.
        Write(root / "fuzz_picture" / "grey8.bmp", Bmp(12, 7, 8));
        Write(root / "fuzz_picture" / "rgb24.bmp", Bmp(9, 5, 24));
        // The shortest JPEG start: SOI and an APP0 marker, for the format
        // detection and the decoder's first steps.
        Write(root / "fuzz_picture" / "start.jpg",
              {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9});
    } catch (const std::exception& error) {
        std::cerr << "fuzz_make_authoring_seeds: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
