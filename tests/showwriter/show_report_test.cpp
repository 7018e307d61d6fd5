// The reports of `lanterna info`: effect names, printable texts, the text
// table, the JSON document and the problem lines.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/show_report.h"
#include "showwriter/show_report_json.h"

#include <sstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "showwriter/player_image.h"

namespace {

using showwriter::EffectName;

// Pairs a stored effect number with the name the report must print for it. The number is 16 bits
// wide, so the cases can go up to 65535.
struct EffectCase {
    uint16_t number;
    const char* name;
};

// googletest finds this overload by argument-dependent lookup and calls it to name a failing case.
// Without it the struct would be printed as raw bytes.
void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.number; }

class EffectNames : public testing::TestWithParam<EffectCase> {};

TEST_P(EffectNames, NameEveryEffectAndNoneBeyond) { EXPECT_EQ(EffectName(GetParam().number), GetParam().name); }

// Numbers 0 to 11 have names of their own. 12 is the first number past them and 65535 the largest
// the type holds, so the two "none" cases cover both ends of the unnamed range.
INSTANTIATE_TEST_SUITE_P(Cases, EffectNames,
                         testing::Values(EffectCase{0, "cut"}, EffectCase{1, "fade"}, EffectCase{2, "wipe-left"},
                                         EffectCase{3, "wipe-right"}, EffectCase{4, "sweep-up"},
                                         EffectCase{5, "sweep-down"}, EffectCase{6, "box-in"},
                                         EffectCase{7, "random-columns"}, EffectCase{8, "random-rows"},
                                         EffectCase{9, "random-rows-and-columns"}, EffectCase{10, "dissolve-13"},
                                         EffectCase{11, "dissolve-23"}, EffectCase{12, "none"},
                                         EffectCase{65535, "none"}));

TEST(PrintableText, EscapesWhatIsNotPrintableAscii)
{
    // The blank (0x20) and the tilde (0x7E) are the two ends of printable ASCII, and both must
    // pass unchanged.
    EXPECT_EQ(showwriter::PrintableText("Plain text ~!"), "Plain text ~!");
    // The length 3 is given because a string built from the bare literal would end at the zero
    // byte and never test it.
    EXPECT_EQ(showwriter::PrintableText(std::string("a\0b", 3)), "a\\x00b");
    // The backslash is printable, yet it is escaped as \x5C. Otherwise a text that already holds
    // the characters \x81 could not be told from an escaped byte 0x81.
    EXPECT_EQ(showwriter::PrintableText("\x81\xFF\\\t"), "\\x81\\xFF\\x5C\\x09");
}

// A small show of two slides, the second stored raw.
showwriter::ShowInfo TwoSlideInfo()
{
    showwriter::Slide first = fixtures::SolidSlide("SOLID", 4);
    // The title has blanks on purpose: Words() breaks it into three words, which the table test
    // has to expect.
    first.title = "A solid colour";
    first.effectIn = 1;
    first.effectOut = 3;
    first.durationSeconds = 2;
    showwriter::Slide second = fixtures::SolidSlide("STRIPES", 0);
    second.title = "Stripes";
    second.pixels = fixtures::StripedFrame();
    second.effectIn = 10;
    // 40 has no effect name, so the report must show the number as stored, with "none" beside it.
    second.effectOut = 40;
    second.keepPalette = true;
    // A fraction next to the first slide's whole 2 shows that the table prints "2" and "2.5"
    // without padding zeros.
    second.durationSeconds = 2.5;
    second.options = "X";
    // The show is written to memory and read back, so the offsets, sizes and storage kinds in the
    // result come from a real file image. Tests that need odd texts change the returned ShowInfo
    // afterwards, which gets round the checks of the writer.
    std::vector<uint8_t> file =
        showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "REPORT", {first, second});
    return showwriter::InspectShow(file, "REPORT.EXE");
}

