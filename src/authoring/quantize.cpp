// One palette for a run of frames, and each frame's pixels in it (libimagequant);
// see quantize.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/quantize.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <libimagequant.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include "showfile/show_layout.h"

namespace authoring {

namespace {

uint32_t Key(const uint8_t* rgb) { return static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]; }

bool SamePalette(const IndexedImage& a, const IndexedImage& b) { return a.palette == b.palette; }

std::optional<RunPalette> KeptPalette(std::span<const RunFrame> frames)
{
    for (const RunFrame& frame : frames) {
        if (!frame.native || !frame.indexed || frame.indexed->translucent ||
            !SamePalette(*frame.indexed, *frames[0].indexed)) {
            return std::nullopt;
        }
    }
    RunPalette run;
    run.method = PaletteMethod::Kept;
    const auto& entries = frames[0].indexed->palette;
    for (size_t i = 0; i < entries.size() && i < 256; ++i) {
        run.palette[i * 3] = To6Bit(entries[i].r);
        run.palette[i * 3 + 1] = To6Bit(entries[i].g);
        run.palette[i * 3 + 2] = To6Bit(entries[i].b);
    }
    run.colours = static_cast<int>(entries.size());
    for (const RunFrame& frame : frames) {
        run.pixels.push_back(frame.indexed->indices);
        run.quality.push_back(100);
    }
    return run;
}

std::optional<RunPalette> ExactPalette(std::span<const RunFrame> frames)
{
    std::vector<uint32_t> colours;
    std::unordered_map<uint32_t, uint8_t> index;
    for (const RunFrame& frame : frames) {
        if (!frame.native) return std::nullopt;
        for (size_t i = 0; i < FrameSize; ++i) {
            uint32_t key = Key(frame.rgb->data() + i * 3);
            if (index.count(key)) continue;
            if (colours.size() == 256) return std::nullopt;
            index.emplace(key, 0);
            colours.push_back(key);
        }
    }
    // Black first: present, or added while there is room.
    auto black = std::find(colours.begin(), colours.end(), 0u);
    if (black != colours.end()) {
        std::rotate(colours.begin(), black, black + 1);
    } else if (colours.size() < 256) {
        colours.insert(colours.begin(), 0u);
    }
    RunPalette run;
    run.method = PaletteMethod::Exact;
    run.colours = static_cast<int>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        index[colours[i]] = static_cast<uint8_t>(i);
        run.palette[i * 3] = To6Bit(static_cast<uint8_t>(colours[i] >> 16));
        run.palette[i * 3 + 1] = To6Bit(static_cast<uint8_t>(colours[i] >> 8));
        run.palette[i * 3 + 2] = To6Bit(static_cast<uint8_t>(colours[i]));
    }
    for (const RunFrame& frame : frames) {
        std::vector<uint8_t> pixels(FrameSize);
        for (size_t i = 0; i < FrameSize; ++i) pixels[i] = index.at(Key(frame.rgb->data() + i * 3));
        run.pixels.push_back(std::move(pixels));
        run.quality.push_back(100);
    }
    return run;
}

struct Liq {
    liq_attr* attr = nullptr;
    liq_histogram* histogram = nullptr;
    liq_result* result = nullptr;
    std::vector<liq_image*> images;
    ~Liq()
    {
        for (liq_image* image : images) liq_image_destroy(image);
        if (result) liq_result_destroy(result);
        if (histogram) liq_histogram_destroy(histogram);
        if (attr) liq_attr_destroy(attr);
    }
};

void Check(liq_error error, const char* what)
{
    if (error != LIQ_OK)
        throw std::runtime_error(std::string("colour quantization failed: ") + what + " (error " +
                                 std::to_string(error) + ")");
}

