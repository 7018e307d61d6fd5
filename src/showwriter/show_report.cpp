#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

#include <cstdio>
#include <sstream>

namespace showwriter {

namespace {

std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string Pad(std::string text, size_t width)
{
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string Effect(uint16_t effect)
{
    return std::to_string(effect) + " " + std::string(EffectName(effect));
}

const SlideInfo* FindSlide(const ShowInfo& info, int number)
{
    for (const auto& slide : info.slides) {
        if (slide.number == number) return &slide;
    }
    return nullptr;
}

}  // namespace

std::string PrintableText(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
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
    out << "show:         " << PrintableText(info.fileName) << " (" << info.fileSize << " bytes)\n";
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
    if (info.countByte < 0) {
        out << "none (the file ends before the slide count)\n";
    } else if (static_cast<size_t>(info.countByte) == info.slides.size()) {
        out << info.countByte << "\n";
    } else {
        out << info.countByte << " counted, " << info.slides.size() << " readable\n";
    }
    if (info.slides.empty()) return out.str();

    struct Column {
        const char* heading;
        size_t width;
    };
    const Column columns[] = {{"#", 3},  {"name", 9},     {"title", 25},    {"offset", 8}, {"size", 6},
                              {"kind", 10}, {"in", 26},    {"out", 26},      {"keep", 5},   {"duration", 9},
                              {"options", 0}};
    std::string heading;
    for (const auto& column : columns) heading += Pad(column.heading, column.width) + (column.width ? " " : "");
    out << heading << "\n";
    for (const auto& slide : info.slides) {
        std::string cells[] = {std::to_string(slide.number),
                               PrintableText(slide.name),
                               PrintableText(slide.title),
                               std::to_string(slide.dataOffset),
                               std::to_string(slide.dataSize),
                               std::string(StorageName(slide.storage)),
                               Effect(slide.effectIn),
                               Effect(slide.effectOut),
                               slide.keepPalette ? "yes" : "no",
                               Seconds(slide.durationSeconds) + " s",
                               PrintableText(slide.options)};
        std::string line;
        for (size_t i = 0; i < std::size(columns); ++i) {
            line += Pad(cells[i], columns[i].width) + (columns[i].width ? " " : "");
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
    return out.str();
}

nlohmann::ordered_json ShowInfoJson(const ShowInfo& info)
{
    using json = nlohmann::ordered_json;
    json document;
    document["file"] = PrintableText(info.fileName);
    document["file_size"] = info.fileSize;
    document["root_name"] = PrintableText(info.rootName);
    document["root_name_source"] = info.rootNameFromSlot ? "slot" : "file-name";
    document["slot_text"] = info.slotText ? json(PrintableText(*info.slotText)) : json(nullptr);
    document["player_image_size"] = info.playerImageSize ? json(*info.playerImageSize) : json(nullptr);
    document["slide_count"] = info.countByte < 0 ? json(nullptr) : json(info.countByte);
    document["slides"] = json::array();
    for (const auto& slide : info.slides) {
        json entry;
        entry["number"] = slide.number;
        entry["name"] = PrintableText(slide.name);
        entry["title"] = PrintableText(slide.title);
        entry["offset"] = slide.dataOffset;
        entry["size"] = slide.dataSize;
        entry["mode"] = slide.modeNumber;
        entry["storage"] = slide.storage == Storage::Unread ? json(nullptr) : json(StorageName(slide.storage));
        entry["effect_in"] = {{"number", slide.effectIn}, {"name", EffectName(slide.effectIn)}};
        entry["effect_out"] = {{"number", slide.effectOut}, {"name", EffectName(slide.effectOut)}};
        entry["keep_palette"] = slide.keepPalette != 0;
        entry["duration"] = slide.durationSeconds;
        entry["options"] = PrintableText(slide.options);
        document["slides"].push_back(std::move(entry));
    }
    document["problems"] = json::array();
    for (const auto& problem : info.problems) {
        document["problems"].push_back({{"kind", ProblemKindName(problem.kind)},
                                        {"slide", problem.slide > 0 ? json(problem.slide) : json(nullptr)},
                                        {"message", PrintableText(problem.message)}});
    }
    return document;
}

std::string FormatProblem(const ShowInfo& info, const Problem& problem)
{
    std::string line = PrintableText(info.fileName) + ": ";
    if (problem.slide > 0) {
        line += "slide " + std::to_string(problem.slide);
        const SlideInfo* slide = FindSlide(info, problem.slide);
        if (slide && !slide->name.empty()) line += " (" + PrintableText(slide->name) + ")";
        line += ": ";
    }
    return line + PrintableText(problem.message);
}

}  // namespace showwriter
