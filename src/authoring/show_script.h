// The show script: a TOML file that describes a show.
//
//   name = "PINEWOOD"            # the root name: 1..8 characters of a DOS file name
//                                # (optional: the command then takes a file's name)
//   duration = 5                 # defaults for every slide (all optional)
//   effect_in = "fade"
//   effect_out = "fade"
//   fit = "letterbox"            # letterbox, fill or stretch
//   background = "#000000"       # or [r, g, b], 0..255
//   dither = 1.0                 # 0 (none) .. 1 (full)
//
//   [[slide]]                    # one table per slide, in show order
//   image = "pictures/lake.jpg"  # relative to the script's folder; a pattern such as
//                                # "photos/*.jpg" makes one slide per picture (picture_glob.h)
//   title = "The lake at dawn"
//   keep_palette = true          # the change to the next slide keeps this palette
//
// Slide keys: image (required), duration, effect_in, effect_out,
// keep_palette, ends_show (option "X"), flag (option "F"), name, title, fit,
// background, dither.  Effects are named as showwriter::EffectName names
// them, or numbered (display/effect_table.h; a number the player has no
// effect for, up to 65535, is taken with a warning).
//
// Keys that keep what a show file read back holds (lanterna init --from
// writes them where they are needed; see show_import.h):
//   image_order = [2, 1, 3]      # show key: the stored images in the file, by
//                                # slide number (default: slide order)
//   options = "FX"               # the option letters as stored (instead of
//                                # ends_show and flag, which it sets)
//   storage = "raw"              # or "run-length" (default: the smaller)
//   duration_real48 = "81 00 00 00 00 40"   # the duration's six bytes, as
//                                # stored (instead of duration)
//   own_palette = true           # the slide's picture, a 320x200 palette PNG,
//                                # keeps its palette and indices even where
//                                # keep_palette joins it to other slides
//   unread_bytes = "13 00 ..."   # the record's 47 bytes the player never reads
//                                # (showwriter::UnreadBytes), in hexadecimal
// Names, titles and options are stored in code page 437 (show_text.h).
//
// Parsing checks everything that can be checked without the pictures and
// reports every problem found, each with the file and line.  Diagnostic
// texts escape every byte outside printable ASCII (\x1B), so that nothing
// from the script reaches a terminal raw.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_SHOW_SCRIPT_H
#define LANTERNA_AUTHORING_SHOW_SCRIPT_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostplayer/run_options.h"

namespace authoring {

enum class FitMode { Letterbox, Fill, Stretch };

std::string_view FitModeName(FitMode mode);

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// The longest slide the script accepts, in seconds (the virtual PC follows
// a show of such slides to the end of its cycle).
inline constexpr double MaxDurationSeconds = hostplayer::MaxSlideSeconds;
// One tick of the BIOS clock the player counts (1/18.2 s), a little less:
// the player ends a slide of this duration, or any shorter one above 0, at
// the first tick after it is fully shown.  A shorter duration in a script
// is stored as this one, with a warning.
inline constexpr double OneTickSeconds = 0.054945;
// The largest show script read: 4 MiB.
inline constexpr uint64_t MaxScriptBytes = 4ull * 1024 * 1024;
// The longest root name: the player looks for NAME.EXE, an 8.3 name.
inline constexpr size_t MaxRootNameLength = 8;

struct ScriptSlide {
    int number = 0;               // 1-based
    int line = 0;                 // the line of its [[slide]] header
    int imageLine = 0;            // the line of its image key
    std::string imageText;        // as written in the script, or the path its pattern matched
    std::string pattern;          // the image pattern the slide comes from, if any
    std::filesystem::path image;  // resolved against the script's folder
    std::string name;             // at most 9 characters
    std::string title;            // at most 25 characters
    double durationSeconds = 5;
    uint16_t effectIn = 1;
    uint16_t effectOut = 1;
    bool keepPalette = false;
    bool endsShow = false;
    bool flag = false;
    FitMode fit = FitMode::Letterbox;
    Rgb8 background;
    float dither = 1.0f;
    std::optional<std::string> optionLetters;              // the options key, as stored
    std::optional<std::array<uint8_t, 6>> storedDuration;  // the duration_real48 key
    enum class Storage { Smaller, Raw, RunLength } storage = Storage::Smaller;
    bool ownPalette = false;
    std::optional<std::vector<uint8_t>> unreadBytes;  // the unread_bytes key: 47 bytes

    // The option letters stored in the record: the options key, else "X"
    // and/or "F".
    std::string options() const;
};

struct ShowScript {
    std::filesystem::path path;
    std::string rootName;  // upper-cased; empty when the script names none
    int rootNameLine = 0;
    std::string title;  // UTF-8: the title of the show's web page (build --html); empty: none given
    std::vector<ScriptSlide> slides;
    std::vector<int> imageOrder;  // 0-based slide indexes, the image_order key; empty for slide order
};

// A message about a place in a file: "FILE:LINE: error: what is wrong".
// message holds the texts from the script as they are; text() escapes them.
struct Diagnostic {
    std::string file;
    int line = 0;       // 0: the file as a whole
    bool error = true;  // false: a warning
    std::string message;

    std::string text() const;
};

struct ScriptResult {
    std::optional<ShowScript> script;     // set when there is no error
    std::vector<Diagnostic> diagnostics;  // errors and warnings, in file order

    bool ok() const { return script.has_value(); }
};

// Reads and checks a script; messages name the file as path gives it.  A
// script is a regular file of at most MaxScriptBytes: a folder, a FIFO or a
// device is refused at once, with what it is, and a file that cannot be
// opened with the system's reason.
ScriptResult ParseShowScript(const std::filesystem::path& path);
ScriptResult ParseShowScriptText(std::string_view text, const std::filesystem::path& path);

// Why name (upper-cased here) cannot be the root name, or nothing: at most
// 8 characters, and a name showwriter::RootNameProblem accepts.  written is
// the name as given, for the message (name when empty).
std::optional<std::string> RootNameError(std::string_view name, std::string_view written = {});

// A root name made from text (a folder's or a file's name): upper-cased,
// each run of characters a DOS name cannot hold made one '_', cut to 8
// characters.  Sets *made, or says why no root name can be made of it (no
// usable character, a device's name, ...).
std::optional<std::string> MakeRootName(std::string_view text, std::string* made);

// The effect number for a name ("wipe-left", any case) or nothing.
std::optional<uint16_t> EffectNumber(std::string_view name);

}  // namespace authoring

#endif
