// Draws the demo show's pictures: procedural art in every format the show
// script takes, at the sizes cameras and painting programs give.
//
//   make_pictures FOLDER
//
// title.png      320x200 palette PNG, 16 colours: goes into the show as it is
// lake.jpg       1600x1200 JPEG: a sunset over a lake
// aurora-1..3    1280x720 PNGs (16:9, letterboxed): one night sky, the
//                aurora moving; shown under one shared palette
// lantern.png    600x900 PNG with transparency: a lantern on the background
// tiles.gif      800x600 GIF, 8 colours: Truchet tiles
// rings.bmp      640x480 BMP: interference rings
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "authoring/gif_writer.h"
#include "authoring/png_file.h"

namespace {

namespace fs = std::filesystem;

// Computes each picture pixel by pixel from formulas and a hash of the coordinates, with no input
// files and no random state, so that a picture does not depend on the run or on the others. The
// photo-like painters work with fractions of the picture's size and Colours of 0..1, which Canvas
// turns into bytes for the stb writers. The tiles and the title choose palette indices instead,
// and their encoded bytes go out through WriteBytes. Every write ends in Check, which stops the
// program at the first failure. main makes the folder first, then runs the painters one after the
// other.
struct Colour {
    double r = 0, g = 0, b = 0;  // 0..1
};

// The weight is clamped here, so callers pass plain ramps that run outside 0..1: Lake's (v - 0.3)
// / 0.28 is negative above v = 0.3 and simply gives the first colour.
Colour Mix(Colour a, Colour b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The sum may exceed 1. Light piles up unclamped and is cut only in Byte, when the pixel is
// stored.
Colour Add(Colour a, Colour b, double k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k}; }

// Rounds before clamping: 0.5 gives 127.5 and so 128, while 1.3 gives 332 and is cut to 255. The
// limits are long because lround returns long.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L)); }

// Value noise and its fractal sum, deterministic.
double Hash(int x, int y, int seed)
{
    // Unsigned arithmetic on purpose: the products wrap round, which would be undefined for int,
    // and negative coordinates convert without trouble.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    // A product carries bits only upwards, so the shifts bring the high bits back down to the low
    // ones, which the result is taken from.
    h = (h ^ (h >> 13)) * 1274126177u;
    // 24 bits divided by their greatest value: the result can be exactly 0 and exactly 1.
    return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}

double Noise(double x, double y, int seed)
{
    // floor, because a cast alone rounds towards zero: -0.5 must fall in cell -1 with fx = 0.5,
    // not in cell 0 with fx = -0.5. Lake's ripples do push x a little below 0.
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    // The slope of this curve is 0 at both ends, so neighbouring cells join without a visible
    // crease.
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
           d = Hash(ix + 1, iy + 1, seed);
    double u = smooth(fx), v = smooth(fy);
    // Bilinear blend, multiplied out. At u = v = 1 the terms cancel down to d.
    return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

// Adds octaves of half the strength and about twice the detail each. Five octaves sum to at most
// 0.96875 and six to 0.984375, never quite 1; thresholds such as the clouds' 0.55 are set against
// that range.
double Fractal(double x, double y, int seed, int octaves = 5)
{
    double sum = 0, amplitude = 0.5;
    for (int o = 0; o < octaves; ++o) {
        // Another seed for each octave, otherwise all of them would repeat one pattern at
        // different sizes.
        sum += amplitude * Noise(x, y, seed + o * 17);
        // Not exactly 2: then every grid line of one octave would be a grid line of the next ones
        // too, and the grid would show.
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum;
}

// Rows from the top down without padding, so a row is width x channels bytes, the stride the PNG
// writers are given. It starts out all zero.
struct Canvas {
    int width, height, channels;
    std::vector<uint8_t> data;
    Canvas(int w, int h, int c) : width(w), height(h), channels(c), data(static_cast<size_t>(w) * h * c) {}
    // There is no bounds check: x and y must lie inside the canvas. It needs 3 or 4 channels, and
    // with 3 the alpha is dropped.
    void set(int x, int y, Colour colour, double alpha = 1)
    {
        uint8_t* p = data.data() + (static_cast<size_t>(y) * width + x) * channels;
        p[0] = Byte(colour.r);
        p[1] = Byte(colour.g);
        p[2] = Byte(colour.b);
        if (channels == 4) p[3] = Byte(alpha);
    }
};

// Ends the whole program with status 1; pictures written before the failure stay in the folder.
void Check(bool ok, const fs::path& path)
{
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // If the file cannot be opened, the stream is already in the failed state and write does
    // nothing, so the Check below reports that case too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), path);
}

// A sunset over a lake between two ranges of hills.
void Lake(const fs::path& path)
{
    const int w = 1600, h = 1200;
    Canvas canvas(w, h, 3);
    const double horizon = 0.58;
    const Colour zenith{0.10, 0.12, 0.35}, glow{0.98, 0.55, 0.25}, sunColour{1.0, 0.93, 0.70};
    // Colour of the sky at a point, v growing downwards. Used for the sky itself, for the haze on
    // the far hills and for the reflection in the water.
    auto sky = [&](double u, double v) {
        // Two ramps in one: at v = 0.44 the inner one is halfway from pink to glow, and the outer
        // one takes 0.76 of that over the zenith colour.
        Colour c = Mix(zenith, Mix({0.75, 0.30, 0.40}, glow, (v - 0.3) / 0.28), v / horizon);
        double clouds = Fractal(u * 6, v * 18, 3);
        c = Mix(c, {0.95, 0.45, 0.45}, std::max(0.0, clouds - 0.55) * 2.2 * (1 - v));
        // 0.75 is height over width, so distances count in picture widths and the sun is round:
        // 0.045 is a radius of 72 pixels.
        double dx = u - 0.62, dy = (v - 0.5) * 0.75;
        double d = std::sqrt(dx * dx + dy * dy);
        c = Add(c, glow, 0.35 * std::exp(-d * 9));
        if (d < 0.045) c = sunColour;
        return c;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = x / double(w), v = y / double(h);
            // The second noise coordinate is fixed, so the ridges depend on u alone: one height
            // per column.
            double far = horizon - 0.06 - 0.10 * Fractal(u * 4, 0.5, 11, 6);
            double near = horizon - 0.02 - 0.16 * std::pow(Fractal(u * 2.5 + 7, 1.5, 23, 6), 1.5);
            Colour c;
            if (v < far) {
                c = sky(u, v);
            } else if (v < horizon) {
                // Between the two ridge lines lies the far range, which takes a quarter of the
                // sky's colour as haze.
                c = v < near ? Mix({0.30, 0.20, 0.35}, sky(u, v), 0.25) : Colour{0.10, 0.07, 0.14};
                c = Mix(c, {0.05, 0.04, 0.08}, Fractal(u * 40, v * 40, 5) * 0.5);
            } else {
                // The water mirrors the sky, broken by ripples.
                double depth = (v - horizon) / (1 - horizon);
                double ripple = std::sin(v * 900 + Fractal(u * 20, v * 60, 9) * 12) * 0.012 * (0.3 + depth);
                // Reflects v about the horizon: 0.68 looks up the sky at 0.48. The clamp keeps a
                // ripple next to the horizon from reaching below it.
                double mirrored = std::clamp(2 * horizon - v + ripple, 0.0, horizon - 0.001);
                c = Mix(sky(u + ripple, mirrored), {0.03, 0.05, 0.12}, 0.35 + 0.5 * depth);
            }
            canvas.set(x, y, c);
        }
    }
    Check(stbi_write_jpg(path.string().c_str(), w, h, 3, canvas.data.data(), 92) != 0, path);
}

// A night sky with stars over hills and green curtains of light, moved by phase.
void Aurora(const fs::path& path, double phase)
{
    const int w = 1280, h = 720;
    Canvas canvas(w, h, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = x / double(w), v = y / double(h);
            Colour c = Mix({0.01, 0.02, 0.07}, {0.05, 0.10, 0.20}, v);
            // Hashed by pixel without the phase, so the stars stand still across the three
            // pictures. About 0.15 % of the pixels pass; the brightness needs a second seed, as
            // the first hash is close to 1 for all of them.
            if (Hash(x, y, 77) > 0.9985) c = Add(c, {1, 1, 0.9}, Hash(x, y, 78));
            for (int band = 0; band < 3; ++band) {
                // The bands lie about 0.30, 0.42 and 0.54 and swing by at most 0.13. The phase
                // enters the two waves with opposite signs, so the curtains change shape instead
                // of just sliding.
                double centre = 0.30 + 0.12 * band + 0.08 * std::sin(u * 6 + phase * 2 + band) +
                                0.05 * std::sin(u * 17 - phase * 3 + band * 2);
                double curtain = std::exp(-std::pow((v - centre) / 0.05, 2)) *
                                 (0.5 + 0.5 * std::sin(u * 90 + phase * 5 + band * 3 + Fractal(u * 8, band, 31) * 6));
                // Long above the centre line, short below it: the light falls to 0.37 at 0.12
                // above, but already at 0.02 below.
                double tail = v < centre ? std::exp((v - centre) / 0.12) : std::exp(-(v - centre) / 0.02);
                Colour light = band == 1 ? Colour{0.55, 0.25, 0.75} : Colour{0.20, 0.95, 0.55};
                c = Add(c, light, 0.55 * curtain * tail + 0.25 * tail * std::exp(-std::pow((v - centre) / 0.15, 2)));
            }
            double hills = 0.80 - 0.10 * Fractal(u * 3, 4.2, 41, 6);
            // Painted last, so the hills hide stars and curtains behind them.
            if (v > hills) c = Mix({0.01, 0.01, 0.03}, {0.02, 0.04, 0.05}, (v - hills) * 4);
            canvas.set(x, y, c);
        }
    }
    Check(stbi_write_png(path.string().c_str(), w, h, 3, canvas.data.data(), w * 3) != 0, path);
}

// A lantern, glowing, on a transparent background.
void Lantern(const fs::path& path)
{
    const int w = 600, h = 900;
    Canvas canvas(w, h, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = (x - w / 2.0) / w, v = y / double(h);
            double halo = std::exp(-(u * u * 9 + std::pow(v - 0.55, 2) * 6) * 3);
            Colour c{1.0, 0.75, 0.35};
            // Outside the lantern the colour stays constant and only the alpha fades, so the glow
            // blends into whatever lies behind.
            double alpha = 0.85 * halo;
            // Half the body's width: 0.16 at its top and bottom, bulging to 0.21 in the middle.
            double bodyHalf = 0.16 + 0.05 * std::sin((v - 0.35) / 0.45 * M_PI);
            bool body = v > 0.35 && v < 0.80 && std::abs(u) < bodyHalf;
            bool cap = v > 0.27 && v < 0.35 && std::abs(u) < 0.20 - (0.35 - v) * 1.2;
            bool base = v > 0.80 && v < 0.85 && std::abs(u) < 0.21;
            // u counts in widths and v in heights, so on 600x900 this ring is an upright oval,
            // about 51 pixels by 76 in radius.
            double ring = std::hypot(u, (v - 0.19) * 1.0);
            bool handle = v < 0.27 && std::abs(ring - 0.085) < 0.012;
            if (body) {
                bool bar = std::abs(u) < 0.012 || std::abs(std::abs(u) - bodyHalf) < 0.015;
                double flame = std::exp(-(u * u * 300 + std::pow((v - 0.58) / 0.08, 2)));
                c = bar ? Colour{0.15, 0.10, 0.08} : Mix({0.95, 0.55, 0.15}, {1.0, 0.98, 0.85}, flame * 1.5);
                alpha = 1;
            } else if (cap || base || handle) {
                c = Mix({0.25, 0.18, 0.12}, {0.55, 0.40, 0.25}, 0.5 + u * 2);
                alpha = 1;
            }
            canvas.set(x, y, c, alpha);
        }
    }
    Check(stbi_write_png(path.string().c_str(), w, h, 4, canvas.data.data(), w * 4) != 0, path);
}

