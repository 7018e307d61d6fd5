// The text forms of `lanterna info`: the table of an inspected show file and
// its problem lines; see show_report.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/virtualpc/cp437.h"

namespace showwriter {

namespace {

// Turns an inspected show into a text table, one-line problem reports and a JSON document, working
// from a finished ShowInfo and reading no file itself. Texts taken from the show pass through a
// converter first: the table and problem lines escape control bytes, while the JSON path maps
// bytes to code points of the same number and leaves escaping to the serializer. File names get
// their own treatment, since they may hold real UTF-8. No state is kept between calls, so the
// functions can be called in any order.
std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The characters of UTF-8 text: how wide a terminal shows it.
size_t Width(const std::string& text)
{
    // Counts every byte that is no continuation byte (10xxxxxx), so "é" (C3 A9) counts as one. One
    // column per character suits the table, whose cells hold only ASCII and code page 437
    // characters.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Pad(std::string text, size_t width)
{
    // The comparison has to come first: the subtraction is unsigned and would wrap for a text
    // wider than the column.
    if (Width(text) < width) text.append(width - Width(text), ' ');
    return text;
}

std::string Effect(uint16_t effect) { return std::to_string(effect) + " " + std::string(EffectName(effect)); }

// Searches by the slide's own number, not by index. Returns null when no record carries that
// number, which the caller must check; the pointer is into info and lives no longer than its
// slides.
const SlideInfo* FindSlide(const ShowInfo& info, int number)
{
    for (const auto& slide : info.slides) {
        if (slide.number == number) return &slide;
    }
    return nullptr;
}

// A UTF-8 sequence that starts at text[at], or 0 when none does.
size_t Utf8Length(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // The lead byte alone gives the length. Continuation bytes (80h..BFh) and F8h upwards cannot
    // start a sequence and give 0.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // Checked before the continuation bytes are read, so that a sequence cut off by the end of the
    // text is never read past it.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    if (length == 2 && lead < 0xC2) return 0;  // overlong
    return length;
}

// Empty text counts as UTF-8. Each step moves on by at least one byte, so the loop ends.
bool IsUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        size_t length = Utf8Length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::string ByteText(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Two bytes are enough, as the codes stop at FFh: E9h gives C0h | 3 = C3h, then 80h |
            // 29h = A9h.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string PrintableText(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too (\x5C), so that a literal "\x41" in the text cannot be
        // mistaken for an escaped byte.
        if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    return text;
}

size_t PrintableUtf8Length(std::string_view text, size_t at)
{
    // ASCII gives 0 as well, which leaves it to PrintableText in NameText, the backslash included.
    if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80) return 0;
    const size_t length = Utf8Length(text, at);
    if (length < 2) return 0;
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[at + i])); };
    // The shift leaves the lead byte's payload bits: 1Fh for two bytes, 0Fh for three, 07h for
    // four. C3 A9 becomes 3 << 6 | 29h = E9h.
    uint32_t code = byte(0) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = code << 6 | (byte(i) & 0x3F);
    // The smallest code each length may carry, indexed by length; entries 0 and 1 are never used.
    // E0 80 AF decodes to 2Fh, below 800h, and is refused as overlong.
    static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool hidden = (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                        (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB);
    if (code < Least[length] || code < 0xA0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || hidden) {
        return 0;
    }
    return length;
}

std::string NameText(std::string_view bytes)
{
    std::string text;
    for (size_t at = 0; at < bytes.size();) {
        if (size_t length = PrintableUtf8Length(bytes, at)) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            // Only one byte is escaped before trying again, so a valid character right after a
            // stray byte survives: FF C3 A9 becomes "\xFF" and then "é".
            text += PrintableText(bytes.substr(at, 1));
            ++at;
        }
    }
    return text;
}

std::string ShownText(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // FFh is a no-break space in code page 437 and would look like a blank; it goes to
        // PrintableText and shows as \xFF.
        if (byte >= 0x80 && byte < 0xFF) {
            text += vpc::Cp437ToUtf8(std::string(1, c));
        } else {
            text += PrintableText(std::string_view(&c, 1));
        }
    }
    return text;
}

std::string_view StorageName(Storage storage)
{
    switch (storage) {
    case Storage::Raw: return "raw";
    case Storage::RunLength: return "run-length";
    case Storage::Unread: return "unread";
    }
    return "unread";
}

