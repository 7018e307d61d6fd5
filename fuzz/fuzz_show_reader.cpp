// fuzz_show_reader: InspectShow and the `lanterna info` report (text, JSON and
// one line per problem) on any bytes.
//
// The first byte says what the rest is: with bit 0 clear, a whole show file;
// with it set, the file from offset 25000 on, after our minimal player image
// (configured for FUZZ) and zero bytes.  The second form keeps inputs small
// where the catalogue and the images are what is being fuzzed.
//
// Besides never throwing or tripping a sanitizer, the inspection must list
// the slides the player would show: the records read in full, at most 70 of
// them, as LoadCatalogue reads them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "showfile/show_layout.h"
#include "showwriter/player_image.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_show_reader: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize)
{
    static const std::vector<uint8_t> Head = [] {
        std::vector<uint8_t> head = showwriter::ConfigurePlayer(showwriter::MinimalPlayerTemplate(), "FUZZ");
        head.resize(CatalogueOffset, 0);
        return head;
    }();
    if (inputSize == 0) return -1;
    std::vector<uint8_t> joined;
    const uint8_t* data = input + 1;
    size_t size = inputSize - 1;
    if (input[0] & 1) {
        joined.reserve(Head.size() + size);
        joined.insert(joined.end(), Head.begin(), Head.end());
        joined.insert(joined.end(), data, data + size);
        data = joined.data();
        size = joined.size();
    }
    std::span<const uint8_t> file(data, size);
    showwriter::ShowInfo info = showwriter::InspectShow(file, "FUZZ.EXE");

    // The slides the player reads: min(count byte, 70, records in the file).
    size_t expected = 0;
    if (size > CatalogueOffset) {
        size_t count = std::min<size_t>(data[CatalogueOffset], MaxSlides);
        expected = std::min(count, (size - CatalogueOffset - 1) / SlideRecordSize);
        if (info.countByte != data[CatalogueOffset]) Fail("count byte " + std::to_string(info.countByte));
    } else if (info.countByte != -1) {
        Fail("a count byte in a file of " + std::to_string(size) + " bytes");
    }
    if (info.slides.size() != expected) {
        Fail(std::to_string(info.slides.size()) + " slides listed, the player reads " + std::to_string(expected));
    }
    if (info.fileSize != size) Fail("file size " + std::to_string(info.fileSize));
    if (info.ok() != info.problems.empty()) Fail("ok() disagrees with the problems");

    std::string text = showwriter::FormatShowInfo(info);
    // The strict dump throws on text that is not UTF-8: everything from the
    // file must reach the document through PrintableText.
    std::string json = showwriter::ShowInfoJson(info).dump(2);
    for (const auto& problem : info.problems) {
        std::string line = showwriter::FormatProblem(info, problem);
        if (line.empty()) Fail("an empty problem line");
        if (showwriter::ProblemKindName(problem.kind).empty()) Fail("a problem kind without a name");
    }
    // Text from the file reaches the report only as printable ASCII, or
    // (names and titles) as the UTF-8 of code page 437's characters 80h..FEh:
    // never a control character, C0, DEL or C1.
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 0;
        if (length == 0 || i + length > text.size()) Fail("a byte that is not UTF-8 in the text report");
        uint32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) Fail("a byte that is not UTF-8 in the text report");
            point = point << 6 | (next & 0x3F);
        }
        if (point != '\n' && (point < 0x20 || (point >= 0x7F && point < 0xA0))) {
            Fail("an unprintable character in the text report");
        }
        i += length;
    }
    return 0;
}