// Truchet tiles in eight colours, as a GIF.
void Tiles(const fs::path& path)
{
    const int w = 800, h = 600, tile = 50;
    authoring::GifPalette palette{};
    const authoring::Rgb8 colours[8] = {{0, 0, 0},      {20, 40, 90},   {40, 90, 160}, {90, 160, 210},
                                        {240, 200, 90}, {230, 120, 60}, {180, 50, 60}, {250, 245, 230}};
    std::copy(std::begin(colours), std::end(colours), palette.begin());
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int tx = x / tile, ty = y / tile;
            double u = (x % tile) / double(tile), v = (y % tile) / double(tile);
            // Hashed by tile, not by pixel, so a whole tile is mirrored or not.
            if (Hash(tx, ty, 5) > 0.5) u = 1 - u;
            // Arcs of radius 0.5 round two opposite corners meet the tile's edges at their
            // midpoints, so lines join up with the neighbours whichever way each tile is turned.
            double a = std::hypot(u, v), b = std::hypot(1 - u, 1 - v);
            double d = std::min(std::abs(a - 0.5), std::abs(b - 0.5));
            // Line, rim and ground: the line is 0.14 of a tile, 7 pixels, wide. Tile (2, 3) draws
            // it in colour 4 + 5 % 3 = 6.
            int colour = d < 0.07 ? 4 + (tx + ty) % 3 : (d < 0.10 ? 7 : 1 + (tx * 3 + ty) % 3);
            pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(colour);
        }
    }
    authoring::GifWriter gif(w, h);
    gif.addFrame(pixels, palette, 0);
    WriteBytes(path, gif.finish(100));
}