std::vector<std::string> Lines(const std::string& text)
{
    // getline drops the line ends, and a final newline adds no empty line. Empty lines in between
    // are kept, so the line counts the tests assert include them.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    // Extraction skips runs of blanks, so the width of the column padding has no effect on tests
    // that compare words.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(FormatShowInfo, HasAHeaderAndOneLinePerSlide)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    std::vector<std::string> lines = Lines(showwriter::FormatShowInfo(info));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[0].find("REPORT.EXE"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::to_string(info.fileSize)), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("REPORT (from the player's root name slot)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(std::to_string(*info.playerImageSize) + " bytes"), std::string::npos) << lines[2];
    EXPECT_EQ(Words(lines[3]), (std::vector<std::string>{"slides:", "2"}));

    // Offsets and the packed size depend on the player template and the packing, so they are taken
    // from the info and not written down as numbers.
    std::string offset1 = std::to_string(info.slides[0].dataOffset);
    std::string size1 = std::to_string(info.slides[0].dataSize);
    // The first slide sets no options, so its row ends with the "s" of the duration. The second
    // row has one more word, the "X".
    EXPECT_EQ(Words(lines[5]),
              (std::vector<std::string>{"1", "SOLID", "A", "solid", "colour", offset1, size1, "run-length", "1", "fade",
                                        "3", "wipe-right", "no", "2", "s"}));
    std::string offset2 = std::to_string(info.slides[1].dataOffset);
    EXPECT_EQ(Words(lines[6]), (std::vector<std::string>{"2", "STRIPES", "Stripes", offset2, "64002", "raw", "10",
                                                         "dissolve-13", "40", "none", "yes", "2.5", "s", "X"}));
}

TEST(FormatShowInfo, LinesUpTheColumns)
{
    std::vector<std::string> lines = Lines(showwriter::FormatShowInfo(TwoSlideInfo()));
    ASSERT_EQ(lines.size(), 7u);
    for (const char* heading : {"title", "offset", "kind", "in", "out", "duration"}) {
        // The blanks on both sides keep a short heading such as "in" from matching inside a longer
        // word. Adding 1 steps over the leading blank to the first letter of the heading.
        size_t column = lines[4].find(std::string(" ") + heading + " ") + 1;
        // Byte positions serve as columns here because the texts of these two slides are plain
        // ASCII. The last text of the column before must leave at least one blank.
        EXPECT_EQ(lines[5][column - 1], ' ') << heading;
        EXPECT_NE(lines[5][column], ' ') << heading;
        EXPECT_NE(lines[6][column], ' ') << heading;
    }
}

TEST(ShownText, TitlesInCodePage437AsUtf8)
{
    // The inputs are code page 437 bytes: 0x82 is e acute, 0x8A e grave, 0x90 capital E acute and
    // 0x85 a grave. The fourth case takes a Greek letter, a superscript and block graphics from
    // the upper half, which become two or three bytes of UTF-8.
    const struct {
        const char* bytes;
        const char* shown;
    } cases[] = {
        {"Plain", "Plain"},
        {"Caf\x82 cr\x8Ame", "Caf\u00e9 cr\u00e8me"},
        {"\x90t\x82 \x85 Paris", "\u00c9t\u00e9 \u00e0 Paris"},
        {"\xE3r\xFD \xB0\xDB", "\u03c0r\u00b2 \u2591\u2588"},
        // Control bytes, DEL, 255 (a blank) and the backslash stay escapes.
        {"a\x1B]0\x07\x7F\xFF\\", "a\\x1B]0\\x07\\x7F\\xFF\\x5C"},
    };
    for (const auto& c : cases) EXPECT_EQ(showwriter::ShownText(c.bytes), c.shown) << c.bytes;
}

// File names and messages keep the UTF-8 of printable characters, so that
// a folder named "Été à Paris" reads as it is; everything that could drive
// or fool a terminal is escaped byte by byte.
TEST(NameText, KeepsPrintableUtf8AndEscapesTheRest)
{
    // The input is taken as UTF-8, unlike a slide title. When a sequence is refused, each of its
    // bytes gets an escape of its own. ED A0 80 would decode to U+D800, half of a surrogate pair;
    // C3 at the end lacks its second byte, and so does E9, which opens a three-byte sequence.
    const struct {
        const char* bytes;
        const char* shown;
    } cases[] = {
        {"\u00c9t\u00e9 \u00e0 Paris", "\u00c9t\u00e9 \u00e0 Paris"},
        {"\u6771\u4eac \U0001F600", "\u6771\u4eac \U0001F600"},
        {"a\x1B]0;x\x07\\", "a\\x1B]0;x\\x07\\x5C"},
        {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},                       // U+009B, the 8-bit CSI
        {"rtl \xE2\x80\xAEgpj", "rtl \\xE2\\x80\\xAEgpj"},      // U+202E turns the text after it
        {"zw \xE2\x80\x8B", "zw \\xE2\\x80\\x8B"},              // U+200B, invisible
        {"overlong \xE0\x80\xAF", "overlong \\xE0\\x80\\xAF"},  // '/' in three bytes
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"cut \xC3", "cut \\xC3"},
        {"latin1 caf\xE9", "latin1 caf\\xE9"},
    };
    for (const auto& c : cases) EXPECT_EQ(showwriter::NameText(c.bytes), c.shown) << c.bytes;
}

