// The command's EncodeText and UpperUtf8 (text_encoding.h), with ICU: letters
// code page 437 lacks go through its transliterator, upper case is ICU's.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/text_encoding.h"

#include <memory>
#include <mutex>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include "authoring/latin_table.h"
#include "platform/virtualpc/cp437.h"

namespace authoring {

namespace {

// The code points of utf8 in composed form (invalid sequences as U+FFFD).
std::vector<UChar32> CodePoints(std::string_view utf8)
{
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = composed;
    }
    std::vector<UChar32> points;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) points.push_back(text.char32At(i));
    return points;
}

// Chinese, Japanese and Korean: a Latin spelling would guess a language.
bool IsCjk(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO: return true;
    default: return false;
    }
}

bool IsGreekLetter(const std::vector<UChar32>& points, size_t i)
{
    if (i >= points.size()) return false;
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(points[i], &status) == USCRIPT_GREEK && u_isalpha(points[i]);
}

// The Latin (ASCII) spelling of text, by one transliterator shared by all
// threads (an ICU transliterator is not to be used by two at once).
icu::UnicodeString Transliterated(const icu::UnicodeString& text)
{
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    icu::UnicodeString result = text;
    std::lock_guard<std::mutex> hold(lock);
    if (transliterator) transliterator->transliterate(result);
    return result;
}

// Text in code page 437 (or ASCII only): kept characters as their codes,
// the runs between them transliterated.
}  // namespace

ShowText EncodeText(std::string_view utf8, bool asciiOnly)
{
    std::vector<UChar32> points = CodePoints(utf8);
    auto codeOf = [&](UChar32 c) {
        int code = vpc::Cp437Code(static_cast<uint32_t>(c));
        return asciiOnly && code >= 0x80 ? -1 : code;
    };
    // A run of Greek letters is kept only when code page 437 has each of
    // them (ΣΩ, or π alone); a Greek word with others goes whole to the
    // transliterator, so that it is spelt in Latin throughout.
    std::vector<bool> greekKept(points.size(), true);
    for (size_t i = 0; i < points.size();) {
        if (!IsGreekLetter(points, i)) {
            ++i;
            continue;
        }
        size_t end = i;
        bool all = true;
        for (; end < points.size() && IsGreekLetter(points, end); ++end) all = all && codeOf(points[end]) >= 0;
        for (; i < end; ++i) greekKept[i] = all;
    }
    auto kept = [&](size_t i) { return codeOf(points[i]) >= 0 && greekKept[i]; };
    ShowText out;
    auto put = [&](UChar32 c) {
        int code = codeOf(c);
        if (code < 0) {
            out.bytes += '?';
            out.lost = true;
        } else {
            out.bytes += static_cast<char>(code);
        }
    };
    for (size_t i = 0; i < points.size();) {
        if (kept(i)) {
            put(points[i++]);
            continue;
        }
        if (IsCjk(points[i])) {
            put(U_SENTINEL);
            ++i;
            continue;
        }
        icu::UnicodeString run;
        while (i < points.size() && !kept(i) && !IsCjk(points[i])) run.append(points[i++]);
        icu::UnicodeString latin = Transliterated(run);
        for (int32_t k = 0; k < latin.length(); k = latin.moveIndex32(k, 1)) put(latin.char32At(k));
    }
    return out;
}

std::string LatinSpelling(std::string_view utf8)
{
    icu::UnicodeString latin =
        Transliterated(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))));
    std::string out;
    latin.toUTF8String(out);
    return out;
}

std::string UpperUtf8(std::string_view utf8)
{
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string upper;
    text.toUpper().toUTF8String(upper);
    return upper;
}

}  // namespace authoring