// Two sets of rings interfering, as a BMP.
void Rings(const fs::path& path)
{
    const int w = 640, h = 480;
    Canvas canvas(w, h, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double a = std::hypot(x - 220.0, y - 200.0), b = std::hypot(x - 430.0, y - 290.0);
            // t stays within 0..1. Below, the pink is reached at t = 0.625 and the yellow sets in
            // at 0.55, so only the crests turn yellow.
            double t = 0.5 + 0.25 * std::sin(a / 7) + 0.25 * std::sin(b / 9);
            canvas.set(x, y, Mix(Mix({0.05, 0.02, 0.20}, {0.85, 0.25, 0.45}, t * 1.6), {1.0, 0.90, 0.50}, t * 2 - 1.1));
        }
    }
    Check(stbi_write_bmp(path.string().c_str(), w, h, 3, canvas.data.data()) != 0, path);
}

// 5x7 capitals for the title.
const char* Glyph(char c)
{
    // Seven rows of five characters, top row first. The blank default is as long as the others,
    // because Title reads all 35 characters of any glyph.
    switch (c) {
    case 'L': return "10000100001000010000100001000011111";
    case 'A': return "01110100011000111111100011000110001";
    case 'N': return "10001110011010110011100011000110001";
    case 'T': return "11111001000010000100001000010000100";
    case 'E': return "11111100001000011110100001000011111";
    case 'R': return "11110100011000111110101001001010001";
    default: return "00000000000000000000000000000000000";
    }
}