// Titles in the table are shown in UTF-8, and the columns still line up:
// they are counted in characters.
TEST(FormatShowInfo, ShowsTitlesInUtf8AndLinesThemUp)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    // The accented letters take one byte in the file and two in UTF-8. A table padded by byte
    // length would push the later columns of this row to the left.
    info.slides[0].title = "\x90t\x82 \x85 Paris, caf\x82 cr\x8Ame";
    info.slides[0].name = "\x90T\x90";
    std::vector<std::string> lines = Lines(showwriter::FormatShowInfo(info));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[5].find("\u00c9T\u00c9"), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find("\u00c9t\u00e9 \u00e0 Paris, caf\u00e9 cr\u00e8me"), std::string::npos) << lines[5];
    // Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10. The e
    // acute is C3 A9: C3 counts, A9 does not, so two bytes make one character.
    auto characters = [](const std::string& text, size_t bytes) {
        size_t count = 0;
        for (size_t i = 0; i < bytes; ++i) count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        return count;
    };
    for (const char* heading : {"offset", "kind", "duration"}) {
        // The heading line is ASCII, so this byte position is also a character position that can
        // be looked up in the rows.
        size_t column = lines[4].find(std::string(" ") + heading + " ") + 1;
        for (size_t row : {5u, 6u}) {
            // The first character of the row's cell in this column.
            size_t at = 0, seen = 0;
            // This loop stops just behind the lead byte of the last character before the column,
            // and the next one steps over what is left of that character. Then "at" is the byte
            // where the cell begins.
            while (at < lines[row].size() && seen < column)
                seen += (static_cast<unsigned char>(lines[row][at++]) & 0xC0) != 0x80;
            while (at < lines[row].size() && (static_cast<unsigned char>(lines[row][at]) & 0xC0) == 0x80) ++at;
            ASSERT_LT(at, lines[row].size());
            // Confirms that the walk stopped on the wanted character before the bytes around it
            // are judged.
            EXPECT_EQ(characters(lines[row], at), column) << heading;
            EXPECT_EQ(lines[row][at - 1], ' ') << heading << " in row " << row << ": " << lines[row];
            EXPECT_NE(lines[row][at], ' ') << heading << " in row " << row << ": " << lines[row];
        }
    }
    // The JSON document gives them so too, beside the bytes.
    auto json = nlohmann::json::parse(showwriter::ShowInfoJsonText(info));
    // The keys ending in _text hold the readable form, while "title" and "name" keep the bytes of
    // the file as code points.
    EXPECT_EQ(json["slides"][0]["title_text"], "\u00c9t\u00e9 \u00e0 Paris, caf\u00e9 cr\u00e8me");
    EXPECT_EQ(json["slides"][0]["name_text"], "\u00c9T\u00c9");
}

TEST(FormatShowInfo, SaysWhereTheRootNameComesFrom)
{
    // Built by hand and not by InspectShow. The name source and the player size keep their
    // defaults, which must give the wording for a name taken from the file name and for a file
    // that is no MS-DOS program.
    showwriter::ShowInfo info;
    info.fileName = "old.exe";
    info.rootName = "OLD";
    // A real count byte is 0 to 255, so -1 can stand for a file with no count byte at all.
    info.countByte = -1;
    std::string text = showwriter::FormatShowInfo(info);
    EXPECT_NE(text.find("OLD (from the file name"), std::string::npos) << text;
    EXPECT_NE(text.find("not an MS-DOS program"), std::string::npos) << text;
    EXPECT_NE(text.find("ends before the slide count"), std::string::npos) << text;
}

