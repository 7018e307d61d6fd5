// Texts in code page 437 and in ASCII (text_encoding.h): what the command and
// the studio share, over EncodeText, which each has its own of
// (text_encoding_icu.cpp with ICU, the studio's without).
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/text_encoding.h"

#include "platform/virtualpc/cp437.h"

namespace authoring {

// The lead byte's high bits give the sequence length, and 0 marks a byte that cannot start one,
// such as a stray continuation byte.
std::vector<uint32_t> Utf8CodePoints(std::string_view utf8)
{
    constexpr uint32_t Replacement = 0xFFFD;
    std::vector<uint32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        // The mask drops the length bits and each later byte adds six: for é, C3 A9, the lead
        // leaves 3, and 3 << 6 | 29h is E9h.
        uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length is checked against the end first, so the loop below never reads past a
        // truncated sequence.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        if (!valid) {
            points.push_back(Replacement);
            // Only one byte is passed over, so decoding resumes at the very next one: a euro sign
            // cut to E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        points.push_back(point);
        i += static_cast<size_t>(length);
    }
    return points;
}

// The inverse of the decoding above, with the shortest form for each range: U+20AC falls in the
// third and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

ShowText EncodeCodePoints(std::span<const uint32_t> points, bool asciiOnly, const TextSpeller& speller)
{
    auto codeOf = [&](uint32_t c) {
        // In ASCII mode a code of 80h or more counts as missing, which sends é to the speller
        // instead of keeping it as 82h.
        int code = vpc::Cp437Code(c);
        return asciiOnly && code >= 0x80 ? -1 : code;
    };
    // A run of Greek letters is kept only when code page 437 has each of
    // them (ΣΩ, or π alone); a Greek word with others goes whole to the
    // speller, so that it is spelt in Latin throughout.
    std::vector<bool> greekKept(points.size(), true);
    for (size_t i = 0; i < points.size();) {
        if (!speller.isGreekLetter(points[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        bool all = true;
        for (; end < points.size() && speller.isGreekLetter(points[end]); ++end) all = all && codeOf(points[end]) >= 0;
        // The verdict covers the whole run, and i ends at the first point after it.
        for (; i < end; ++i) greekKept[i] = all;
    }
    // Points outside Greek runs still have their initial true here, so for them the code alone
    // decides.
    auto kept = [&](size_t i) { return codeOf(points[i]) >= 0 && greekKept[i]; };
    ShowText out;
    auto put = [&](int code) {
        if (code < 0) {
            out.bytes += '?';
            out.lost = true;
        } else {
            out.bytes += static_cast<char>(code);
        }
    };
    for (size_t i = 0; i < points.size();) {
        if (kept(i)) {
            put(codeOf(points[i++]));
            continue;
        }
        if (speller.isCjk(points[i])) {
            put(-1);
            ++i;
            continue;
        }
        // The run takes in at least points[i], which is neither kept nor CJK, so the outer loop
        // always advances.
        const size_t start = i;
        while (i < points.size() && !kept(i) && !speller.isCjk(points[i])) ++i;
        // The spelling goes straight to codes and is not spelt again; an empty one adds nothing
        // and leaves lost unset.
        for (uint32_t c : Utf8CodePoints(speller.spellRun(points.subspan(start, i - start)))) put(codeOf(c));
    }
    return out;
}

ShowText ShowTextFromUtf8(std::string_view utf8) { return EncodeText(utf8, false); }

std::string Utf8FromShowText(std::string_view bytes) { return vpc::Cp437ToUtf8(std::string(bytes)); }

// The lost flag is dropped here, so a caller cannot tell a substituted '?' from one in the text.
std::string AsciiFromUtf8(std::string_view utf8) { return EncodeText(utf8, true).bytes; }

std::string Utf8Fitting(std::string_view utf8, size_t capacity)
{
    if (EncodeText(utf8, false).bytes.size() <= capacity) return std::string(utf8);
    // The starts that end at a character's end, longest first fitting.
    std::string best;
    for (size_t end = 1; end <= utf8.size(); ++end) {
        // A continuation byte at end means the cut would split a character.
        if (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
        std::string_view start = utf8.substr(0, end);
        // Each start is encoded afresh because one character may take several bytes: Œ becomes OE,
        // so with a capacity of 1 the result is empty.
        if (EncodeText(start, false).bytes.size() > capacity) break;
        best = std::string(start);
    }
    return best;
}

}  // namespace authoring
