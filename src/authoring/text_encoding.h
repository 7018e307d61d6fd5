// The texts a show stores (slide titles and names) in code page 437, the
// character set of the PC's text screen, made from the UTF-8 of scripts and
// file names; and ASCII made of any text, for DOS file names.
//
// A character code page 437 has is kept as its code (é is 82h).  Any other
// is transliterated with ICU ("Any-Latin; Latin-ASCII": Ł gives L, Œ gives
// OE, Greek and Cyrillic their Latin spelling); Chinese, Japanese and Korean
// characters, and whatever has no Latin form, become '?'.  The text is put
// in composed form (NFC) first, so that a decomposed é (e and a combining
// accent, as some file systems store names) is kept as é too.  The Greek
// letters code page 437 has (α, π, Σ, Ω, ...) are kept, unless they are part
// of a Greek word with letters it lacks: that word is transliterated whole.
// So every text decoded from code page 437 (its bytes 20h..7Eh and
// 80h..FEh) comes back to the same bytes.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_TEXT_ENCODING_H
#define LANTERNA_AUTHORING_TEXT_ENCODING_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

struct ShowText {
    std::string bytes;  // code page 437
    bool lost = false;  // some character had no form there and became '?'
};

// UTF-8 text (invalid sequences count as characters without a form) as a
// show stores it, in code page 437.
ShowText ShowTextFromUtf8(std::string_view utf8);

// Text a show stores (code page 437) as UTF-8.
std::string Utf8FromShowText(std::string_view bytes);

// UTF-8 text in printable ASCII, transliterated as above ("Été à Paris"
// gives "Ete a Paris"); '?' for a character without a Latin form.
std::string AsciiFromUtf8(std::string_view utf8);

// The longest start of utf8, in whole characters, whose show text has at
// most capacity bytes.
std::string Utf8Fitting(std::string_view utf8, size_t capacity);

// The text in code page 437 (asciiOnly: in ASCII), '?' for what has no
// form there: the step the functions above are made of.  The command's
// (text_encoding_icu.cpp) transliterates with ICU; the studio's module,
// which has no ICU, by a table of ICU's spellings (latin_table.h).
ShowText EncodeText(std::string_view utf8, bool asciiOnly);

// The steps of EncodeText, which its two spellers (ICU's, the studio's
// table) share: a character code page 437 has is kept as its code, but in
// a run of Greek letters of which it lacks some; a Chinese, Japanese or
// Korean character is '?'; each run of other characters is spelt by
// spellRun, as UTF-8, and whatever of that code page 437 lacks is '?'.
struct TextSpeller {
    std::function<bool(uint32_t)> isGreekLetter;
    std::function<bool(uint32_t)> isCjk;
    std::function<std::string(std::span<const uint32_t>)> spellRun;
};
ShowText EncodeCodePoints(std::span<const uint32_t> points, bool asciiOnly, const TextSpeller& speller);

// The code points of utf8 (an invalid sequence as U+FFFD, one byte each),
// and one code point appended to UTF-8 text.
std::vector<uint32_t> Utf8CodePoints(std::string_view utf8);
void AppendUtf8(std::string& out, uint32_t point);

// UTF-8 text in upper case, by Unicode's rules (é gives É).
std::string UpperUtf8(std::string_view utf8);

}  // namespace authoring

#endif
