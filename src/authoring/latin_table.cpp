// EncodeText by a table of ICU's Latin spellings; see latin_table.h.  The
// steps are the command's (EncodeCodePoints); the runs between kept
// characters are spelt a pair of letters the table knows at a time, else
// one letter.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/latin_table.h"

#include <algorithm>

namespace authoring {

namespace {

bool IsGreekLetter(const LatinTable& table, uint32_t point)
{
    auto at = std::upper_bound(table.greekLetters.begin(), table.greekLetters.end(), point,
                               [](uint32_t p, const CodeRange& range) { return p < range.first; });
    return at != table.greekLetters.begin() && point <= (at - 1)->last;
}

const char* SingleSpelling(const LatinTable& table, uint32_t point)
{
    auto at = std::lower_bound(table.singles.begin(), table.singles.end(), point,
                               [](const LatinSingle& entry, uint32_t p) { return entry.point < p; });
    return at != table.singles.end() && at->point == point ? at->latin : nullptr;
}

const char* PairSpelling(const LatinTable& table, uint32_t first, uint32_t second)
{
    auto before = [](const LatinPair& entry, std::pair<uint32_t, uint32_t> key) {
        return std::pair(entry.first, entry.second) < key;
    };
    auto at = std::lower_bound(table.pairs.begin(), table.pairs.end(), std::pair(first, second), before);
    return at != table.pairs.end() && at->first == first && at->second == second ? at->latin : nullptr;
}

}  // namespace

ShowText EncodeTextWithLatinTable(std::string_view utf8, bool asciiOnly, const LatinTable& table)
{
    const TextSpeller tableSpeller = {
        [&table](uint32_t c) { return IsGreekLetter(table, c); },
        // Not in the table: '?' each, as the command makes them.
        [](uint32_t) { return false; },
        [&table](std::span<const uint32_t> run) {
            std::string latin;
            for (size_t i = 0; i < run.size();) {
                if (i + 1 < run.size()) {
                    if (const char* pair = PairSpelling(table, run[i], run[i + 1])) {
                        latin += pair;
                        i += 2;
                        continue;
                    }
                }
                if (const char* single = SingleSpelling(table, run[i])) {
                    latin += single;
                } else {
                    AppendUtf8(latin, run[i]);
                }
                ++i;
            }
            return latin;
        },
    };
    return EncodeCodePoints(Utf8CodePoints(utf8), asciiOnly, tableSpeller);
}

}  // namespace authoring
