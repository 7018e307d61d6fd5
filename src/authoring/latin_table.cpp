// EncodeText by a table of ICU's Latin spellings; see latin_table.h.  The
// steps are those of the command's (text_encoding_icu.cpp): characters code
// page 437 has are kept, but for Greek words with letters it lacks; the
// runs between kept characters are spelt in Latin, a pair of letters the
// table knows at a time, else one letter.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/latin_table.h"

#include <algorithm>

#include "platform/virtualpc/cp437.h"

namespace authoring {

namespace {

constexpr uint32_t Replacement = 0xFFFD;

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

std::vector<uint32_t> Utf8CodePoints(std::string_view utf8)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        if (!valid) {
            points.push_back(Replacement);
            ++i;
            continue;
        }
        points.push_back(point);
        i += static_cast<size_t>(length);
    }
    return points;
}

ShowText EncodeTextWithLatinTable(std::string_view utf8, bool asciiOnly, const LatinTable& table)
{
    const std::vector<uint32_t> points = Utf8CodePoints(utf8);
    auto codeOf = [&](uint32_t c) {
        int code = vpc::Cp437Code(c);
        return asciiOnly && code >= 0x80 ? -1 : code;
    };
    // A run of Greek letters is kept only when code page 437 has each one.
    std::vector<bool> greekKept(points.size(), true);
    for (size_t i = 0; i < points.size();) {
        if (!IsGreekLetter(table, points[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        bool all = true;
        for (; end < points.size() && IsGreekLetter(table, points[end]); ++end) all = all && codeOf(points[end]) >= 0;
        for (; i < end; ++i) greekKept[i] = all;
    }
    auto kept = [&](size_t i) { return codeOf(points[i]) >= 0 && greekKept[i]; };
    ShowText out;
    auto put = [&](uint32_t c) {
        int code = codeOf(c);
        if (code < 0) {
            out.bytes += '?';
            out.lost = true;
        } else {
            out.bytes += static_cast<char>(code);
        }
    };
    auto spell = [&](const char* latin) {
        for (uint32_t c : Utf8CodePoints(latin)) put(c);
    };
    for (size_t i = 0; i < points.size();) {
        if (kept(i)) {
            put(points[i++]);
            continue;
        }
        if (i + 1 < points.size() && !kept(i + 1)) {
            if (const char* latin = PairSpelling(table, points[i], points[i + 1])) {
                spell(latin);
                i += 2;
                continue;
            }
        }
        if (const char* latin = SingleSpelling(table, points[i])) {
            spell(latin);
        } else {
            put(points[i]);
        }
        ++i;
    }
    return out;
}

}  // namespace authoring
