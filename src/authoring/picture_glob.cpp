// Finding pictures by name: glob patterns, a folder's pictures and their natural
// order; see picture_glob.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/picture_glob.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace authoring {

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// -1, 0 or 1: a against b in natural order, without the final tie-break.
int NaturalCompare(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            // The value: without its leading zeros, the longer run is larger.
            size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            std::string_view digitsA = a.substr(startA, endA - startA), digitsB = b.substr(startB, endB - startB);
            if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
            if (int order = digitsA.compare(digitsB)) return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        char ca = Lower(a[i]), cb = Lower(b[j]);
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<std::string_view> Components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

bool PathLess(const std::string& a, const std::string& b)
{
    auto partsA = Components(a), partsB = Components(b);
    for (size_t k = 0; k < partsA.size() && k < partsB.size(); ++k) {
        if (int order = NaturalCompare(partsA[k], partsB[k])) return order < 0;
    }
    if (partsA.size() != partsB.size()) return partsA.size() < partsB.size();
    return a < b;
}

// A component without pattern characters, its backslashes taken away.
std::string Literal(std::string_view component)
{
    std::string text;
    for (size_t i = 0; i < component.size(); ++i) {
        if (component[i] == '\\' && i + 1 < component.size()) ++i;
        text += component[i];
    }
    return text;
}

// Whether c is in the class that starts at pattern[start] (just after its
// '['); end is set past its ']'.  False with end = npos when the class is
// not closed (the '[' then stands for itself).
bool InClass(std::string_view pattern, size_t start, char c, size_t& end)
{
    size_t i = start;
    bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (pattern[i] != ']' || first)) {
        first = false;
        char low = pattern[i];
        if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
        char high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            if (high == '\\' && i + 3 < pattern.size()) {
                high = pattern[i + 3];
                ++i;
            }
            i += 2;
        }
        auto value = [](char x) { return static_cast<unsigned char>(x); };
        if (value(c) >= value(low) && value(c) <= value(high)) found = true;
        ++i;
    }
    if (i >= pattern.size()) {
        end = std::string_view::npos;
        return false;
    }
    end = i + 1;
    return found != negated;
}

// Whether name matches pattern (one component), its case aside: letters
// compared without regard to case (ASCII ones), everywhere in the name.
bool MatchWithoutCase(std::string_view pattern, std::string_view name);

// One walk of the folder tree that enters each folder once, with the set of
// the pattern's components that apply there.  A ** stays in the set for
// the folders below (and lets the component after it apply here too), so
// the walk is linear in the tree, however many ** the pattern holds.
struct Walk {
    std::vector<std::string_view> parts;
    GlobLimits limits;
    std::set<std::string> found;
    std::set<std::string> nearly;  // pictures that only the case of their name kept out
    std::string stopped;           // why the walk stopped early, if it did
    size_t entries = 0;

    static bool Hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

    void walk(const fs::path& folder, const std::string& written, std::vector<size_t> states, size_t depth)
    {
        if (!stopped.empty()) return;
        // A ** also stands for no folder at all.
        for (size_t k = 0; k < states.size(); ++k) {
            if (parts[states[k]] == "**" && states[k] + 1 < parts.size()) states.push_back(states[k] + 1);
        }
        std::sort(states.begin(), states.end());
        states.erase(std::unique(states.begin(), states.end()), states.end());
        if (depth > limits.depth) {
            stopped = "it reaches more than " + std::to_string(limits.depth) + " folders deep (at " + written +
                      "); a pattern looks at most that deep";
            return;
        }

        // The folders below to walk next, each with its components.
        std::map<std::string, std::pair<fs::path, std::vector<size_t>>> below;
        auto descend = [&](const std::string& name, const fs::path& path, size_t state) {
            auto& next = below[name];
            next.first = path;
            next.second.push_back(state);
        };
        bool listing = false;
        for (size_t state : states) {
            std::string_view part = parts[state];
            if (part == "**" || HasGlobCharacters(part)) {
                listing = true;
                continue;
            }
            // A name without pattern characters is looked up, not listed:
            // it may be "..", or a hidden folder named as it is.
            std::string name = Literal(part);
            std::error_code error;
            fs::path path = folder / name;
            if (state + 1 == parts.size()) {
                if (fs::is_regular_file(path, error)) found.insert(written + name);
            } else if (fs::is_directory(path, error)) {
                descend(name, path, state + 1);
            }
        }
        if (listing) list(folder, written, states, descend);
        for (auto& [name, next] : below) {
            walk(next.first, written + name + "/", std::move(next.second), depth + 1);
            if (!stopped.empty()) return;
        }
    }

