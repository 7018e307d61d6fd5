// Finding pictures by name: glob patterns in a script's image key, the
// pictures of a folder, and the natural order both come in.
//
// A pattern is matched one path component at a time, as a shell matches:
//   *      any run of characters within one component (also none)
//   ?      any one character
//   [...]  one of the characters listed, with ranges (a-z); [!...] or
//          [^...] one character not listed; a ] first in the list is one
//   **     a whole component: any number of folders (also none); two or
//          more in a row are one
// A backslash makes the next character stand for itself.  Case counts, as
// the file system counts it, except in the extension (after the name's last
// dot): *.jpg matches IMG_1.JPG, since cameras write their names so; IMG*
// does not match img1.jpg (MatchGlob lists such pictures apart, so that a
// script can say what case left out).  Names that begin with a dot are
// matched only by a component that begins with one, and only regular files
// (or links to them) are found, never folders.
//
// Natural order compares runs of digits by their value, so that img2 comes
// before img10, and letters without regard to case; names that differ only
// there are ordered by their bytes, so the order is total.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_PICTURE_GLOB_H
#define LANTERNA_AUTHORING_PICTURE_GLOB_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

// Whether text holds a pattern character (* ? [).
bool HasGlobCharacters(std::string_view text);

// Whether name (one path component) matches pattern (one component; ** is
// taken as *), its extension in any case.
bool GlobMatch(std::string_view pattern, std::string_view name);

// Whether a comes before b in natural order.
bool NaturalLess(std::string_view a, std::string_view b);

// How far the walk of a pattern goes: how many folders deep below where it
// starts, and how many files and folders it looks at in all.
inline constexpr size_t MaxGlobDepth = 64;
inline constexpr size_t MaxGlobEntries = 1'000'000;

struct GlobLimits {
    size_t depth = MaxGlobDepth;
    size_t entries = MaxGlobEntries;
};

struct GlobMatches {
    // The files the pattern matches, in natural order of their paths, each
    // written as the pattern writes its path: "photos/*.jpg" gives
    // "photos/img2.jpg", "photos/img10.jpg".
    std::vector<std::string> paths;
    // The pictures (by extension) that the last component of the pattern
    // would match if case did not count, and does not: *.jpg and
    // IMG_1.JPG match, img*.jpg and IMG_1.JPG do not (only the extension
    // is matched in any case).  In the same order, written the same way.
    std::vector<std::string> caseOnly;
    // Why the walk stopped before its end ("it reaches more than 64 folders
    // deep (at a/b/...)"), or empty; paths then holds what was found so far.
    std::string error;
};

// The files that pattern (relative to base unless absolute) matches.  The
// walk enters each folder once, however many ** the pattern holds, and goes
// no further than limits.  Folders that cannot be read are passed over.
GlobMatches MatchGlob(const std::filesystem::path& base, std::string_view pattern, const GlobLimits& limits = {});

// A pattern whose walk went past its limits.
struct GlobError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// MatchGlob's paths; throws GlobError when the walk went past its limits.
std::vector<std::string> ExpandGlob(const std::filesystem::path& base, std::string_view pattern);

// Whether the file name's extension is one of the pictures lanterna
// reads: .png, .jpg, .jpeg, .gif, .bmp, .webp, .tif, .tiff, .heic, .heif,
// .avif, in any case.
bool IsPictureName(const std::filesystem::path& name);

// The names of the pictures directly in folder (regular files, or links to
// them, with a picture's extension, not hidden), in natural order.
// Throws std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::string> PicturesInFolder(const std::filesystem::path& folder);

// The other files directly in folder: regular files (or links to them)
// without a picture's extension, neither hidden nor the folder's script
// show.toml, in natural order.  Throws std::filesystem::filesystem_error when
// the folder cannot be read.
std::vector<std::string> OtherFilesInFolder(const std::filesystem::path& folder);

// The entries directly in folder, not hidden, named like pictures but not
// regular files (nor links to them), each with what it is: "pipe.png (a
// FIFO)", "gone.jpg (a dangling link)", "tty.png (a device)", in natural
// order.  Throws std::filesystem::filesystem_error when the folder cannot be
// read.
std::vector<std::string> UnreadablePictureNames(const std::filesystem::path& folder);

// The line that names them, at most shown of them: "left out 2 names of
// pictures that are not files: gone.jpg (a dangling link), pipe.png (a
// FIFO)".  Empty for none.
std::string LeftOutUnreadableLine(const std::vector<std::string>& names, size_t shown = 3);

// The first shown of names, joined by ", ", then ", ..." when there are
// more: "a.jpg, b.jpg, c.jpg, ...".
std::string FewNames(const std::vector<std::string>& names, size_t shown = 3);

// The line that names the files a folder's show leaves out, at most
// shown of them and then "...": "left out 3 files that are not pictures:
// photo.psd, notes.txt, ...".  Empty for none.
std::string LeftOutFilesLine(const std::vector<std::string>& names, size_t shown = 3);

}  // namespace authoring

#endif
