// ICU's Latin spelling of characters ("Any-Latin; Latin-ASCII", as the
// command's EncodeText uses it), as a table, for a build without ICU: the
// studio's WebAssembly module.  make_latin_table writes the table at build
// time from the host's ICU:
//   - each character of the Latin, Greek, Cyrillic, Armenian, Georgian,
//     Hebrew and Arabic scripts, and the common punctuation and symbols,
//     whose spelling is not the character itself;
//   - each pair of letters of one script whose spelling is not that of the
//     two alone (Greek ου is ou, not oy; Θε is The, not THe);
//   - the Greek letters, for the rule that keeps a Greek word whose letters
//     code page 437 all has.
// EncodeTextWithLatinTable encodes text as EncodeText does, by the table:
// the same bytes for every text whose transliterated runs have no context
// longer than two letters, which the test checks on words of those scripts.
// Other scripts (Devanagari, Thai, ...) become '?' where the command spells
// them in Latin.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_LATIN_TABLE_H
#define LANTERNA_AUTHORING_LATIN_TABLE_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/text_encoding.h"

namespace authoring {

struct LatinSingle {
    uint32_t point;
    const char* latin;  // UTF-8
};

struct LatinPair {
    uint32_t first, second;
    const char* latin;
};

struct CodeRange {
    uint32_t first, last;
};

// Each span sorted by its code points.
struct LatinTable {
    std::span<const LatinSingle> singles;
    std::span<const LatinPair> pairs;
    std::span<const CodeRange> greekLetters;
};

// The table make_latin_table wrote (latin_table_data.cpp, generated).
extern const LatinTable TheLatinTable;

// ICU's Latin spelling of utf8, by the transliterator the command's
// EncodeText uses (text_encoding_icu.cpp; not in the studio's module).
std::string LatinSpelling(std::string_view utf8);

// EncodeText by the table rather than by ICU; utf8 in composed form (NFC).
ShowText EncodeTextWithLatinTable(std::string_view utf8, bool asciiOnly, const LatinTable& table);

}  // namespace authoring

#endif