    template <typename Descend>
    void list(const fs::path& folder, const std::string& written, const std::vector<size_t>& states, Descend& descend)
    {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) return;
        for (const auto& entry : entries) {
            if (++this->entries > limits.entries) {
                stopped = "it looks at more than " + std::to_string(limits.entries) + " files and folders (in " +
                          (written.empty() ? std::string(".") : written) + "); a pattern looks at most at so many";
                return;
            }
            std::string name = entry.path().filename().string();
            std::error_code ignored;
            const bool isFile = entry.is_regular_file(ignored);
            const bool isFolder = entry.is_directory(ignored);
            // Under ** a link to a folder is not followed: it could lead
            // round in a circle.
            const bool isLink = entry.is_symlink(ignored);
            for (size_t state : states) {
                std::string_view part = parts[state];
                const bool last = state + 1 == parts.size();
                if (part == "**") {
                    if (Hidden(name)) continue;
                    if (last && isFile) found.insert(written + name);
                    if (isFolder && !isLink) descend(name, entry.path(), state);
                    continue;
                }
                if (!HasGlobCharacters(part) || (Hidden(name) && part[0] != '.')) continue;
                if (GlobMatch(part, name)) {
                    if (last && isFile) found.insert(written + name);
                    if (!last && isFolder) descend(name, entry.path(), state + 1);
                } else if (last && isFile && IsPictureName(name) && MatchWithoutCase(part, name)) {
                    nearly.insert(written + name);
                }
            }
        }
    }
};

}  // namespace

bool HasGlobCharacters(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '*' || text[i] == '?' || text[i] == '[') {
            return true;
        }
    }
    return false;
}

namespace {

bool ExactMatch(std::string_view pattern, std::string_view name)
{
    // Iterative matching with one point to come back to: the last '*' and
    // the character of name it has swallowed up to.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            char c = pattern[p];
            if (c == '*') {
                while (p < pattern.size() && pattern[p] == '*') ++p;
                starP = p;
                starN = n;
                continue;
            }
            if (c == '?') {
                ++p;
                ++n;
                continue;
            }
            if (c == '[') {
                size_t end = 0;
                bool in = InClass(pattern, p + 1, name[n], end);
                if (end != std::string_view::npos) {
                    if (in) {
                        p = end;
                        ++n;
                        continue;
                    }
                } else if (name[n] == '[') {
                    ++p;
                    ++n;
                    continue;
                }
            } else {
                if (c == '\\' && p + 1 < pattern.size()) c = pattern[p + 1];
                if (c == name[n]) {
                    p += pattern[p] == '\\' && p + 1 < pattern.size() ? 2 : 1;
                    ++n;
                    continue;
                }
            }
        }
        if (starP == std::string_view::npos) return false;
        p = starP;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string LowerText(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return Lower(c); });
    return lower;
}

bool MatchWithoutCase(std::string_view pattern, std::string_view name)
{
    return ExactMatch(LowerText(pattern), LowerText(name));
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view name)
{
    if (ExactMatch(pattern, name)) return true;
    // The extensions (after the last dot) in any case: cameras write .JPG.
    // Not when the pattern's last dot is escaped or within a [...] class.
    size_t dot = pattern.rfind('.'), nameDot = name.rfind('.');
    if (dot == std::string_view::npos || nameDot == std::string_view::npos) return false;
    if (dot > 0 && pattern[dot - 1] == '\\') return false;
    std::string_view extension = pattern.substr(dot + 1);
    size_t close = extension.find(']');
    if (close != std::string_view::npos && extension.substr(0, close).find('[') == std::string_view::npos) return false;
    return ExactMatch(LowerText(extension), LowerText(name.substr(nameDot + 1))) &&
           ExactMatch(pattern.substr(0, dot), name.substr(0, nameDot));
}