TEST(ShowInfoJson, HoldsTheSameAsTheText)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    auto json = showwriter::ShowInfoJson(info);
    EXPECT_EQ(json["file"], "REPORT.EXE");
    EXPECT_EQ(json["root_name"], "REPORT");
    EXPECT_EQ(json["root_name_source"], "slot");
    EXPECT_EQ(json["player_image_size"], *info.playerImageSize);
    EXPECT_EQ(json["slide_count"], 2);
    ASSERT_EQ(json["slides"].size(), 2u);
    const auto& second = json["slides"][1];
    EXPECT_EQ(second["number"], 2);
    EXPECT_EQ(second["name"], "STRIPES");
    // The offset is compared with the info, as it moves with the player template. The size 64002
    // is fixed because this slide is stored raw.
    EXPECT_EQ(second["offset"], info.slides[1].dataOffset);
    EXPECT_EQ(second["size"], 64002);
    EXPECT_EQ(second["storage"], "raw");
    EXPECT_EQ(second["effect_in"]["name"], "dissolve-13");
    EXPECT_EQ(second["effect_out"]["number"], 40);
    EXPECT_EQ(second["effect_out"]["name"], "none");
    EXPECT_EQ(second["keep_palette"], true);
    EXPECT_EQ(second["duration"], 2.5);
    EXPECT_EQ(second["options"], "X");
    EXPECT_TRUE(json["problems"].empty());
}

TEST(ShowInfoJson, ListsProblemsAndStaysValidForAnyBytes)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    // Neither byte is valid text as it stands: 0xFF never occurs in UTF-8 and 0x01 is a control
    // code. They must come out as the characters U+00FF and U+0001.
    info.slides[0].name = "\xFF\x01";
    info.problems.push_back({showwriter::ProblemKind::ImagePastEnd, 1, "runs \x80 past"});
    info.problems.push_back({showwriter::ProblemKind::NoSlides, 0, "no slides"});
    auto json = showwriter::ShowInfoJson(info);
    std::string text = json.dump();  // throws on text that is not UTF-8
    EXPECT_EQ(json["slides"][0]["name"], "\u00FF\u0001");
    ASSERT_EQ(json["problems"].size(), 2u);
    EXPECT_EQ(json["problems"][0]["kind"], "image-past-end");
    EXPECT_EQ(json["problems"][0]["slide"], 1);
    EXPECT_EQ(json["problems"][0]["message"], "runs \u0080 past");
    // Slides are numbered from 1, and 0 marks a problem of the whole file. In JSON that becomes
    // null, so a reader cannot take it for a slide number.
    EXPECT_TRUE(json["problems"][1]["slide"].is_null());
}

// Texts from the file go into the JSON document byte for byte, as the
// characters of the same codes, and its text has every one of them outside
// printable ASCII as a JSON escape: nothing reaches a terminal raw, and a
// JSON reader gets the bytes back.
TEST(ShowInfoJson, EscapesEveryByteOutsidePrintableAsciiAsJson)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    std::string all;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    info.slides[0].title = all;
    info.slides[1].name = "\x1B]0;PWN\x07";
    info.slides[1].options = "\x7F";
    // The literal is split because a hex escape takes in all hex digits that follow, and "31"
    // would become part of it.
    info.rootName =
        "\x9B"
        "31m";
    info.fileName = "caf\xC3\xA9\x1B.exe";
    std::string text = showwriter::ShowInfoJsonText(info);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Newlines are let through because the document is laid out over several lines. Those
        // inside a text are escaped as \n.
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte);
    }
    EXPECT_NE(text.find(R"("name": "\u001b]0;PWN\u0007")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("options": "\u007f")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("root_name": "\u009b31m")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("file": "caf\u00e9\u001b.exe")"), std::string::npos) << text;
    auto parsed = nlohmann::json::parse(text);
    // The parser hands the title back as UTF-8. Its code points run from 0 to 255, so a character
    // takes one byte below 128 and two from there on.
    std::string title = parsed["slides"][0]["title"];
    std::string bytes;  // the code points back to bytes
    for (size_t i = 0; i < title.size(); ++i) {
        auto lead = static_cast<unsigned char>(title[i]);
        if (lead < 0x80) {
            bytes += title[i];
        } else {
            // The lead byte is C2 or C3; its low two bits are the top of the old byte, and the low
            // six bits of the next are the rest. C3 A9 gives 3 << 6 = 0xC0, plus 0x29, which is
            // 0xE9. The ++i takes the second byte so that the loop does not see it again.
            bytes += static_cast<char>((lead & 0x03) << 6 | (static_cast<unsigned char>(title[++i]) & 0x3F));
        }
    }
    EXPECT_EQ(bytes, all);
}

