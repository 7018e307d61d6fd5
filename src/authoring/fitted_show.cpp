// The second half of a build, from pictures decoded and fitted to the
// show's slides: palettes shared along keep_palette runs, records filled
// in, the build's warnings; see show_compiler.h.  No file is read here, so
// this half also runs where the pictures are decoded by others (the
// studio's WebAssembly build, src/studio).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <thread>

#include "authoring/fit.h"
#include "authoring/show_compiler.h"
#include "showwriter/show_report.h"

namespace authoring {

namespace {

// Follows the links to the root of i's set. On the way each visited entry is pointed at its
// grandparent, so chains shorten as they are searched. An entry that is its own parent is a root.
// PaletteGroups always hangs the larger root under the smaller, so the root found is also the
// set's first slide.
int Find(std::vector<int>& parent, int i)
{
    while (parent[static_cast<size_t>(i)] != i)
        i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
}

// Whether the slide hands its palette on to the slide after it. A slide that ends the show has no
// successor to hand it to, even with keepPalette set.
bool PassesPalette(const ScriptSlide& slide) { return slide.keepPalette && !slide.endsShow; }

// The groups with each own_palette slide in one of its own, numbered again
// 0.. in the order of their first slides.
std::vector<int> OwnPaletteGroups(const std::vector<ScriptSlide>& slides, std::vector<int> groups)
{
    // PaletteGroups numbers stay below slides.size(), so counting on from there cannot collide
    // with them.
    int next = static_cast<int>(slides.size());
    for (size_t i = 0; i < slides.size(); ++i) {
        if (slides[i].ownPalette) groups[i] = next++;
    }
    // At most one new number is made for each slide, so the group numbers stay below twice the
    // slide count. With groups 0 0 0 and own_palette on the middle slide, the numbers become 0 3 0
    // and then 0 1 0: the outer two still share a palette.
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
    // Smaller leaves the switch for the return below it, so a storage choice that is neither Raw
    // nor RunLength also ends there.
    switch (slide.storage) {
    case ScriptSlide::Storage::Raw: return showwriter::Slide::Storage::Raw;
    case ScriptSlide::Storage::RunLength: return showwriter::Slide::Storage::RunLength;
    case ScriptSlide::Storage::Smaller: break;
    }
    return showwriter::Slide::Storage::Smaller;
}

}  // namespace

// Everything needed from the picture is taken before the last step, since FitToFrame consumes its
// pixels. Size and nativeness are those of the full picture, not of a reduced decode, so later
// warnings and reports speak of the size the user knows. An exception from FitToFrame goes through
// to the caller.
FittedPicture FitPicture(Picture&& picture, const ScriptSlide& slide)
{
    FittedPicture out;
    out.format = picture.format;
    out.width = picture.fullWidth;
    out.height = picture.fullHeight;
    out.native = IsNativeSize(picture.fullWidth, picture.fullHeight);
    out.warnings = std::move(picture.warnings);
    // Palette indices are kept for a native picture alone: after resampling they would no longer
    // match the fitted pixels.
    if (out.native) out.indexed = std::move(picture.indexed);
    out.rgb = FitToFrame(std::move(picture), slide.fit, slide.background);
    return out;
}

std::vector<int> ShowPaletteGroups(const std::vector<ScriptSlide>& slides)
{
    // The keep_palette runs are joined first and the own_palette slides taken out afterwards, so
    // such a slide does not split the run around it.
    return OwnPaletteGroups(slides, PaletteGroups(slides));
}

// Joins each slide that passes its palette on with its successor, as disjoint sets, then numbers
// the sets 0.. in the order of their first slides. With four slides, of which the first and the
// last pass theirs on, the result is 0 0 1 0.
std::vector<int> PaletteGroups(const std::vector<ScriptSlide>& slides)
{
    const int count = static_cast<int>(slides.size());
    std::vector<int> parent(slides.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int k = 0; k < count; ++k) {
        if (!PassesPalette(slides[static_cast<size_t>(k)])) continue;
        // The slide after the last is the first, so a run can wrap around the end of the show. A
        // single slide is its own successor and is left alone by the test for equal roots.
        int a = Find(parent, k), b = Find(parent, (k + 1) % count);
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    // Roots are slide indexes and may have gaps; numberOfRoot gives each root the next free number
    // when it is first met.
    std::vector<int> group(slides.size(), -1), numberOfRoot(slides.size(), -1);
    int next = 0;
    for (int k = 0; k < count; ++k) {
        int root = Find(parent, k);
        if (numberOfRoot[static_cast<size_t>(root)] < 0) numberOfRoot[static_cast<size_t>(root)] = next++;
        group[static_cast<size_t>(k)] = numberOfRoot[static_cast<size_t>(root)];
    }
    return group;
}

// Checks the pictures, drops the unusable ones, chooses a palette for each group and then fills in
// the slide records. Problems with the script or its pictures come back as diagnostics, and after
// an error the result is returned early, without slides or reports. A picture count that differs
// from the slide count is a caller's mistake and throws.
CompiledShow CompileFittedShow(const ShowScript& script, std::vector<FittedPicture> pictures,
                               const CompileProgress& progress, unsigned threads, bool strict)
{
    CompiledShow compiled;
    const auto& all = script.slides;
    const std::string file = script.path.string();
    auto status = [&](const std::string& text) {
        if (progress.status) progress.status(text);
    };
    if (pictures.size() != all.size()) throw std::invalid_argument("one fitted picture is needed for each slide");
    // hardware_concurrency may return 0 when the number is not known; the clamp turns that into
    // one thread.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(all.size()));
    std::mutex mutex;
    std::condition_variable changed;

    int errors = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        std::string picture = "slide " + std::to_string(all[i].number) + ": ";
        std::string named = "the picture '" + all[i].imageText + "' (" + all[i].image.string() + ")";
        // A picture of a pattern (or of a folder) that cannot be used is left
        // out with one warning, unless the build is strict.
        const bool leftOut = !pictures[i].error.empty() && !all[i].pattern.empty() && !strict;
        // The warnings of a left-out picture are dropped here so that its one warning below stands
        // alone.
        for (const std::string& warning : leftOut ? std::vector<std::string>() : pictures[i].warnings) {
            compiled.diagnostics.push_back({file, all[i].imageLine, false, picture + named + ": " + warning});
        }
        if (pictures[i].error.empty()) {
            // The factor comes from the full size: a 160x120 picture in letterbox mode gives 2.0.
            double enlarged = FitEnlargement(pictures[i].width, pictures[i].height, all[i].fit);
            if (enlarged > EnlargementWarning) {
                char factor[32];
                std::snprintf(factor, sizeof factor, "%.1f", enlarged);
                compiled.diagnostics.push_back(
                    {file, all[i].imageLine, false,
                     picture + named + " is " + std::to_string(pictures[i].width) + "x" +
                         std::to_string(pictures[i].height) + " and enlarged " + factor +
                         " times to fit the screen, so it looks blurred; try a larger picture (320x240 or more "
                         "is never enlarged), or one of exactly 320x200, which is used pixel for pixel"});
            }
            continue;
        }
        if (leftOut) {
            compiled.diagnostics.push_back(
                {file, all[i].imageLine, false, picture + named + " is left out: " + pictures[i].error});
            continue;
        }
        ++errors;
        compiled.diagnostics.push_back(
            {file, all[i].imageLine, true, picture + "cannot use " + named + ": " + pictures[i].error});
    }
    // Errors are counted rather than returned at once, so one build names each picture that cannot
    // be used.
    if (errors) return compiled;

    // The slides of the show: those whose pictures could be used, numbered
    // again from 1.
    std::vector<ScriptSlide> slides;
    // Old slide index to new one, -1 for a slide left out. If the second of three is dropped, this
    // holds 0 -1 1.
    std::vector<int> newIndex(all.size(), -1);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!pictures[i].error.empty()) continue;
        newIndex[i] = static_cast<int>(slides.size());
        // Pictures move down in step with the slides, so pictures[i] keeps belonging to slides[i].
        // The target slot is never ahead of i, so no picture still to be looked at is overwritten;
        // the test avoids moving one onto itself.
        if (slides.size() != i) pictures[slides.size()] = std::move(pictures[i]);
        slides.push_back(all[i]);
        slides.back().number = static_cast<int>(slides.size());
    }
    pictures.resize(slides.size());
    if (slides.empty()) {
        compiled.diagnostics.push_back({file, 0, true,
                                        "no picture is left for the show: " +
                                            (all.size() == 1 ? std::string("its one picture")
                                                             : "all " + std::to_string(all.size()) + " pictures") +
                                            " cannot be used"});
        return compiled;
    }

    // The script's order refers to the old indexes, so it is translated, and entries of left-out
    // slides are skipped.
    for (int i : script.imageOrder) {
        if (newIndex[static_cast<size_t>(i)] >= 0) compiled.imageOrder.push_back(newIndex[static_cast<size_t>(i)]);
    }

    // One palette for each group; a slide with own_palette is a group of
    // its own, whatever keep_palette joins it to.
    std::vector<int> groups = ShowPaletteGroups(slides);
    // Group numbers have no gaps, so the highest plus one is their count.
    compiled.groups = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end()) + 1;
    std::vector<SlideReport> reports(slides.size());
    std::vector<showwriter::Slide> out(slides.size());
    std::vector<std::vector<size_t>> members(static_cast<size_t>(compiled.groups));
    // Slides are added in rising order: a group's first member is its earliest slide, and position
    // m here is position m in the palette run's results.
    for (size_t i = 0; i < slides.size(); ++i) members[static_cast<size_t>(groups[i])].push_back(i);
    std::vector<RunPalette> runs(members.size());
    std::vector<std::string> failures(members.size());
    std::atomic<size_t> nextRun{0}, runsDone{0};
    status("choosing colours");
    auto chooseColours = [&] {
        // Each worker claims the next group by the atomic increment, so no group is done twice and
        // each result slot has one writer.
        for (size_t g; (g = nextRun++) < members.size();) {
            std::vector<RunFrame> frames;
            for (size_t i : members[g]) {
                // The frames point into pictures, which must therefore stay unchanged until the
                // workers are joined.
                frames.push_back({&pictures[i].rgb, pictures[i].native,
                                  pictures[i].indexed ? &*pictures[i].indexed : nullptr, slides[i].dither});
            }
            try {
                // With more than one thread, a choosePalette supplied by the caller can be called
                // from several threads at once.
                runs[g] = progress.choosePalette ? progress.choosePalette(g, frames) : PaletteForRun(frames);
            } catch (const std::exception& error) {
                // An exception leaving a thread's function would end the program, so its text is
                // kept for the group and reported after the join.
                failures[g] = error.what();
            }
            {
                // The count is raised under the mutex so that it cannot change between the waiting
                // thread's test and its sleep, which would lose the wake-up.
                std::lock_guard lock(mutex);
                ++runsDone;
            }
            changed.notify_all();
        }
    };
    // One thread: the caller's own (a build in a browser has no others).
    std::vector<std::thread> workers;
    // Here all groups are finished before the loop below starts, so that loop reports once and
    // does not wait.
    if (threads <= 1) chooseColours();
    for (unsigned t = 0; threads > 1 && t < std::min<size_t>(threads, members.size()); ++t)
        workers.emplace_back(chooseColours);
    // Progress is reported from the caller's thread, with the lock released so that workers are
    // not held up. Groups finishing close together may be reported as one step, such as from 1/5
    // to 3/5.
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
    // After the join, runs and failures can be read without the lock.
    for (auto& worker : workers) worker.join();

    // Groups are gone through in order, so which failure is reported does not depend on which
    // thread finished first.
    for (size_t g = 0; g < members.size(); ++g) {
        const std::vector<size_t>& group = members[g];
        if (!failures[g].empty()) {
            compiled.diagnostics.push_back(
                {file, slides[group[0]].line, true, "slide " + std::to_string(group[0] + 1) + ": " + failures[g]});
            return compiled;
        }
        RunPalette& run = runs[g];
        // An own_palette slide is alone in its group, so looking at the first member is enough.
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
            // Each slide of the group gets its own copy of the shared palette, while its pixels
            // are moved out of the run.
            out[i].palette = run.palette;
            SlideReport& report = reports[i];
            report.number = slides[i].number;
            report.image = slides[i].imageText;
            report.format = pictures[i].format;
            report.width = pictures[i].width;
            report.height = pictures[i].height;
            report.fit = slides[i].fit;
            report.native = pictures[i].native;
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
        // The group's fitted pictures are given up as soon as their figures are in the reports;
        // nothing after this reads them.
        for (size_t i : group) pictures[i] = FittedPicture{};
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
            // Copies as many bytes as the record holds, so unreadBytes must have at least that
            // many.
            std::copy_n(slide.unreadBytes->begin(), s.unread->size(), s.unread->begin());
        }

        // Changes through black fill the screen with entry 0 of the palettes
        // on either side.
        bool entersThroughBlack = i == 0 || !PassesPalette(slides[(i + count - 1) % count]);
        // A slide that ends the show is not counted as leaving through black, though the slide
        // after it is counted as entering through it.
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
        // Called in slide order, once the slide's record and report are complete and its warnings
        // are added.
        if (progress.slideDone) progress.slideDone(reports[i]);
    }
    compiled.reports = std::move(reports);
    compiled.slides = std::move(out);
    return compiled;
}

}  // namespace authoring
