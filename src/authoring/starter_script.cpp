// The starter show script of a folder of pictures (lanterna init, lanterna
// build DIR); see starter_script.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/starter_script.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "authoring/picture_glob.h"
#include "authoring/text_encoding.h"
#include "display/effect_table.h"
#include "showfile/show_layout.h"

namespace authoring {

namespace {

// Builds the text of a starter show script from a list of picture paths, and finds those paths for
// a folder. MakeStarterScript writes a commented head with the defaults for the show, then one
// [[slide]] table per picture in the order given. A path is checked by IsUtf8 before TomlString
// quotes it into the script; the pictures that get no active table are listed in script.skipped.
// FolderPictures gives paths relative to the script's folder, the form the image key needs.
std::string Number(double value)
{
    // The stream's default format keeps six significant digits and drops trailing zeros, so 5.0 is
    // written as 5 and 2.50 as 2.5.
    std::ostringstream text;
    text << value;
    return text.str();
}

// The longest comment a wrapped comment's line holds: with the column of
// Line's comments, lines stay within 96 characters.
constexpr size_t CommentWidth = 66;

// A key = value line with its comment starting in one column.
std::string Line(const std::string& assignment, const std::string& comment)
{
    std::string line = assignment;
    // Shorter assignments are padded to 28 characters, so the widest comment line is 28 + 2 for "#
    // " + 66 = 96. An assignment of 28 or more gets one space and pushes its comment to the right.
    if (line.size() < 28) line.resize(28, ' ');
    else line += ' ';
    return line + "# " + comment + "\n";
}

// The effects' names, each but the last with its comma.
std::vector<std::string> EffectNameList()
{
    std::vector<std::string> names;
    for (const EffectRow& effect : Effects) names.push_back(effect.Name);
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < names.size(); ++i) names[i] += ",";
    return names;
}

// A comment of lead and words, wrapped to lines of at most CommentWidth.
std::vector<std::string> WrapComment(const std::string& lead, const std::vector<std::string>& words)
{
    std::vector<std::string> lines{lead};
    for (const std::string& word : words) {
        // The 1 is the space before the word: a line of 60 takes a word of 5 (66 in all), but a
        // word of 6 starts a new line. Words are never split, so one longer than CommentWidth
        // still gets a line to itself.
        if (lines.back().size() + 1 + word.size() > CommentWidth) {
            lines.push_back(word);
        } else {
            lines.back() += " " + word;
        }
    }
    return lines;
}

// The title a slide takes by default: the file name's stem without control
// characters, as much of it as a record's title holds in code page 437.
std::string DefaultTitle(const std::string& picture)
{
    std::string stem = std::filesystem::path(picture).stem().string();
    // Goes byte by byte, which leaves UTF-8 intact, since the bytes of its longer sequences are
    // all 0x80 or above. Done before the cut below, so that removed characters take no room in the
    // title.
    stem.erase(std::remove_if(stem.begin(), stem.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
               stem.end());
    return Utf8Fitting(stem, TitleCapacity);
}

}  // namespace

bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence's length; 0 marks a stray continuation byte
        // or a lead byte of 0xF8 and up.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t point = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) return false;
            point = point << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past Unicode's end.
        static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Least is indexed by length. C0 AF decodes to 0x2F, below the 0x80 that two bytes must
        // reach, so it is refused.
        if (point < Least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// Makes a TOML basic string, quotes included. Bytes from 0x80 up pass through unchanged, so the
// caller must see to it that text is UTF-8.
std::string TomlString(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", u);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

StarterScript MakeStarterScript(const std::vector<std::string>& pictures, const StarterOptions& options)
{
    StarterScript script;
    std::string& out = script.text;
    out += "# A Lanterna show script";
    if (!options.folderText.empty()) out += " for the pictures in " + options.folderText;
    out +=
        ", as `lanterna init` writes it.\n"
        "# Edit it as you like, then build the show file with `lanterna build` and this file.\n"
        "# Lines that begin with # are comments; docs/authoring.md explains every key.\n"
        "\n"
        "# The root name: the show file is NAME.EXE, and its player looks for itself under that\n"
        "# name (1 to 8 letters, digits or ! # $ % & ' ( ) - @ ^ _ ` { } ~).  Without it the name is\n"
        "# taken from the output file (-o) or from this file's name.\n";
    if (!options.rootNameNote.empty()) out += "# " + options.rootNameNote + "\n";
    // Without a root name the key is written as a comment, leaving the script valid and showing
    // where the name goes.
    out += (options.rootName.empty() ? "# name = \"MYSHOW\"\n" : "name = " + TomlString(options.rootName) + "\n");
    out += "\n# What every slide takes unless its own table says otherwise.\n";
    out += Line("duration = " + Number(options.durationSeconds),
                "seconds a slide stays once it is fully shown (0 to 3600)");
    std::vector<std::string> effects = WrapComment("how a slide comes in:", EffectNameList());
    for (size_t i = 0; i < effects.size(); ++i) {
        // Only the first line carries the key; the others have an empty assignment, which Line
        // pads so that the list continues in the same column.
        out += Line(i == 0 ? "effect_in = " + TomlString(options.effectIn) : "", effects[i]);
    }
    out += Line("effect_out = " + TomlString(options.effectOut), "how it leaves (the same effects)");
    out += Line("fit = " + TomlString(options.fit), "letterbox: all of the picture, bars around it; fill: the screen");
    out += Line("", "covered, the overflow cut off; stretch: all of it, distorted");
    out += Line("background = \"#000000\"", "the bars' colour, and what transparent pixels show");
    out += Line("dither = 1.0", "how much the reduction to 256 colours dithers: 0 (none) to 1");
    out +=
        "\n"
        "# One [[slide]] table per slide, in show order (at most 70).  A slide may also give\n"
        "# duration, effect_in, effect_out, fit, background, dither, name (9 characters),\n"
        "# title (25), keep_palette = true (the change to the next slide keeps this slide's\n"
        "# palette: both share one), flag = true and ends_show = true.  image may be a pattern:\n"
        "# image = \"photos/*.jpg\" makes one slide of each picture it matches, in natural order.\n";

    size_t written = 0;
    for (const std::string& picture : pictures) {
        // A TOML file must be UTF-8, so such a path cannot be written even as a comment. It does
        // not count towards the slide limit.
        if (!IsUtf8(picture)) {
            script.skipped.push_back(picture);
            continue;
        }
        bool comment = written >= size_t{MaxSlides};
        // True only for the first picture over the limit, as written goes on counting the
        // commented tables; the note thus appears once.
        if (comment && written == size_t{MaxSlides}) {
            out += "\n# A show holds at most 70 slides: the pictures after the 70th are left out.\n";
        }
        // A picture over the limit is both reported as skipped and kept in the text as a commented
        // table, which can be swapped in by hand.
        if (comment) script.skipped.push_back(picture);
        std::string lead = comment ? "# " : "";
        out += "\n" + lead + "[[slide]]\n";
        out += lead + "image = " + TomlString(picture) + "\n";
        out += lead + "title = " + TomlString(DefaultTitle(picture)) + "\n";
        if (options.keepPalette) out += lead + "keep_palette = true\n";
        ++written;
    }
    return script;
}

std::vector<std::string> FolderPictures(const std::filesystem::path& folder, const std::filesystem::path& scriptFolder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names = PicturesInFolder(folder);
    std::error_code error;
    // An empty scriptFolder stands for the current folder. Both paths are made absolute and their
    // links resolved, since lexically_relative compares only the path texts.
    fs::path from = fs::weakly_canonical(fs::absolute(scriptFolder.empty() ? fs::path(".") : scriptFolder), error);
    fs::path to = fs::weakly_canonical(fs::absolute(folder), error);
    fs::path relative = to.lexically_relative(from);
    if (relative.empty() || relative == ".") return names;
    // From /shows to /shows/photos, lake.jpg becomes photos/lake.jpg. generic_string writes
    // forward slashes on Windows too, so the script reads the same on each system.
    for (std::string& name : names) name = (relative / name).generic_string();
    return names;
}

}  // namespace authoring
