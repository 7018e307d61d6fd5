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
std::vector<uint32_t> CodePoints(std::string_view utf8)
{
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = composed;
    }
    std::vector<uint32_t> points;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        points.push_back(static_cast<uint32_t>(text.char32At(i)));
    }
    return points;
}

// Chinese, Japanese and Korean: a Latin spelling would guess a language.
bool IsCjk(uint32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(static_cast<UChar32>(c), &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO: return true;
    default: return false;
    }
}

bool IsGreekLetter(uint32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_GREEK && u_isalpha(static_cast<UChar32>(c));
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

std::string Utf8Of(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

ShowText EncodeText(std::string_view utf8, bool asciiOnly)
{
    const TextSpeller icuSpeller = {
        IsGreekLetter,
        IsCjk,
        [](std::span<const uint32_t> run) {
            icu::UnicodeString text;
            for (uint32_t c : run) text.append(static_cast<UChar32>(c));
            return Utf8Of(Transliterated(text));
        },
    };
    return EncodeCodePoints(CodePoints(utf8), asciiOnly, icuSpeller);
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
