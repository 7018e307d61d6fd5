// lanterna check: every problem of a show file, one line each.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "driver/show_name.h"
#include "lanterna/command_support.h"
#include "lanterna/show_files.h"
#include "showwriter/player_image.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"

namespace {

using lanterna::ExitCode;

struct CheckArguments {
    std::vector<std::string> shows;
};

// The MZ header's fields the DOS loader reads before the player runs.
constexpr size_t MzRelocationCount = 6;     // word: entries in the relocation table
constexpr size_t MzHeaderParagraphs = 8;    // word: the header's size in paragraphs
constexpr size_t MzMinimumAllocation = 10;  // word: paragraphs after the image the program needs
constexpr size_t MzMaximumAllocation = 12;  // word: paragraphs after the image it wants
constexpr size_t MzRelocationTable = 24;    // word: the table's offset in the file
constexpr size_t MzRelocationBytes = 4;     // one entry: offset and segment

uint16_t HeadWord(const std::vector<uint8_t>& head, size_t at)
{
    return at + 2 <= head.size() ? static_cast<uint16_t>(head[at] | head[at + 1] << 8) : 0;
}

// The player image and the catalogue's place: what DOS loads of the file.
std::vector<uint8_t> ReadHead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(CatalogueOffset);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

// The offset of the slot's length byte, whatever that byte holds (the
// show reader takes a slot only with the length the player is made with).
std::optional<size_t> FindSlotAnyLength(const std::vector<uint8_t>& image)
{
    const size_t total = RootNameSignatureLength + 1 + RootNameLength;
    for (size_t at = 0; at + total <= image.size(); ++at) {
        if (std::memcmp(&image[at], LANTERNA_ROOT_NAME_SIGNATURE, RootNameSignatureLength) == 0) {
            return at + RootNameSignatureLength;
        }
    }
    return std::nullopt;
}

// What DOS does with the show before the virtual PC's loader would differ
// from it: the name the player really opens (its slot's length byte, and
// DOS names end at the first zero byte), a relocation table that reaches
// past the MZ header (DOSBox hangs loading 65535 entries), any relocation
// at all (the player has none) and an allocation of 0 paragraphs both as
// minimum and maximum (DOS loads the program high).  Adds
// these to info's problems; a mismatch the reader found is replaced by one
// that names the file the player opens.
void AddLoaderProblems(const std::string& path, showwriter::ShowInfo& info)
{
    const std::vector<uint8_t> head = ReadHead(path);
    if (!info.playerImageSize) return;
    const uint16_t relocations = HeadWord(head, MzRelocationCount);
    const size_t headerBytes = size_t{HeadWord(head, MzHeaderParagraphs)} * 16;
    const size_t tableAt = HeadWord(head, MzRelocationTable);
    if (relocations > 0 && tableAt + size_t{relocations} * MzRelocationBytes > headerBytes) {
        info.problems.push_back({showwriter::ProblemKind::NotAnMzProgram, 0,
                                 "the MZ header lists " + std::to_string(relocations) + " relocations, a table of " +
                                     std::to_string(size_t{relocations} * MzRelocationBytes) + " bytes at offset " +
                                     std::to_string(tableAt) + " that reaches past the header's " +
                                     std::to_string(headerBytes) +
                                     " bytes; DOS would patch the program with what lies there (DOSBox hangs on it)"});
    } else if (relocations > 0) {
        info.problems.push_back({showwriter::ProblemKind::NotAnMzProgram, 0,
                                 "the MZ header lists " + std::to_string(relocations) +
                                     (relocations == 1 ? " relocation" : " relocations") +
                                     "; DOS would patch the player, which has none, with them"});
    }
    if (HeadWord(head, MzMinimumAllocation) == 0 && HeadWord(head, MzMaximumAllocation) == 0) {
        info.problems.push_back({showwriter::ProblemKind::NotAnMzProgram, 0,
                                 "the MZ header's minimum and maximum allocation are 0, so DOS loads the player at "
                                 "the top of memory, with no room for its data; it ends at once"});
    }

    const std::vector<uint8_t> image(head.begin(),
                                     head.begin() + static_cast<long>(std::min(head.size(), *info.playerImageSize)));
    const std::optional<size_t> slot = FindSlotAnyLength(image);
    if (!slot) return;
    const uint8_t lengthByte = image[*slot];
    std::string text(reinterpret_cast<const char*>(&image[*slot + 1]), RootNameLength);
    if (showwriter::IsTemplateText(text)) return;
    // The player's own steps: its length (at most 11), the trailing blanks
    // off, ".exe", cut to 12; DOS reads the name up to a zero byte.
    char name[size_t{ShowPathCapacity} + size_t{RootNameLength}] = {};
    std::memcpy(name, text.data(), RootNameLength);
    uint8_t length = MakeShowFileName(name, std::min<uint8_t>(lengthByte, RootNameLength), ShowPathCapacity);
    std::string opens(name, length);
    opens = opens.substr(0, opens.find('\0'));
    std::string upper = opens;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string fileName = std::filesystem::path(info.fileName).filename().string();
    for (char& c : fileName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A slot as the player is made with it: the reader's word stands.
    if (lengthByte == RootNameLength && opens.size() == length) return;

    std::erase_if(info.problems, [](const showwriter::Problem& problem) {
        return problem.kind == showwriter::ProblemKind::FileNameMismatch;
    });
    std::string why;
    if (lengthByte != RootNameLength) {
        why = "the root name slot's length byte is " + std::to_string(lengthByte) + ", not " +
              std::to_string(RootNameLength) + ", ";
    }
    if (opens.size() < length)
        why += std::string(why.empty() ? "the" : "and the") +
               " root name slot holds a zero byte, where DOS ends the name, ";
    if (opens.empty() || opens.front() == '.') {
        info.problems.push_back(
            {showwriter::ProblemKind::FileNameMismatch, 0,
             why + "so the player opens \"" + opens + "\", a name without a root, and never finds its show file"});
    } else if (upper != fileName) {
        info.problems.push_back({showwriter::ProblemKind::FileNameMismatch, 0,
                                 why + "so the player opens " + upper + " and will not find this file"});
    }
}

ExitCode CheckOne(const std::string& path)
{
    const lanterna::Messages messages;
    showwriter::ShowInfo info;
    try {
        info = lanterna::InspectShowArgument(path);
    } catch (const lanterna::CommandError& error) {
        messages.error(error.what());
        return error.code;
    }
    if (auto why = showwriter::WhyNotAShow(info)) {
        messages.error(showwriter::NameText(path) + ": not a show file: " + *why);
        return ExitCode::Problems;
    }
    AddLoaderProblems(path, info);
    lanterna::ReportShowProblems(messages, info);
    const size_t problems = info.problems.size();
    if (problems == 0) {
        std::cout << showwriter::NameText(path) << ": no problems (" << info.slides.size()
                  << (info.slides.size() == 1 ? " slide" : " slides") << ", root name "
                  << showwriter::PrintableText(info.rootName) << ")\n";
        return ExitCode::Ok;
    }
    std::cout << showwriter::NameText(path) << ": " << problems << (problems == 1 ? " problem" : " problems") << "\n";
    return ExitCode::Problems;
}

int Check(const CheckArguments& arguments)
{
    ExitCode code = ExitCode::Ok;
    for (const auto& show : arguments.shows) code = std::max(code, CheckOne(show));
    return static_cast<int>(code);
}

}  // namespace

void SetUpCheckCommand(CLI::App* command)
{
    auto arguments = std::make_shared<CheckArguments>();
    command->footer(
        "Reads each show file as the player would and names, one line each on stderr, everything\n"
        "that does not fit the show file's format (a bad player image, records cut short, palette\n"
        "values above 63, images that do not decode to exactly 64000 pixels, ...), a file name\n"
        "the player would not find (named as DOS reads the slot: its length byte, up to a zero\n"
        "byte) and what DOS cannot load (an MZ relocation table past the header, any relocation,\n"
        "a header that has DOS load the player high); stdout gets one summary line per file.\n"
        "Exit code 0 when no file has a problem; 1 when one has, or is not a show file at all; 2\n"
        "when one cannot be read.");
    command->add_option("SHOW", arguments->shows, "The show files")->required();
    lanterna::SetCommandBody(command, [arguments] { return Check(*arguments); });
}