std::string FormatShowInfo(const ShowInfo& info)
{
    std::ostringstream out;
    out << "show:         " << NameText(info.fileName) << " (" << info.fileSize << " bytes)\n";
    out << "root name:    " << PrintableText(info.rootName)
        << (info.rootNameFromSlot ? " (from the player's root name slot)"
                                  : " (from the file name: the player has no root name slot of ours)")
        << "\n";
    out << "player image: ";
    if (info.playerImageSize) {
        out << *info.playerImageSize << " bytes\n";
    } else {
        out << "none (not an MS-DOS program)\n";
    }
    out << "slides:       ";
    // Must precede the cast below, which would turn -1 into a huge count.
    if (info.countByte < 0) {
        out << "none (the file ends before the slide count)\n";
    } else if (static_cast<size_t>(info.countByte) == info.slides.size()) {
        out << info.countByte << "\n";
    } else {
        out << info.countByte << " counted, " << info.slides.size() << " readable\n";
    }
    if (info.slides.empty()) return out.str();

    // Each column at least its usual width and as wide as its widest cell,
    // the texts escaped first, so that escapes do not push the columns apart.
    const char* headings[] = {"#",  "name", "title", "offset",   "size",   "kind",
                              "in", "out",  "keep",  "duration", "options"};
    // Runs parallel to headings and to the cells of each row: a new column needs an entry at the
    // same place in all three. The last is 0 because that column is never padded.
    const size_t usual[] = {3, 9, 25, 8, 6, 10, 26, 26, 5, 9, 0};
    constexpr size_t columns = std::size(headings);
    std::vector<std::array<std::string, columns>> rows;
    for (const auto& slide : info.slides) {
        rows.push_back({std::to_string(slide.number), ShownText(slide.name), ShownText(slide.title),
                        std::to_string(slide.dataOffset), std::to_string(slide.dataSize),
                        std::string(StorageName(slide.storage)), Effect(slide.effectIn), Effect(slide.effectOut),
                        slide.keepPalette ? "yes" : "no", Seconds(slide.durationSeconds) + " s",
                        PrintableText(slide.options)});
    }
    std::array<size_t, columns> widths{};
    for (size_t i = 0; i < columns; ++i) {
        widths[i] = std::max(usual[i], std::strlen(headings[i]));
        for (const auto& row : rows) widths[i] = std::max(widths[i], Width(row[i]));
    }
    // Takes headings and rows alike through a callable from column index to text. Trailing blanks
    // are dropped, so a slide without options ends right after its duration.
    auto line = [&](auto cell) {
        std::string text;
        for (size_t i = 0; i < columns; ++i)
            text += (i ? " " : "") + (i + 1 < columns ? Pad(cell(i), widths[i]) : cell(i));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << "\n";
    };
    line([&](size_t i) { return std::string(headings[i]); });
    for (const auto& row : rows) line([&](size_t i) { return row[i]; });
    return out.str();
}

nlohmann::ordered_json ShowInfoJson(const ShowInfo& info)
{
    using json = nlohmann::ordered_json;
    json document;
    // A name that is not UTF-8 is mapped byte by byte, so the JSON string stays valid: a lone E9h
    // becomes U+00E9.
    document["file"] = IsUtf8(info.fileName) ? info.fileName : ByteText(info.fileName);
    document["file_size"] = info.fileSize;
    document["root_name"] = ByteText(info.rootName);
    document["root_name_source"] = info.rootNameFromSlot ? "slot" : "file-name";
    // Both branches are wrapped in json to give the conditional one type; a missing value stays in
    // the document as null.
    document["slot_text"] = info.slotText ? json(ByteText(*info.slotText)) : json(nullptr);
    document["player_image_size"] = info.playerImageSize ? json(*info.playerImageSize) : json(nullptr);
    document["slide_count"] = info.countByte < 0 ? json(nullptr) : json(info.countByte);
    // Set before the loop, so that a show without slides gives [] and not a missing key; the
    // problems below do the same.
    document["slides"] = json::array();
    for (const auto& slide : info.slides) {
        json entry;
        entry["number"] = slide.number;
        entry["name"] = ByteText(slide.name);
        entry["title"] = ByteText(slide.title);
        // The same bytes read as code page 437: 82h is U+0082 in "name" but é in "name_text".
        entry["name_text"] = ShownText(slide.name);
        entry["title_text"] = ShownText(slide.title);
        entry["offset"] = slide.dataOffset;
        entry["size"] = slide.dataSize;
        entry["mode"] = slide.modeNumber;
        entry["storage"] = slide.storage == Storage::Unread ? json(nullptr) : json(StorageName(slide.storage));
        entry["effect_in"] = {{"number", slide.effectIn}, {"name", EffectName(slide.effectIn)}};
        entry["effect_out"] = {{"number", slide.effectOut}, {"name", EffectName(slide.effectOut)}};
        entry["keep_palette"] = slide.keepPalette != 0;
        entry["duration"] = slide.durationSeconds;
        entry["options"] = ByteText(slide.options);
        document["slides"].push_back(std::move(entry));
    }
    document["problems"] = json::array();
    for (const auto& problem : info.problems) {
        document["problems"].push_back({{"kind", ProblemKindName(problem.kind)},
                                        {"slide", problem.slide > 0 ? json(problem.slide) : json(nullptr)},
                                        {"message", ByteText(problem.message)}});
    }
    return document;
}

std::string ShowInfoJsonText(const ShowInfo& info)
{
    // The true asks for ASCII-only output; the replace handler puts U+FFFD for invalid UTF-8 where
    // the default would throw.
    return ShowInfoJson(info).dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string FormatProblem(const ShowInfo& info, const Problem& problem)
{
    std::string line = NameText(info.fileName) + ": ";
    if (problem.slide > 0) {
        line += "slide " + std::to_string(problem.slide);
        const SlideInfo* slide = FindSlide(info, problem.slide);
        // The name is left out when the slide's record is not among those read, or when it is
        // empty. Bytes from 80h stay escaped here, so 82h shows as \x82 where the table has é.
        if (slide && !slide->name.empty()) line += " (" + PrintableText(slide->name) + ")";
        line += ": ";
    }
    return line + PrintableText(problem.message);
}

}  // namespace showwriter
