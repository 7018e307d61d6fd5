// The PlayerImage: the minimal template, MZ lengths, the RootNameSlot search,
// configuring a player, root names and DOS device names.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/player_image.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <cctype>
#include <optional>

#include <gtest/gtest.h>

#include "showfile/show_layout.h"

namespace {

using showwriter::ConfigurePlayer;
using showwriter::FindRootNameSlot;
using showwriter::MinimalPlayerTemplate;
using showwriter::PlayerImageLength;

// Checks how a player program is measured, searched for its root name slot and given a name, using
// images built in memory. Header writes the MZ length fields, Put lays text into an image, and
// Word and PutWord read and write 16-bit values low byte first. Tables of cases feed the
// parameterised suites for lengths, slots, names and devices. ConfigurePlayer brings these
// together: it throws when the length, the slot or the name is unusable, and otherwise returns the
// image with the name filled in.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The reverse of Word: 488 (1E8h) is stored as E8h, 01h. Both bytes must already be inside the
// vector, which is not enlarged.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// An MZ header of 32 bytes giving the length fields asked for.
std::vector<uint8_t> Header(uint16_t lastPage, uint16_t pages, size_t fileBytes = 64)
{
    // The size of the vector is independent of the length the fields give, so a case can claim
    // more bytes than it holds. At least 10 are needed for the fields written here.
    std::vector<uint8_t> bytes(fileBytes, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    PutWord(bytes, 2, lastPage);
    PutWord(bytes, 4, pages);
    // The header's size is counted in paragraphs of 16 bytes, so 2 means 32.
    PutWord(bytes, 8, 2);
    return bytes;
}

// Overwrites in place without a closing zero and without growing the image; at plus the text's
// length must not pass the end.
void Put(std::vector<uint8_t>& bytes, size_t at, const std::string& text)
{
    std::memcpy(&bytes[at], text.data(), text.size());
}

// 13 bytes long, as the offsets in the SlotSearch cases show. It has to stay above Slot, which is
// built from it: globals in one file are initialised in the order they are defined.
const std::string Signature = LANTERNA_ROOT_NAME_SIGNATURE;

TEST(MinimalPlayerTemplate, IsAWholeMzProgramThatOnlyExits)
{
    std::vector<uint8_t> image = MinimalPlayerTemplate();
    // Equal lengths mean that the header accounts for every byte, with nothing missing and nothing
    // left over.
    ASSERT_EQ(PlayerImageLength(image), image.size());
    EXPECT_EQ(Word(image, 6), 0) << "relocations";
    // The word at 8 gives the header's size in paragraphs. The segments in the header count from
    // the end of the header, so this offset is added to turn them into file offsets.
    size_t header = size_t{Word(image, 8)} * 16;
    // The fixed fields of an MZ header take 28 bytes; a smaller header would overlap the program.
    ASSERT_GE(header, 28u);
    // Words 22 and 20 are the starting CS and IP, and a segment counts 16 bytes.
    size_t entry = header + size_t{Word(image, 22)} * 16 + Word(image, 20);
    // mov ax, 4C00h; int 21h
    std::vector<uint8_t> code(image.begin() + static_cast<std::ptrdiff_t>(entry),
                              image.begin() + static_cast<std::ptrdiff_t>(entry + 5));
    // Function 4Ch ends the program with the exit code in AL, here 0. The operand 4C00h is stored
    // low byte first, hence 00h before 4Ch.
    EXPECT_EQ(code, (std::vector<uint8_t>{0xB8, 0x00, 0x4C, 0xCD, 0x21}));
    // The stack lies in the memory DOS must give beyond the image.
    size_t stackTop = header + size_t{Word(image, 14)} * 16 + Word(image, 16);
    // Words 14 and 16 are the starting SS and SP, word 10 the least extra memory in paragraphs.
    // Both sides include the header, so they can be compared as file offsets.
    EXPECT_LE(stackTop, image.size() + size_t{Word(image, 10)} * 16);
}

TEST(MinimalPlayerTemplate, HoldsAnUnconfiguredSlot)
{
    std::vector<uint8_t> image = MinimalPlayerTemplate();
    auto slot = FindRootNameSlot(image);
    ASSERT_TRUE(slot);
    // The slot's offset is that of the length byte, so the signature is the 13 bytes just before
    // it.
    EXPECT_EQ(std::string(image.begin() + static_cast<std::ptrdiff_t>(*slot - Signature.size()),
                          image.begin() + static_cast<std::ptrdiff_t>(*slot)),
              Signature);
    EXPECT_EQ(image[*slot], RootNameLength);
    std::string text = showwriter::SlotText(image, *slot);
    // ZZZ at the start marks a slot without a name, which is why ZZZTOP is refused as a root name
    // further down.
    EXPECT_EQ(text.substr(0, 3), "ZZZ");
    EXPECT_TRUE(showwriter::IsTemplateText(text));
}

// An empty length means that the header is refused.
struct LengthCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<size_t> length;
};

// gtest finds this by the argument's type and uses it in place of a dump of the vector's bytes.
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.what; }