bool NaturalLess(std::string_view a, std::string_view b)
{
    if (int order = NaturalCompare(a, b)) return order < 0;
    return a < b;
}

GlobMatches MatchGlob(const fs::path& base, std::string_view pattern, const GlobLimits& limits)
{
    Walk walk;
    walk.limits = limits;
    // Consecutive ** are one: a ** already stands for any number of folders.
    for (std::string_view part : Components(pattern)) {
        if (part == "**" && !walk.parts.empty() && walk.parts.back() == "**") continue;
        walk.parts.push_back(part);
    }
    GlobMatches matches;
    if (walk.parts.empty()) return matches;
    bool absolute = !pattern.empty() && pattern[0] == '/';
    fs::path start = absolute ? fs::path("/") : base;
    std::string written = absolute ? "/" : "";
    if (!absolute && base.empty()) start = ".";
    walk.walk(start, written, {0}, 0);
    matches.error = walk.stopped;
    for (const std::string& path : walk.found) walk.nearly.erase(path);
    matches.paths.assign(walk.found.begin(), walk.found.end());
    matches.caseOnly.assign(walk.nearly.begin(), walk.nearly.end());
    std::sort(matches.paths.begin(), matches.paths.end(), PathLess);
    std::sort(matches.caseOnly.begin(), matches.caseOnly.end(), PathLess);
    return matches;
}

std::vector<std::string> ExpandGlob(const fs::path& base, std::string_view pattern)
{
    GlobMatches matches = MatchGlob(base, pattern);
    if (!matches.error.empty()) throw GlobError(matches.error);
    return std::move(matches.paths);
}

bool IsPictureName(const fs::path& name)
{
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".bmp" || ext == ".webp" ||
           ext == ".tif" || ext == ".tiff" || ext == ".heic" || ext == ".heif" || ext == ".avif";
}

namespace {

// The names of the regular files directly in folder, not hidden, that are
// (or are not) pictures, in natural order.
std::vector<std::string> FilesInFolder(const fs::path& folder, bool pictures)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.empty() || name[0] == '.' || IsPictureName(name) != pictures || !entry.is_regular_file(ignored)) {
            continue;
        }
        if (!pictures && name == "show.toml") continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    return names;
}

}  // namespace

std::vector<std::string> PicturesInFolder(const fs::path& folder) { return FilesInFolder(folder, true); }

std::vector<std::string> OtherFilesInFolder(const fs::path& folder) { return FilesInFolder(folder, false); }

std::vector<std::string> UnreadablePictureNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::error_code error;
        if (name.empty() || name[0] == '.' || !IsPictureName(name) || entry.is_regular_file(error)) continue;
        const fs::file_status target = entry.status(error);
        const char* what = nullptr;
        if (!fs::exists(target)) {
            what = entry.is_symlink(error) ? "a dangling link" : "gone";
        } else if (fs::is_fifo(target)) {
            what = "a FIFO";
        } else if (fs::is_character_file(target) || fs::is_block_file(target)) {
            what = "a device";
        } else if (fs::is_socket(target)) {
            what = "a socket";
        } else if (fs::is_directory(target)) {
            what = "a folder";
        } else {
            what = "not a regular file";
        }
        names.push_back(name + " (" + what + ")");
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    return names;
}

std::string LeftOutUnreadableLine(const std::vector<std::string>& names, size_t shown)
{
    if (names.empty()) return {};
    return "left out " + std::to_string(names.size()) +
           (names.size() == 1 ? " name of a picture that is not a file: " : " names of pictures that are not files: ") +
           FewNames(names, shown);
}

std::string FewNames(const std::vector<std::string>& names, size_t shown)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < shown; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > shown) text += ", ...";
    return text;
}

std::string LeftOutFilesLine(const std::vector<std::string>& names, size_t shown)
{
    if (names.empty()) return {};
    return "left out " + std::to_string(names.size()) +
           (names.size() == 1 ? " file that is not a picture: " : " files that are not pictures: ") +
           FewNames(names, shown);
}

}  // namespace authoring
