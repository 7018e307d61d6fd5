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
    std::string error;
    std::vector<std::string> warnings;
    std::string format;
    int width = 0, height = 0;
    bool native = false;
    std::vector<uint8_t> rgb;             // the fitted frame
    std::optional<IndexedImage> indexed;  // kept for native palette PNGs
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
        out.format = picture.format;
        out.width = picture.fullWidth;
        out.height = picture.fullHeight;
        out.native = IsNativeSize(picture.fullWidth, picture.fullHeight);
        out.warnings = std::move(picture.warnings);
        if (out.native) out.indexed = std::move(picture.indexed);
        out.rgb = FitToFrame(std::move(picture), slide.fit, slide.background);
    } catch (const std::exception& error) {
        out.error = error.what();
    }
    if (taken) budget.give(taken);
}

int Find(std::vector<int>& parent, int i)
{
    while (parent[static_cast<size_t>(i)] != i)
        i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
}

bool PassesPalette(const ScriptSlide& slide) { return slide.keepPalette && !slide.endsShow; }

// The groups with each own_palette slide in one of its own, numbered again
// 0.. in the order of their first slides.
std::vector<int> OwnPaletteGroups(const std::vector<ScriptSlide>& slides, std::vector<int> groups)
{
    int next = static_cast<int>(slides.size());
    for (size_t i = 0; i < slides.size(); ++i) {
        if (slides[i].ownPalette) groups[i] = next++;
    }
    std::vector<int> number(slides.size() * 2, -1);
    int made = 0;
    for (int& group : groups) {
        if (number[static_cast<size_t>(group)] < 0) number[static_cast<size_t>(group)] = made++;
        group = number[static_cast<size_t>(group)];
    }
    return groups;
}

showwriter::Slide::Storage StorageOf(const ScriptSlide& slide)
{
    switch (slide.storage) {
    case ScriptSlide::Storage::Raw: return showwriter::Slide::Storage::Raw;
    case ScriptSlide::Storage::RunLength: return showwriter::Slide::Storage::RunLength;
    case ScriptSlide::Storage::Smaller: break;
    }
    return showwriter::Slide::Storage::Smaller;
}

}  // namespace

