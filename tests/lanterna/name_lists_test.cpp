// The lists of names kept outside the code agree with the code's one list:
// the bash completion's and the documentation's effects with
// display/effect_table.h, and the --keys help and the unknown key message
// with the virtual PC's key names.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/command_run.h"
#include "display/effect_table.h"
#include "platform/virtualpc/keys.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;

const fs::path SourceDir = LANTERNA_SOURCE_DIR;

std::vector<std::string> TableEffectNames()
{
    std::vector<std::string> names;
    for (const EffectRow& effect : Effects) names.push_back(effect.Name);
    return names;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The text of the first match of pattern's group 1 in text, or "".
std::string Group(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

TEST(NameLists, TheCompletionOffersTheTablesEffects)
{
    std::string script = ReadText(SourceDir / "src/lanterna/completion/lanterna.bash");
    std::string list = Group(script, "_lanterna_effects=\"([^\"]*)\"");
    ASSERT_FALSE(list.empty()) << "no _lanterna_effects in the completion";
    EXPECT_EQ(Words(list), TableEffectNames());
}

TEST(NameLists, TheAuthoringGuideNamesAndNumbersTheTablesEffects)
{
    std::string guide = ReadText(SourceDir / "docs/authoring.md");
    // The keys' table: the effects named in order, then the numbers.
    std::string row = Group(guide, "\\| `effect_in`, `effect_out` \\| ([^\\n]*) \\|\\n");
    std::string expected;
    for (const EffectRow& effect : Effects) expected += "`" + std::string(effect.Name) + "`, ";
    expected += "or their numbers 0 to " + std::to_string(EffectCount - 1);
    EXPECT_EQ(row, expected);
    // The effects' own table: a row for each, name and number, in order.
    std::regex effectRow("\\n\\| `([a-z0-9-]+)` \\| ([0-9]+) \\|");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), effectRow); it != std::sregex_iterator(); ++it) {
        rows.push_back((*it)[2].str() + " " + (*it)[1].str());
    }
    std::vector<std::string> table;
    for (const EffectRow& effect : Effects) table.push_back(std::to_string(effect.Number) + " " + effect.Name);
    EXPECT_EQ(rows, table);
}

TEST(NameLists, TheShowFileDescriptionNumbersTheTablesEffects)
{
    std::string text = ReadText(SourceDir / "docs/show-file.md");
    std::string paragraph = Group(text, "\\nEffects[^:\\n]*: ([\\s\\S]*?)\\n\\n");
    ASSERT_FALSE(paragraph.empty()) << "no paragraph of the effects in docs/show-file.md";
    // "N name" for every effect, in order, and nothing numbered beyond them
    // but the note on the numbers above the last.
    std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
    size_t at = 0;
    for (const EffectRow& effect : Effects) {
        std::string entry = std::to_string(effect.Number) + " " + effect.Name;
        size_t found = paragraph.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry << " missing or out of order in: " << paragraph;
        if (found != std::string::npos) at = found + entry.size();
    }
    EXPECT_NE(paragraph.find("numbers above " + std::to_string(EffectCount - 1) + " as `none`"), std::string::npos)
        << paragraph;
}

// The key names a --keys help lists, a range "f1..f10" as its names.
std::set<std::string> HelpKeyNames(const std::string& help)
{
    std::string list = Group(help, "KEY a character or (.*) \\(a bare T presses space\\)");
    std::set<std::string> names;
    std::regex range("([a-z]+)([0-9]+)\\.\\.\\1([0-9]+)");
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        std::smatch match;
        if (std::regex_match(name, match, range)) {
            for (int n = std::stoi(match[2]); n <= std::stoi(match[3]); ++n)
                names.insert(match[1].str() + std::to_string(n));
        } else {
            names.insert(name);
        }
    }
    return names;
}

TEST(NameLists, TheKeysHelpNamesEveryKeyName)
{
    std::set<std::string> keyNames;
    for (const vpc::NamedKey& key : vpc::NamedKeys()) keyNames.insert(key.name);
    ASSERT_EQ(keyNames.size(), vpc::NamedKeys().size()) << "a key name is listed twice";
    for (const char* command : {"play", "timeline"}) {
        testsupport::Outcome outcome = testsupport::RunLanterna(fs::current_path(), std::string(command) + " --help");
        ASSERT_EQ(outcome.code, 0) << command;
        EXPECT_EQ(HelpKeyNames(outcome.out), keyNames) << "lanterna " << command << " --help:\n" << outcome.out;
    }
}

// The message for an unknown key names every key name, as the help does.
TEST(NameLists, TheUnknownKeyMessageNamesEveryKeyName)
{
    std::set<std::string> keyNames;
    for (const vpc::NamedKey& key : vpc::NamedKeys()) keyNames.insert(key.name);
    testsupport::Outcome outcome =
        testsupport::RunLanterna(fs::current_path(), "play --headless --keys 1=nosuch X.EXE");
    std::string list = Group(outcome.err, "use a character or ([^\\n]*)");
    ASSERT_FALSE(list.empty()) << outcome.err;
    std::set<std::string> named = HelpKeyNames("KEY a character or " + list + " (a bare T presses space)");
    EXPECT_EQ(named, keyNames) << outcome.err;
}

TEST(NameLists, EveryKeyNameGivesItsCodeInAnyCase)
{
    for (const vpc::NamedKey& key : vpc::NamedKeys()) {
        std::string upper = key.name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(vpc::KeyCodeFromName(key.name), key.code) << key.name;
        EXPECT_EQ(vpc::KeyCodeFromName(upper), key.code) << upper;
    }
    // The names of the characters a key list cannot hold press those characters.
    EXPECT_EQ(vpc::KeyCodeFromName("comma"), vpc::KeyCodeFromName(","));
    EXPECT_EQ(vpc::KeyCodeFromName("equals"), vpc::KeyCodeFromName("="));
}

}  // namespace