// The title card: a palette picture of 16 colours made for the screen.
void Title(const fs::path& path)
{
    const int w = 320, h = 200;
    std::vector<authoring::Rgb8> palette = {{0, 0, 0},       {8, 12, 40},   {16, 24, 64},    {24, 36, 92},
                                            {36, 52, 120},   {52, 72, 148}, {255, 232, 160}, {252, 196, 92},
                                            {236, 148, 48},  {200, 96, 32}, {140, 56, 24},   {255, 255, 255},
                                            {120, 120, 140}, {60, 60, 76},  {255, 210, 120}, {30, 20, 20}};
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Bands of blue, ordered-dithered into each other.
            static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
            // The pattern shifts the level by -0.5 to 0.4375 before it is cut to a whole number:
            // at y = 100 the level is 3, so half the pixels become 2 and half 3. The clamp is
            // needed at the top, where 0.5 would give index 0.
            double level = 1 + 4.0 * y / h + (bayer[y % 4][x % 4] / 16.0 - 0.5);
            pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(static_cast<int>(level), 1, 5));
        }
    }
    // The word, in glowing blocks of 4x4 pixels with a shadow.
    const std::string word = "LANTERNA";
    // Each letter takes 6 cells, 5 and a gap: 8 x 24 = 192 pixels, so the word starts at x = 64.
    const int cell = 4, left = (w - static_cast<int>(word.size()) * 6 * cell) / 2, top = 60;
    // The shadow of the whole word comes first, so that no letter's shadow covers the face of its
    // neighbour.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < word.size(); ++i) {
            const char* glyph = Glyph(word[i]);
            for (int gy = 0; gy < 7; ++gy) {
                for (int gx = 0; gx < 5; ++gx) {
                    if (glyph[gy * 5 + gx] != '1') continue;
                    for (int py = 0; py < cell; ++py) {
                        for (int px = 0; px < cell; ++px) {
                            int x = left + (static_cast<int>(i) * 6 + gx) * cell + px + (pass == 0 ? 2 : 0);
                            int y = top + gy * cell + py + (pass == 0 ? 2 : 0);
                            // Rows 0 to 6 take the colours 6, 6, 7, 7, 8, 8, 9: bright at the top,
                            // darker towards the foot.
                            uint8_t colour = pass == 0 ? 15 : static_cast<uint8_t>(6 + (gy * 4 / 7));
                            pixels[static_cast<size_t>(y) * w + x] = colour;
                        }
                    }
                }
            }
        }
    }
    // A small lantern glow under the word.
    for (int y = 110; y < 190; ++y) {
        for (int x = 120; x < 200; ++x) {
            double d = std::hypot(x - 160.0, (y - 150.0) * 1.2);
            if (d < 12) pixels[static_cast<size_t>(y) * w + x] = d < 6 ? 11 : 14;
            else if (d < 30 && Hash(x, y, 9) < (30 - d) / 24) pixels[static_cast<size_t>(y) * w + x] = 7;
        }
    }
    WriteBytes(path, authoring::EncodeIndexedPng(w, h, pixels, palette));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures FOLDER\n");
        return 2;
    }
    fs::path folder = argv[1];
    // Before any painter, since the writers do not create folders. A folder that already exists is
    // no error.
    fs::create_directories(folder);
    Title(folder / "title.png");
    Lake(folder / "lake.jpg");
    // The same scene at three phases: sky, stars and hills are identical and only the curtains
    // move.
    Aurora(folder / "aurora-1.png", 0.0);
    Aurora(folder / "aurora-2.png", 0.6);
    Aurora(folder / "aurora-3.png", 1.2);
    Lantern(folder / "lantern.png");
    Tiles(folder / "tiles.gif");
    Rings(folder / "rings.bmp");
    return 0;
}