std::vector<int> PaletteGroups(const std::vector<ScriptSlide>& slides)
{
    const int count = static_cast<int>(slides.size());
    std::vector<int> parent(slides.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int k = 0; k < count; ++k) {
        if (!PassesPalette(slides[static_cast<size_t>(k)])) continue;
        int a = Find(parent, k), b = Find(parent, (k + 1) % count);
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    std::vector<int> group(slides.size(), -1), numberOfRoot(slides.size(), -1);
    int next = 0;
    for (int k = 0; k < count; ++k) {
        int root = Find(parent, k);
        if (numberOfRoot[static_cast<size_t>(root)] < 0) numberOfRoot[static_cast<size_t>(root)] = next++;
        group[static_cast<size_t>(k)] = numberOfRoot[static_cast<size_t>(root)];
    }
    return group;
}

CompiledShow CompileShow(const ShowScript& script, const CompileProgress& progress, unsigned threads, bool strict)
{
    CompiledShow compiled;
    const auto& all = script.slides;
    const std::string file = script.path.string();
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
               showwriter::PrintableText(all[i].imageText));
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return loaded[i].done; });
    }
    for (auto& worker : workers) worker.join();

    int errors = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        std::string picture = "slide " + std::to_string(all[i].number) + ": ";
        std::string named = "the picture '" + all[i].imageText + "' (" + all[i].image.string() + ")";
        // A picture of a pattern (or of a folder) that cannot be used is left
        // out with one warning, unless the build is strict.
        const bool leftOut = !loaded[i].error.empty() && !all[i].pattern.empty() && !strict;
        for (const std::string& warning : leftOut ? std::vector<std::string>() : loaded[i].warnings) {
            compiled.diagnostics.push_back({file, all[i].imageLine, false, picture + named + ": " + warning});
        }
        if (loaded[i].error.empty()) {
            double enlarged = FitEnlargement(loaded[i].width, loaded[i].height, all[i].fit);
            if (enlarged > EnlargementWarning) {
                char factor[32];
                std::snprintf(factor, sizeof factor, "%.1f", enlarged);
                compiled.diagnostics.push_back(
                    {file, all[i].imageLine, false,
                     picture + named + " is " + std::to_string(loaded[i].width) + "x" +
                         std::to_string(loaded[i].height) + " and enlarged " + factor +
                         " times to fit the screen, so it looks blurred; try a larger picture (320x240 or more "
                         "is never enlarged), or one of exactly 320x200, which is used pixel for pixel"});
            }
            continue;
        }
        if (leftOut) {
            compiled.diagnostics.push_back(
                {file, all[i].imageLine, false, picture + named + " is left out: " + loaded[i].error});
            continue;
        }
        ++errors;
        compiled.diagnostics.push_back(
            {file, all[i].imageLine, true, picture + "cannot use " + named + ": " + loaded[i].error});
    }
    if (errors) return compiled;

    // The slides of the show: those whose pictures could be used, numbered
    // again from 1.
    std::vector<ScriptSlide> slides;
    std::vector<int> newIndex(all.size(), -1);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!loaded[i].error.empty()) continue;
        newIndex[i] = static_cast<int>(slides.size());
        if (slides.size() != i) loaded[slides.size()] = std::move(loaded[i]);
        slides.push_back(all[i]);
        slides.back().number = static_cast<int>(slides.size());
    }
    loaded.resize(slides.size());
    if (slides.empty()) {
        compiled.diagnostics.push_back({file, 0, true,
                                        "no picture is left for the show: " +
                                            (all.size() == 1 ? std::string("its one picture")
                                                             : "all " + std::to_string(all.size()) + " pictures") +
                                            " cannot be used"});
        return compiled;
    }

    for (int i : script.imageOrder) {
        if (newIndex[static_cast<size_t>(i)] >= 0) compiled.imageOrder.push_back(newIndex[static_cast<size_t>(i)]);
    }

    // One palette for each group; a slide with own_palette is a group of
    // its own, whatever keep_palette joins it to.
    std::vector<int> groups = OwnPaletteGroups(slides, PaletteGroups(slides));
    compiled.groups = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end()) + 1;
    std::vector<SlideReport> reports(slides.size());
    std::vector<showwriter::Slide> out(slides.size());
    std::vector<std::vector<size_t>> members(static_cast<size_t>(compiled.groups));
    for (size_t i = 0; i < slides.size(); ++i) members[static_cast<size_t>(groups[i])].push_back(i);
    std::vector<RunPalette> runs(members.size());
    std::vector<std::string> failures(members.size());
    std::atomic<size_t> nextRun{0}, runsDone{0};
    status("choosing colours");
    workers.clear();
    for (unsigned t = 0; t < std::min<size_t>(threads, members.size()); ++t) {
        workers.emplace_back([&] {
            for (size_t g; (g = nextRun++) < members.size();) {
                std::vector<RunFrame> frames;
                for (size_t i : members[g]) {
                    frames.push_back({&loaded[i].rgb, loaded[i].native,
                                      loaded[i].indexed ? &*loaded[i].indexed : nullptr, slides[i].dither});
                }
                try {
                    runs[g] = PaletteForRun(frames);
                } catch (const std::exception& error) {
                    failures[g] = error.what();
                }
                {
                    std::lock_guard lock(mutex);
                    ++runsDone;
                }
                changed.notify_all();
            }
        });
    }
    for (size_t reported = 0; reported < members.size();) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return runsDone > reported; });
        if (runsDone > reported) {
            reported = runsDone;
            lock.unlock();
            status("choosing colours: " + std::to_string(reported) + "/" + std::to_string(members.size()) +
                   " palettes");
        }
    }
    for (auto& worker : workers) worker.join();

    for (size_t g = 0; g < members.size(); ++g) {
        const std::vector<size_t>& group = members[g];
        if (!failures[g].empty()) {
            compiled.diagnostics.push_back(
                {file, slides[group[0]].line, true, "slide " + std::to_string(group[0] + 1) + ": " + failures[g]});
            return compiled;
        }
        RunPalette& run = runs[g];
        if (slides[group[0]].ownPalette && run.method != PaletteMethod::Kept) {
            compiled.diagnostics.push_back(
                {file, slides[group[0]].imageLine, true,
                 "slide " + std::to_string(slides[group[0]].number) +
                     ": own_palette keeps the palette and the "
                     "indices of a 320x200 palette PNG without transparency, and the picture '" +
                     slides[group[0]].imageText + "' is none"});
            return compiled;
        }
        for (size_t m = 0; m < group.size(); ++m) {
            size_t i = group[m];
            out[i].pixels = std::move(run.pixels[m]);
            out[i].palette = run.palette;
            SlideReport& report = reports[i];
            report.number = slides[i].number;
            report.image = slides[i].imageText;
            report.format = loaded[i].format;
            report.width = loaded[i].width;
            report.height = loaded[i].height;
            report.fit = slides[i].fit;
            report.native = loaded[i].native;
            report.method = run.method;
            report.quality = run.quality[m];
            report.decibels = run.decibels[m];
            report.groupQuality = run.runQuality;
            report.group = static_cast<int>(g);
            report.groupSize = static_cast<int>(group.size());
            report.colours = run.colours;
            if (run.method == PaletteMethod::Quantized && report.quality < QualityWarning) {
                std::string advice = group.size() > 1
                                         ? "try giving it a palette of its own (no keep_palette between it and "
                                           "its neighbours), since " +
                                               std::to_string(group.size()) + " slides share this one"
                                         : "try a picture with fewer colours or smoother areas";
                if (slides[i].dither < 1.0f) advice += ", or more dithering (dither = 1)";
                // The slide's own figures; in a group, the group's beside them.
                char own[96];
                std::snprintf(own, sizeof own, " (%.1f dB", report.decibels);
                std::string figures = own;
                if (group.size() > 1) {
                    figures += "; quality " + std::to_string(run.runQuality) + " for the group as a whole";
                }
                figures += ")";
                compiled.diagnostics.push_back({file, slides[i].imageLine, false,
                                                "slide " + std::to_string(slides[i].number) + ": the picture '" +
                                                    slides[i].imageText + "' keeps quantization quality " +
                                                    std::to_string(report.quality) + " (below " +
                                                    std::to_string(QualityWarning) + ") in 256 colours" + figures +
                                                    " and may show banding; " + advice});
            }
        }
        for (size_t i : group) loaded[i] = LoadedSlide{};
    }

    const size_t count = slides.size();
    for (size_t i = 0; i < count; ++i) {
        const ScriptSlide& slide = slides[i];
        showwriter::Slide& s = out[i];
        s.name = slide.name;
        s.title = slide.title;
        s.effectIn = slide.effectIn;
        s.effectOut = slide.effectOut;
        s.keepPalette = slide.keepPalette;
        s.durationSeconds = slide.durationSeconds;
        s.options = slide.options();
        if (slide.storedDuration) s.storedDuration = *slide.storedDuration;
        s.storage = StorageOf(slide);
        if (slide.unreadBytes) {
            s.unread.emplace();
            std::copy_n(slide.unreadBytes->begin(), s.unread->size(), s.unread->begin());
        }

        // Changes through black fill the screen with entry 0 of the palettes
        // on either side.
        bool entersThroughBlack = i == 0 || !PassesPalette(slides[(i + count - 1) % count]);
        bool leavesThroughBlack = !slide.keepPalette && !slide.endsShow;
        bool blackFirst = s.palette[0] == 0 && s.palette[1] == 0 && s.palette[2] == 0;
        if (!blackFirst && (entersThroughBlack || leavesThroughBlack)) {
            compiled.diagnostics.push_back(
                {file, slide.imageLine, false,
                 "slide " + std::to_string(slide.number) + ": palette entry 0 of '" + slide.imageText +
                     "' is not black, and the change through black fills the screen with it; put black first "
                     "in the picture's palette"});
        }
        reports[i].of = static_cast<int>(count);
        if (progress.slideDone) progress.slideDone(reports[i]);
    }
    compiled.reports = std::move(reports);
    compiled.slides = std::move(out);
    return compiled;
}

}  // namespace authoring