class MzLength : public testing::TestWithParam<LengthCase> {};

TEST_P(MzLength, ComesFromTheHeaderFields)
{
    EXPECT_EQ(PlayerImageLength(GetParam().bytes), GetParam().length) << GetParam().what;
}

// Pages hold 512 bytes and the last may be partly used: three pages with 100 in the last give 2 *
// 512 + 100 = 1124. A full last page is written as 0, so 512 there is refused. Header(16, 1) gives
// 16 bytes, fewer than its own 32-byte header. The length is what the header claims, so 60 full
// pages give 30720 although 64 bytes are at hand.
INSTANTIATE_TEST_SUITE_P(Cases, MzLength,
                         testing::Values(LengthCase{"one short page", Header(64, 1), 64},
                                         LengthCase{"last page count 0 means a full page", Header(0, 2), 1024},
                                         LengthCase{"three pages, 100 bytes in the last", Header(100, 3), 1124},
                                         LengthCase{"the length may exceed the bytes at hand", Header(0, 60), 30720},
                                         LengthCase{"no pages", Header(64, 0), std::nullopt},
                                         LengthCase{"512 bytes in the last page", Header(512, 1), std::nullopt},
                                         LengthCase{"a header longer than the program", Header(16, 1), std::nullopt},
                                         LengthCase{"no MZ", std::vector<uint8_t>(64, 0), std::nullopt},
                                         LengthCase{"a header cut short", std::vector<uint8_t>{'M', 'Z', 64, 0, 1, 0},
                                                    std::nullopt},
                                         LengthCase{"nothing", {}, std::nullopt}));

TEST(MzLength, SaysWhatIsWrong)
{
    std::string why;
    // The reason is an optional second argument; the calls above leave it out.
    EXPECT_FALSE(PlayerImageLength(std::vector<uint8_t>(64, 0), &why));
    EXPECT_NE(why.find("MZ"), std::string::npos) << why;
}

// The slot expected is the offset of the length byte after the signature, not of the signature
// itself.
struct SlotCase {
    const char* what;
    std::vector<std::pair<size_t, std::string>> pieces;  // text placed at offsets of a 100-byte image
    size_t imageLength;
    std::optional<size_t> slot;
};

void PrintTo(const SlotCase& c, std::ostream* out) { *out << c.what; }

class SlotSearch : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotSearch, FindsTheFirstSignatureFollowedByEleven)
{
    const SlotCase& c = GetParam();
    std::vector<uint8_t> image(100, 0);
    for (const auto& [at, text] : c.pieces) Put(image, at, text);
    // The cut comes after the pieces are placed. Cutting first would let Put write past the end in
    // the case of a slot cut off.
    image.resize(c.imageLength);
    EXPECT_EQ(FindRootNameSlot(image), c.slot) << c.what;
}

// A whole slot takes 25 bytes: 13 of signature, the length byte 11, and the name filled up with
// blanks to 11 characters.
const std::string Slot = Signature +
                         "\x0B"
                         "PINEWOOD   ";

// Text put at 40 has its slot at 40 + 13 = 53. Put at 70 it would end at 95, so an image of 94
// bytes lacks its last byte and the slot does not count; put at 75 it ends exactly at 100 and
// does. The search goes on past a signature whose length byte is wrong, here from 10 to the good
// one at 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotSearch,
    testing::Values(SlotCase{"a slot", {{40, Slot}}, 100, 53},
                    SlotCase{"the first of two", {{20, Slot}, {60, Slot}}, 100, 33},
                    SlotCase{"a signature followed by another length is skipped",
                             {{10, Signature + "\x0A"
                                               "PINEWOOD  "},
                              {50, Slot}},
                             100,
                             63},
                    SlotCase{"a signature without a slot", {{10, Signature + "\x0C"}}, 100, std::nullopt},
                    SlotCase{"a slot cut off by the image's end", {{70, Slot}}, 94, std::nullopt},
                    SlotCase{"a slot ending at the image's end", {{75, Slot}}, 100, 88},
                    SlotCase{"no signature", {}, 100, std::nullopt}));