RunPalette QuantizedPalette(std::span<const RunFrame> frames)
{
    // libimagequant spreads its work over OpenMP threads; for a frame of
    // 320x200 that costs more than it gains (three times as long, with every
    // processor busy), and the show compiler runs several runs at once.
#ifdef _OPENMP
    omp_set_num_threads(1);
#endif
    Liq liq;
    liq.attr = liq_attr_create();
    if (!liq.attr) throw std::runtime_error("colour quantization failed: out of memory");
    Check(liq_set_max_colors(liq.attr, 256), "colours");
    // The DAC keeps 6 bits of each component: the 2 low bits of 8 are lost.
    Check(liq_set_min_posterization(liq.attr, 2), "posterization");
    Check(liq_set_quality(liq.attr, 0, 100), "quality");
    Check(liq_set_speed(liq.attr, 3), "speed");
    liq.histogram = liq_histogram_create(liq.attr);

    std::vector<std::vector<uint8_t>> rgba(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        rgba[f].resize(static_cast<size_t>(FrameSize) * 4);
        for (size_t i = 0; i < FrameSize; ++i) {
            std::copy_n(frames[f].rgb->data() + i * 3, 3, rgba[f].data() + i * 4);
            rgba[f][i * 4 + 3] = 255;
        }
        liq_image* image = liq_image_create_rgba(liq.attr, rgba[f].data(), FrameWidth, FrameHeight, 0);
        if (!image) throw std::runtime_error("colour quantization failed: bad image");
        liq.images.push_back(image);
        Check(liq_histogram_add_image(liq.histogram, liq.attr, image), "histogram");
    }
    Check(liq_histogram_add_fixed_color(liq.histogram, liq_color{0, 0, 0, 255}, 0), "black");
    Check(liq_histogram_quantize(liq.histogram, liq.attr, &liq.result), "palette");

    RunPalette run;
    run.method = PaletteMethod::Quantized;
    run.pixels.assign(frames.size(), std::vector<uint8_t>(FrameSize));
    run.quality.assign(frames.size(), 0);
    // libimagequant refines the palette while it maps; frames are mapped
    // again until the palette no longer moves, so all of them use the same.
    liq_palette palette{};
    for (int pass = 0; pass < 4; ++pass) {
        liq_palette before = *liq_get_palette(liq.result);
        for (size_t f = 0; f < frames.size(); ++f) {
            Check(liq_set_dithering_level(liq.result, std::clamp(frames[f].dither, 0.0f, 1.0f)), "dithering");
            Check(liq_write_remapped_image(liq.result, liq.images[f], run.pixels[f].data(), FrameSize), "mapping");
            int quality = liq_get_remapping_quality(liq.result);
            run.quality[f] = quality >= 0 ? quality : liq_get_quantization_quality(liq.result);
        }
        palette = *liq_get_palette(liq.result);
        bool same =
            palette.count == before.count && std::equal(palette.entries, palette.entries + palette.count,
                                                        before.entries, [](const liq_color& a, const liq_color& b) {
                                                            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                                                        });
        if (same) break;
    }

    run.colours = static_cast<int>(palette.count);
    for (unsigned i = 0; i < palette.count && i < 256; ++i) {
        run.palette[i * 3] = To6Bit(palette.entries[i].r);
        run.palette[i * 3 + 1] = To6Bit(palette.entries[i].g);
        run.palette[i * 3 + 2] = To6Bit(palette.entries[i].b);
    }
    // Black to entry 0 (unused entries are black too).
    for (uint8_t entry = 0;; ++entry) {
        if (run.palette[entry * 3] == 0 && run.palette[entry * 3 + 1] == 0 && run.palette[entry * 3 + 2] == 0) {
            if (entry != 0) {
                for (int c = 0; c < 3; ++c) std::swap(run.palette[c], run.palette[entry * 3 + c]);
                for (auto& pixels : run.pixels) {
                    for (uint8_t& pixel : pixels) pixel = pixel == 0 ? entry : pixel == entry ? 0 : pixel;
                }
                if (entry >= palette.count) run.colours = std::max(run.colours, entry + 1);
            }
            break;
        }
        if (entry == 255) break;
    }
    return run;
}

// libimagequant's scale from its mean square error (of colours as 0..1 in
// its own gamma, weighted) to a quality of 0..100, and back, as
// libimagequant 2 computes them: 0 is any error at all, 100 none.
double QualityToMse(int quality)
{
    if (quality <= 0) return 1e20;
    if (quality >= 100) return 0;
    const double lowQualityFudge = std::max(0.0, 0.016 / (0.001 + quality) - 0.001);
    return lowQualityFudge + 2.5 / std::pow(210.0 + quality, 1.2) * (100.1 - quality) / 100.0;
}

int MseToQuality(double mse)
{
    for (int quality = 100; quality > 0; --quality) {
        if (mse <= QualityToMse(quality) + 0.000001) return quality;
    }
    return 0;
}

// The square error of a frame's pixels each taken to the nearest of the
// palette's colours (as the DAC shows them), summed over the three
// components, per pixel.  The nearest colour is found once for each
// colour of 6 bits a component, the DAC's own; cache holds them (-1 for
// none found yet) for the frames of one run.
// Bits of a DAC level (6).
constexpr int LevelBits = std::bit_width(unsigned{DacLevelMax});

