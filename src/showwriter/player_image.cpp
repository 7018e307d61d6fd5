// The PlayerImage: the MZ executable at the start of a show file and its
// RootNameSlot; see player_image.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/player_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "showfile/show_layout.h"

namespace showwriter {

namespace {

constexpr size_t PageSize = 512;
constexpr size_t MzFixedHeader = 28;  // the formatted part of the header

// Reads a little-endian word. There is no bounds check here, so the caller must know that at + 1
// lies inside bytes.
uint16_t Word(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

bool DosNameCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the terminating zero of its string, so without the second test a zero
    // byte would pass as a name character.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

}  // namespace

// Judges the header alone: the length returned may be greater than bytes.size(), so a caller that
// goes on to copy the image must compare the two, as ConfigurePlayer does.
std::optional<size_t> PlayerImageLength(std::span<const uint8_t> bytes, std::string* why)
{
    auto refuse = [why](const char* text) -> std::optional<size_t> {
        if (why) *why = text;
        return std::nullopt;
    };
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return refuse("it does not begin with \"MZ\"");
    if (bytes.size() < MzFixedHeader) return refuse("its MZ header is cut short");
    size_t lastPage = Word(bytes, 2);
    size_t pages = Word(bytes, 4);
    size_t headerBytes = size_t{Word(bytes, 8)} * 16;
    if (pages == 0) return refuse("its MZ header gives a page count of 0");
    if (lastPage >= PageSize) return refuse("its MZ header gives more than 511 bytes in the last page");
    // The last page counts only its used bytes, and 0 there means a full page: 2 pages with 100 in
    // the last give 612 bytes, 2 pages with 0 give 1024.
    size_t length = (pages - 1) * PageSize + (lastPage == 0 ? PageSize : lastPage);
    // The header size comes in steps of 16 bytes, so the smallest one accepted is 32.
    if (headerBytes < MzFixedHeader || headerBytes > length) {
        return refuse("its MZ header size does not fit the program's length");
    }
    return length;
}

std::vector<uint8_t> MinimalPlayerTemplate()
{
    // A 32-byte header, then the load module: mov ax, 4C00h; int 21h; the
    // signature and the slot; zero bytes to a whole paragraph.
    constexpr uint16_t headerParagraphs = 2;
    constexpr uint8_t code[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};
    constexpr size_t header = headerParagraphs * 16;
    constexpr size_t signatureAt = header + sizeof code;
    constexpr size_t slotAt = signatureAt + RootNameSignatureLength;
    // The parts add up to 5 + 13 + 1 + 11 = 30 bytes, rounded up to 32, which makes the whole
    // image 64 bytes long.
    constexpr size_t moduleBytes = (sizeof code + RootNameSignatureLength + 1 + RootNameLength + 15) / 16 * 16;
    constexpr size_t length = header + moduleBytes;

    std::vector<uint8_t> image(length, 0);
    std::memcpy(&image[header], code, sizeof code);
    std::memcpy(&image[signatureAt], LANTERNA_ROOT_NAME_SIGNATURE, RootNameSignatureLength);
    image[slotAt] = RootNameLength;
    std::memcpy(&image[slotAt + 1], "ZZZTEMPLATE", RootNameLength);

    image[0] = 'M';
    image[1] = 'Z';
    // These two words must agree with the arithmetic in PlayerImageLength: 64 bytes are stored as
    // 64 in the last page and 1 page, which it reads back as 0 * 512 + 64.
    PutWord(image, 2, static_cast<uint16_t>(length % PageSize));
    PutWord(image, 4, static_cast<uint16_t>((length + PageSize - 1) / PageSize));
    PutWord(image, 6, 0);  // relocations
    PutWord(image, 8, headerParagraphs);
    PutWord(image, 10, 0x10);                                     // minimum extra paragraphs: the stack
    PutWord(image, 12, 0xFFFF);                                   // maximum extra paragraphs
    PutWord(image, 14, static_cast<uint16_t>(moduleBytes / 16));  // SS, just after the load module
    // 0x100 bytes of stack are exactly the 0x10 extra paragraphs requested above, so the stack
    // fits even when DOS grants only the minimum.
    PutWord(image, 16, 0x100);                                    // SP
    PutWord(image, 18, 0);                                        // checksum (DOS ignores it)
    PutWord(image, 20, 0);                                        // IP
    PutWord(image, 22, 0);                                        // CS
    PutWord(image, 24, MzFixedHeader);                            // relocation table (empty)
    PutWord(image, 26, 0);                                        // overlay number
    return image;
}

// Scans from the front and returns the first match. A signature without the length byte 11 behind
// it is passed over and the search goes on.
std::optional<size_t> FindRootNameSlot(std::span<const uint8_t> image)
{
    const auto* signature = reinterpret_cast<const uint8_t*>(LANTERNA_ROOT_NAME_SIGNATURE);
    size_t total = RootNameSignatureLength + 1 + RootNameLength;
    // Adding total on the left keeps the test right for an image shorter than 25 bytes; size() -
    // total would wrap around, as both are unsigned.
    for (size_t at = 0; at + total <= image.size(); ++at) {
        if (std::memcmp(&image[at], signature, RootNameSignatureLength) == 0 &&
            image[at + RootNameSignatureLength] == RootNameLength) {
            return at + RootNameSignatureLength;
        }
    }
    return std::nullopt;
}

std::string SlotText(std::span<const uint8_t> image, size_t slot)
{
    // The slot must come from FindRootNameSlot, which guarantees that the 11 characters lie inside
    // the image. Padding blanks are part of the result.
    return std::string(reinterpret_cast<const char*>(&image[slot + 1]), RootNameLength);
}

bool IsTemplateText(std::string_view slotText) { return slotText.substr(0, 3) == "ZZZ"; }

std::optional<std::string> DosDeviceName(std::string_view name)
{
    // Without a dot, find returns npos and substr takes the whole name; "con.exe" is cut to "con"
    // and then raised to "CON".
    std::string base(name.substr(0, name.find('.')));
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (base == "NUL") return "NUL (the empty device)";
    if (base == "CON") return "CON (the console)";
    if (base == "AUX") return "AUX (the first serial port)";
    if (base == "PRN") return "PRN (the printer)";
    if (base == "CLOCK$") return "CLOCK$ (the clock)";
    // The length test keeps longer names such as "COM10" out, and the digit test keeps out "COM0".
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
        if (base.compare(0, 3, "COM") == 0) return base + " (serial port " + base[3] + ")";
        if (base.compare(0, 3, "LPT") == 0) return base + " (printer port " + base[3] + ")";
    }
    return std::nullopt;
}

std::optional<std::string> RootNameProblem(std::string_view name)
{
    if (name.empty()) return "the root name is empty";
    if (name.size() > RootNameLength)
        return "the root name \"" + std::string(name) + "\" is longer than " + std::to_string(RootNameLength) +
               " characters";
    // Dots and blanks fail here as well, so a name that passes has no extension and cannot be
    // confused with the slot's padding.
    if (!std::all_of(name.begin(), name.end(), DosNameCharacter)) {
        return "the root name \"" + std::string(name) + "\" holds a character a DOS file name cannot hold";
    }
    if (IsTemplateText(name)) return "a root name beginning with \"ZZZ\" marks an unconfigured player";
    if (auto device = DosDeviceName(name)) {
        return "the root name \"" + std::string(name) + "\" is the DOS device " + *device +
               ": DOS opens the device under that name, whatever the extension, and the player would never "
               "read its show file";
    }
    return std::nullopt;
}

// The name is checked first, then the header, the size limit and the real file size, and only then
// is anything copied. The template itself is never changed.
std::vector<uint8_t> ConfigurePlayer(std::span<const uint8_t> playerTemplate, std::string_view rootName)
{
    if (auto problem = RootNameProblem(rootName)) throw std::invalid_argument(*problem);
    std::string why;
    auto length = PlayerImageLength(playerTemplate, &why);
    if (!length) throw std::invalid_argument("the player template is not an MS-DOS program: " + why);
    // The catalogue starts at this fixed offset in the show file, so a longer player would run
    // into it; a length of exactly 25000 still fits.
    if (*length > CatalogueOffset) {
        throw std::invalid_argument("the player template is " + std::to_string(*length) +
                                    " bytes long; a player must end by offset " + std::to_string(CatalogueOffset));
    }
    // This must come before the copy below, which would otherwise read past the end of
    // playerTemplate.
    if (*length > playerTemplate.size()) {
        throw std::invalid_argument("the player template's file is shorter than its MZ header says");
    }
    // Bytes behind the length given by the header are dropped, so a signature in such trailing
    // data cannot be taken for the slot.
    std::vector<uint8_t> image(playerTemplate.begin(), playerTemplate.begin() + static_cast<std::ptrdiff_t>(*length));
    auto slot = FindRootNameSlot(image);
    if (!slot) throw std::invalid_argument("the player template holds no root name slot");
    std::string text(rootName);
    // RootNameProblem has limited the name to 11 characters, so this only pads and never cuts:
    // "SHOW" gets 7 blanks. Writing all 11 leaves nothing of the template's text, and the length
    // byte stays 11.
    text.resize(RootNameLength, ' ');
    std::memcpy(&image[*slot + 1], text.data(), RootNameLength);
    return image;
}

}  // namespace showwriter
