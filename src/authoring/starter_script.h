// The show script of a folder of pictures: what `lanterna init` writes for
// its author to edit, and what `lanterna build DIR` builds without writing
// it.  Every show-level key stands in it with its value, each explained in
// a comment, then one [[slide]] table per picture.  It is a script like any
// other: `lanterna build` takes it unchanged.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_STARTER_SCRIPT_H
#define LANTERNA_AUTHORING_STARTER_SCRIPT_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

struct StarterOptions {
    std::string rootName;      // empty: the name line is left as a comment
    std::string rootNameNote;  // a comment line above it (where the name came from), if any
    std::string folderText;    // the pictures' folder as the user named it, for the heading
    double durationSeconds = 5;
    std::string effectIn = "fade";
    std::string effectOut = "fade";
    std::string fit = "letterbox";
    bool keepPalette = false;  // keep_palette = true on every slide
};

struct StarterScript {
    std::string text;
    std::vector<std::string> skipped;  // pictures left out (a name TOML cannot hold; past the 70th)
};

// pictures: the image paths as the script should write them (relative to
// the script's folder), in show order.  Those past the 70th are written as
// comments, so that the script builds as it is.
StarterScript MakeStarterScript(const std::vector<std::string>& pictures, const StarterOptions& options);

// The pictures directly in folder (picture_glob.h's PicturesInFolder), in
// natural order, each as a script in scriptFolder names it.  Throws
// std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::string> FolderPictures(const std::filesystem::path& folder, const std::filesystem::path& scriptFolder);

// text as a TOML basic string, quotes included.
std::string TomlString(std::string_view text);

// Whether text is valid UTF-8 (what a TOML file must be).
bool IsUtf8(std::string_view text);

}  // namespace authoring

#endif