double NearestColourError(const std::vector<uint8_t>& rgb, const showwriter::Palette& palette, int colours,
                          std::vector<int16_t>& cache)
{
    constexpr size_t DacColours = size_t{1} << (3 * LevelBits);
    if (cache.size() != DacColours) cache.assign(DacColours, -1);
    colours = std::clamp(colours, 1, 256);
    uint8_t shown[256 * 3];
    for (int i = 0; i < colours * 3; ++i) shown[i] = To8Bit(palette[static_cast<size_t>(i)]);
    // The entries in the order of their green: the search for the nearest
    // goes out both ways from the pixel's green, and stops each way where
    // the green alone is further than the nearest found.
    int order[256];
    std::iota(order, order + colours, 0);
    std::sort(order, order + colours, [&](int a, int b) { return shown[a * 3 + 1] < shown[b * 3 + 1]; });
    uint8_t greens[256];
    for (int i = 0; i < colours; ++i) greens[i] = shown[order[i] * 3 + 1];
    uint64_t total = 0;
    for (size_t i = 0; i < FrameSize; ++i) {
        const uint8_t* pixel = rgb.data() + i * 3;
        const size_t key =
            size_t{To6Bit(pixel[0])} << (2 * LevelBits) | size_t{To6Bit(pixel[1])} << LevelBits | To6Bit(pixel[2]);
        if (cache[key] < 0) {
            const int r = To8Bit(static_cast<uint8_t>(key >> (2 * LevelBits)));
            const int g = To8Bit(static_cast<uint8_t>(key >> LevelBits & DacLevelBits));
            const int b = To8Bit(static_cast<uint8_t>(key & DacLevelBits));
            int best = 0, bestDistance = INT32_MAX;
            auto consider = [&](int at) {
                const int entry = order[at];
                const int dr = shown[entry * 3] - r, dg = shown[entry * 3 + 1] - g, db = shown[entry * 3 + 2] - b;
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) best = entry, bestDistance = distance;
            };
            const int start = static_cast<int>(std::lower_bound(greens, greens + colours, g) - greens);
            for (int up = start; up < colours && (greens[up] - g) * (greens[up] - g) < bestDistance; ++up) consider(up);
            for (int down = start - 1; down >= 0 && (g - greens[down]) * (g - greens[down]) < bestDistance; --down) {
                consider(down);
            }
            cache[key] = static_cast<int16_t>(best);
        }
        const uint8_t* nearest = shown + cache[key] * 3;
        for (int c = 0; c < 3; ++c) {
            const int difference = pixel[c] - nearest[c];
            total += static_cast<uint64_t>(difference * difference);
        }
    }
    return static_cast<double>(total) / FrameSize;
}

// Each frame's decibels, and for a run of several its own quality: the
// run's figure scaled by the frame's error against the mean of the run's.
void RateFrames(std::span<const RunFrame> frames, RunPalette& run)
{
    std::vector<int16_t> cache;
    std::vector<double> errors;
    for (const RunFrame& frame : frames)
        errors.push_back(NearestColourError(*frame.rgb, run.palette, run.colours, cache));
    double mean = 0;
    for (double error : errors) mean += error / static_cast<double>(errors.size());
    run.runQuality = run.quality.empty() ? 100 : run.quality[0];
    run.decibels.clear();
    for (size_t f = 0; f < frames.size(); ++f) {
        // Per component: the sum of three over three.
        const double componentError = errors[f] / 3;
        run.decibels.push_back(componentError > 0
                                   ? std::min(NoErrorDecibels, 10 * std::log10(255.0 * 255.0 / componentError))
                                   : NoErrorDecibels);
        if (frames.size() > 1 && mean > 0 && run.method == PaletteMethod::Quantized) {
            run.quality[f] = MseToQuality(QualityToMse(run.quality[f]) * errors[f] / mean);
        }
    }
}

}  // namespace

RunPalette PaletteForRun(std::span<const RunFrame> frames)
{
    if (frames.empty()) throw std::invalid_argument("a run has at least one frame");
    RunPalette run;
    if (auto kept = KeptPalette(frames)) {
        run = std::move(*kept);
    } else if (auto exact = ExactPalette(frames)) {
        run = std::move(*exact);
    } else {
        run = QuantizedPalette(frames);
    }
    RateFrames(frames, run);
    return run;
}

}  // namespace authoring
