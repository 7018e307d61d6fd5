// From a checked show script to the slides of a show file: pictures loaded and
// fitted, palettes shared along keep_palette runs, records filled in; see show_compiler.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_compiler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "authoring/fit.h"
#include "authoring/picture.h"
#include "showfile/show_layout.h"
#include "showwriter/show_report.h"

namespace authoring {

namespace {

struct LoadedSlide {
    bool done = false;
    FittedPicture picture;
};

// The pictures decoded at once hold at most this many pixels between them
// (128 MiB as RGBA; a JPEG's counted as decoded, at its reduced scale), a
// larger one alone: the memory a build takes grows
// with its largest picture, not with the number of threads or slides.
constexpr uint64_t DecodeBudgetPixels = 32ull * 1024 * 1024;

class DecodeBudget {
public:
    void take(uint64_t pixels)
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return inUse_ == 0 || inUse_ + pixels <= DecodeBudgetPixels; });
        inUse_ += pixels;
    }
    void give(uint64_t pixels)
    {
        {
            std::lock_guard lock(mutex_);
            inUse_ -= pixels;
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t inUse_ = 0;
};

// A picture loaded and fitted; its full-size pixels are given up as soon
// as the frame is made.
void Load(const ScriptSlide& slide, LoadedSlide& out, DecodeBudget& budget)
{
    uint64_t taken = 0;
    try {
        // A JPEG is decoded at the smallest scale that leaves the fit twice
        // the pixels it samples, and takes the budget of those pixels only.
        Picture picture = LoadPicture(
            slide.image,
            [&](uint64_t pixels) {
                budget.take(pixels);
                taken = pixels;
            },
            [&](int width, int height) { return LeastSizeForFit(width, height, slide.fit); });
        out.picture = FitPicture(std::move(picture), slide);
    } catch (const std::exception& error) {
        out.picture.error = error.what();
    }
    if (taken) budget.give(taken);
}

}  // namespace

CompiledShow CompileShow(const ShowScript& script, const CompileProgress& progress, unsigned threads, bool strict)
{
    const auto& all = script.slides;
    auto status = [&](const std::string& text) {
        if (progress.status) progress.status(text);
    };

    // Load and fit every picture, several at a time; report in slide order.
    std::vector<LoadedSlide> loaded(all.size());
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(all.size()));
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<size_t> nextSlide{0};
    std::vector<std::thread> workers;
    DecodeBudget budget;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i; (i = nextSlide++) < all.size();) {
                LoadedSlide result;
                Load(all[i], result, budget);
                std::lock_guard lock(mutex);
                loaded[i] = std::move(result);
                loaded[i].done = true;
                changed.notify_all();
            }
        });
    }
    for (size_t i = 0; i < all.size(); ++i) {
        status("loading slide " + std::to_string(i + 1) + "/" + std::to_string(all.size()) + ": " +
               showwriter::NameText(all[i].imageText));
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return loaded[i].done; });
    }
    for (auto& worker : workers) worker.join();

    std::vector<FittedPicture> pictures(loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) pictures[i] = std::move(loaded[i].picture);
    return CompileFittedShow(script, std::move(pictures), progress, threads, strict);
}

}  // namespace authoring
