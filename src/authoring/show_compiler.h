// From a checked show script to the slides of a show file: every picture
// loaded and fitted (in parallel), each run of slides joined by
// keep_palette given one palette, and the slides' records filled in.
//
// The build is in two halves: CompileShow loads the pictures (files, image
// libraries) and gives them to CompileFittedShow (fitted_show.cpp), which
// reads no file and links no image library, so that the studio's
// WebAssembly build (src/studio) makes the same show from pictures a
// browser decoded.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_SHOW_COMPILER_H
#define LANTERNA_AUTHORING_SHOW_COMPILER_H

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/picture.h"
#include "authoring/quantize.h"
#include "authoring/show_script.h"
#include "showwriter/show_builder.h"

namespace authoring {

// The palette group of each slide, numbered 0.. in the order of their first
// slides.  Slide k (keep_palette, not ending the show) passes its palette
// on to the slide after it; the last slide's goes to slide 1 when the show
// comes round again, so a run may wrap.
std::vector<int> PaletteGroups(const std::vector<ScriptSlide>& slides);

// The palette of each slide of a show as the build chooses them: the
// groups of PaletteGroups with each own_palette slide in one of its own,
// numbered again 0.. in the order of their first slides.
std::vector<int> ShowPaletteGroups(const std::vector<ScriptSlide>& slides);

// A picture enlarged more than this many times to fit the screen looks
// blurred, and the build warns.
inline constexpr double EnlargementWarning = 2.0;
// A slide quantized with a quality below this (0..100, libimagequant's
// figure for how close the mapped picture is to the original) shows
// coarse dithering, or banding without it, and the build warns.  Photos
// reach 90 and more; very colourful pictures 50 to 70, which dithering
// still hides; pictures of different colours under one palette, or noise,
// fall below 40.
inline constexpr int QualityWarning = 40;

struct SlideReport {
    int number = 0;
    int of = 0;         // slides in the show (those of pictures left out not counted)
    std::string image;  // as the script names it
    std::string format;
    int width = 0, height = 0;  // of the picture
    FitMode fit = FitMode::Letterbox;
    bool native = false;  // 320x200, used pixel for pixel
    PaletteMethod method = PaletteMethod::Quantized;
    int quality = 0;       // 0..100, of this slide in its group's palette
    double decibels = 0;   // this slide's error in its group's palette (RunPalette::decibels)
    int groupQuality = 0;  // 0..100, libimagequant's figure for the whole group
    int group = 0;         // palette group
    int groupSize = 1;     // slides sharing the palette
    int colours = 0;       // palette entries used by the group
};

struct CompileProgress {
    std::function<void(const std::string&)> status;     // what is being done now
    std::function<void(const SlideReport&)> slideDone;  // in slide order
    // When set, chooses the palette of group g (ShowPaletteGroups' number)
    // instead of PaletteForRun, which it must equal: the studio has its
    // groups' palettes chosen by other modules, each in a Web Worker.
    std::function<RunPalette(size_t group, std::span<const RunFrame> frames)> choosePalette;
};

struct CompiledShow {
    std::vector<showwriter::Slide> slides;
    std::vector<SlideReport> reports;
    std::vector<Diagnostic> diagnostics;  // errors (then no slides) and warnings
    int groups = 0;
    std::vector<int> imageOrder;  // the script's image_order for these slides (0-based); empty for slide order

    bool ok() const { return !slides.empty(); }
};

// A slide's picture, decoded and fitted to the frame, or why it cannot be
// used.
struct FittedPicture {
    std::string error;  // empty when the picture can be used
    std::vector<std::string> warnings;
    std::string format;
    int width = 0, height = 0;            // of the picture
    bool native = false;                  // 320x200, used pixel for pixel
    std::vector<uint8_t> rgb;             // the fitted frame
    std::optional<IndexedImage> indexed;  // kept for native palette PNGs
};

// Fits a decoded picture for its slide; its full-size pixels are given up.
FittedPicture FitPicture(Picture&& picture, const ScriptSlide& slide);

// The show from one fitted picture for each of the script's slides, in
// slide order (std::invalid_argument for another count); threads and
// strict as for CompileShow.  threads 1 uses the caller's thread alone.
CompiledShow CompileFittedShow(const ShowScript& script, std::vector<FittedPicture> pictures,
                               const CompileProgress& progress = {}, unsigned threads = 0, bool strict = false);

// threads: 0 for one per processor (at most 8).  A picture that cannot be
// used (the loader's error) is an error when the script names it, or when
// strict; one a pattern matched is left out with a warning, and the show is
// made of the others, numbered again from 1 (an error when none is left).
CompiledShow CompileShow(const ShowScript& script, const CompileProgress& progress = {}, unsigned threads = 0,
                         bool strict = false);

}  // namespace authoring

#endif