// The columns of the table line up whatever the texts hold: escapes are
// made first and the columns made as wide as the widest escaped text.
TEST(FormatShowInfo, LinesUpTheColumnsOfEscapedTexts)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    // Nine control bytes become nine escapes of four characters, 36 in all, and the 25 of the
    // title become 100. Widths measured before escaping would be far too small.
    info.slides[0].name = "\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B";
    info.slides[0].title = std::string(25, '\x07');
    info.slides[1].name = "N\xFF";
    std::vector<std::string> lines = Lines(showwriter::FormatShowInfo(info));
    ASSERT_EQ(lines.size(), 7u);
    for (const auto& line : lines)
        EXPECT_FALSE(line.find('\x1B') != std::string::npos || line.find('\x07') != std::string::npos);
    for (const char* heading : {"title", "offset", "kind", "in", "out", "duration"}) {
        // Escapes are pure ASCII, so byte positions are columns again, and both rows can be
        // checked against the same number.
        size_t column = lines[4].find(std::string(" ") + heading + " ") + 1;
        for (size_t row : {5u, 6u}) {
            ASSERT_LT(column, lines[row].size());
            EXPECT_EQ(lines[row][column - 1], ' ') << heading << " in row " << row << ": " << lines[row];
            EXPECT_NE(lines[row][column], ' ') << heading << " in row " << row << ": " << lines[row];
        }
    }
}

TEST(FormatProblem, NamesTheFileAndTheSlide)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    // Slide number 2 is looked up as slides[1] for its name.
    EXPECT_EQ(showwriter::FormatProblem(info, {showwriter::ProblemKind::ImagePastEnd, 2, "what"}),
              "REPORT.EXE: slide 2 (STRIPES): what");
    EXPECT_EQ(showwriter::FormatProblem(info, {showwriter::ProblemKind::NoSlides, 0, "what"}), "REPORT.EXE: what");
    // Without a name the brackets must go as well, leaving no empty pair behind.
    info.slides[1].name.clear();
    EXPECT_EQ(showwriter::FormatProblem(info, {showwriter::ProblemKind::ImagePastEnd, 2, "what"}),
              "REPORT.EXE: slide 2: what");
    // The show has two slides, so number 3 has no entry in the list. The line must give the number
    // without trying to read a name for it.
    EXPECT_EQ(showwriter::FormatProblem(info, {showwriter::ProblemKind::CatalogueCutShort, 3, "what"}),
              "REPORT.EXE: slide 3: what");
}

// A file's name stays as a person reads it ("Été à Paris"), in the table
// and in the problems, its control bytes escaped.
TEST(FormatProblem, KeepsTheFileNameReadable)
{
    showwriter::ShowInfo info = TwoSlideInfo();
    info.fileName = "\xC3\x89t\xC3\xA9 \xC3\xA0 Paris\x1B.exe";
    // The accented letters stay as they are, and only the control byte 0x1B turns into four
    // visible characters.
    const std::string shown = "\xC3\x89t\xC3\xA9 \xC3\xA0 Paris\\x1B.exe";
    EXPECT_EQ(showwriter::FormatProblem(info, {showwriter::ProblemKind::NoSlides, 0, "what"}), shown + ": what");
    // The search includes the label with its padding and the bracket that follows, so the whole
    // name field is compared and not just a part of it.
    EXPECT_NE(showwriter::FormatShowInfo(info).find("show:         " + shown + " ("), std::string::npos)
        << showwriter::FormatShowInfo(info);
}

}  // namespace