TEST(ConfigurePlayer, FillsTheSlotAndNothingElse)
{
    std::vector<uint8_t> before = MinimalPlayerTemplate();
    std::vector<uint8_t> after = ConfigurePlayer(before, "PINEWOOD");
    ASSERT_EQ(after.size(), before.size());
    // The offset found in the template also serves for the result, since configuring moves no
    // bytes.
    size_t slot = *FindRootNameSlot(before);
    EXPECT_EQ(showwriter::SlotText(after, slot), "PINEWOOD   ");
    for (size_t i = 0; i < before.size(); ++i) {
        // Skips the 11 name bytes after the length byte. The length byte itself is compared and
        // must stay 11 even for a shorter name.
        if (i > slot && i <= slot + RootNameLength) continue;
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
}

TEST(ConfigurePlayer, ReconfiguresAConfiguredPlayer)
{
    // An eleven-character name fills the slot, so the one-letter name after it shows that the old
    // tail is blanked. It also shows that the slot is found when it no longer holds the ZZZ text.
    std::vector<uint8_t> first = ConfigurePlayer(MinimalPlayerTemplate(), "ELEVENCHARS");
    std::vector<uint8_t> second = ConfigurePlayer(first, "A");
    EXPECT_EQ(showwriter::SlotText(second, *FindRootNameSlot(second)), "A          ");
}

TEST(ConfigurePlayer, KeepsOnlyThePlayerImageOfALongerFile)
{
    std::vector<uint8_t> file = MinimalPlayerTemplate();
    size_t length = file.size();
    // The extra bytes lie beyond the length in the header, as the slides of a finished show would,
    // and must not come along.
    file.resize(length + 500, 0xEE);
    EXPECT_EQ(ConfigurePlayer(file, "SHOW").size(), length);
}

// A std::string and not a C string, so that a name can hold a zero byte.
struct NameCase {
    std::string name;
    bool accepted;
};

// PrintToString adds quotes and escapes, so the empty name and the zero byte can be seen in the
// output.
void PrintTo(const NameCase& c, std::ostream* out) { *out << testing::PrintToString(c.name); }

class RootNames : public testing::TestWithParam<NameCase> {};

TEST_P(RootNames, AreOneToElevenDosNameCharacters)
{
    const NameCase& c = GetParam();
    // RootNameProblem returns nothing for a good name. ConfigurePlayer is asked as well, so the
    // two cannot come to disagree.
    EXPECT_EQ(!showwriter::RootNameProblem(c.name).has_value(), c.accepted) << c.name;
    if (c.accepted) {
        EXPECT_NO_THROW(ConfigurePlayer(MinimalPlayerTemplate(), c.name));
    } else {
        EXPECT_THROW(ConfigurePlayer(MinimalPlayerTemplate(), c.name), std::invalid_argument);
    }
}

// The limits are 1 and 11 characters: ELEVENCHARS fits, TWELVECHARSX is one too long. The name
// with a zero byte is given its length of 4, or it would end after NUL. CONSOLE, COM10 and LPT0
// merely resemble devices and pass.
INSTANTIATE_TEST_SUITE_P(Cases, RootNames,
                         testing::Values(NameCase{"PINEWOOD", true}, NameCase{"A", true}, NameCase{"ELEVENCHARS", true},
                                         NameCase{"SHOW_2-X~", true}, NameCase{"", false},
                                         NameCase{"TWELVECHARSX", false}, NameCase{"ZZZTOP", false},
                                         NameCase{"TWO WORDS", false}, NameCase{"SHOW.EXE", false},
                                         NameCase{"DIR\\SHOW", false}, NameCase{std::string("NUL\0", 4), false},
                                         NameCase{"CON", false}, NameCase{"nul", false}, NameCase{"Com1", false},
                                         NameCase{"LPT9", false}, NameCase{"CLOCK$", false}, NameCase{"CONSOLE", true},
                                         NameCase{"COM10", true}, NameCase{"LPT0", true}));

// The DOS devices, in any case and with any extension, and what each is;
// names that only begin or end like one are none.
struct DeviceCase {
    const char* name;
    // Holds the full text expected, with the name in capitals and the description in brackets.
    const char* device;  // nothing: no device
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DosDevices : public testing::TestWithParam<DeviceCase> {};

TEST_P(DosDevices, AreKnownInAnyCaseAndWithAnyExtension)
{
    const DeviceCase& c = GetParam();
    std::optional<std::string> device = showwriter::DosDeviceName(c.name);
    EXPECT_EQ(device.has_value(), c.device != nullptr) << c.name;
    // Must come before the comparison below, which reads a device that these cases do not have.
    if (!c.device) return;
    EXPECT_EQ(*device, c.device);
    // A root name holds no dot; without one it is refused for the device.
    if (std::string_view(c.name).find('.') != std::string_view::npos) return;
    std::optional<std::string> problem = showwriter::RootNameProblem(c.name);
    ASSERT_TRUE(problem.has_value()) << c.name;
    // The refusal has to name the device. A bare refusal could also come from another rule for
    // names.
    EXPECT_NE(problem->find(std::string("is the DOS device ") + c.device), std::string::npos) << *problem;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosDevices,
    testing::Values(DeviceCase{"NUL", "NUL (the empty device)"}, DeviceCase{"con", "CON (the console)"},
                    DeviceCase{"Aux", "AUX (the first serial port)"}, DeviceCase{"prn.txt", "PRN (the printer)"},
                    DeviceCase{"CON.EXE", "CON (the console)"}, DeviceCase{"clock$", "CLOCK$ (the clock)"},
                    DeviceCase{"COM1", "COM1 (serial port 1)"}, DeviceCase{"com9.exe", "COM9 (serial port 9)"},
                    DeviceCase{"LPT1", "LPT1 (printer port 1)"}, DeviceCase{"lpt9", "LPT9 (printer port 9)"},
                    DeviceCase{"COM0", nullptr}, DeviceCase{"COM10", nullptr}, DeviceCase{"LPT", nullptr},
                    DeviceCase{"CONS", nullptr}, DeviceCase{"XCON", nullptr}, DeviceCase{"CLOCK", nullptr},
                    DeviceCase{"NULL.EXE", nullptr}, DeviceCase{"", nullptr}),
    [](const auto& info) {
        std::string name = info.param.name;
        // gtest allows only letters, digits and underscores in a case's name, so CON.EXE becomes
        // CON_EXE. The cast matters because isalnum is undefined for negative values, which a
        // plain char can have.
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        // An empty name is not allowed either, so the last case gets a word of its own.
        return name.empty() ? std::string("empty") : name;
    });

TEST(ConfigurePlayer, RefusesUnusableTemplates)
{
    // The length fields are valid and the rest is zero, so the missing slot is the reason for the
    // refusal.
    std::vector<uint8_t> noSlot = Header(64, 1);
    EXPECT_THROW(ConfigurePlayer(noSlot, "SHOW"), std::invalid_argument);

    std::vector<uint8_t> notMz = MinimalPlayerTemplate();
    // Slot and length fields stay intact; the first letter alone spoils the image.
    notMz[0] = 'X';
    EXPECT_THROW(ConfigurePlayer(notMz, "SHOW"), std::invalid_argument);

    // 25001 bytes: one more than fits before the catalogue.
    std::vector<uint8_t> tooLong = Header(25001 % 512, 25001 / 512 + 1, 25001);
    // With the slot in place, the length is the one thing wrong: 25001 is 48 full pages and 425
    // bytes, written as 49 pages with 425 in the last.
    Put(tooLong, 100, Slot);
    EXPECT_THROW(ConfigurePlayer(tooLong, "SHOW"), std::invalid_argument);

    std::vector<uint8_t> exactlyFits = Header(25000 % 512, 25000 / 512 + 1, 25000);
    Put(exactlyFits, 100, Slot);
    // The limit itself is allowed: one byte fewer than above and the same slot are accepted.
    EXPECT_NO_THROW(ConfigurePlayer(exactlyFits, "SHOW"));

    std::vector<uint8_t> cut = MinimalPlayerTemplate();
    // The header now claims one byte more than there is. PlayerImageLength accepts such a claim,
    // but configuring needs the whole image.
    cut.pop_back();
    EXPECT_THROW(ConfigurePlayer(cut, "SHOW"), std::invalid_argument);
}

}  // namespace
