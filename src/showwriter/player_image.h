// The PlayerImage: the MS-DOS MZ executable at the start of a show file, and
// the RootNameSlot inside it.
//
// In our player the 13 bytes "LANTERNA:ROOT" are directly followed by the
// slot: a length byte (11) and 11 characters.  The slot is the first
// occurrence, within the PlayerImage, of the signature followed by the byte
// 11.  An unconfigured player (a template) holds text beginning "ZZZ" there;
// configuring it writes the root name, blank padded, over the 11 characters
// and touches nothing else.  A PlayerImage without the slot was made
// elsewhere: its show's root name is the show file's name.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_PLAYER_IMAGE_H
#define LANTERNA_SHOWWRITER_PLAYER_IMAGE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace showwriter {

// The length of the PlayerImage as the MZ header at the start of bytes
// gives it (bytes in the last page at offset 2, pages at offset 4).  Nothing
// when bytes do not start with a usable MZ header; then *why, if given,
// says what is wrong.
std::optional<size_t> PlayerImageLength(std::span<const uint8_t> bytes, std::string* why = nullptr);

// A minimal MZ program of our own: a 32-byte header without relocations and
// code that ends through int 21h AH=4Ch, followed by the signature and an
// unconfigured slot ("ZZZTEMPLATE").
std::vector<uint8_t> MinimalPlayerTemplate();

// The offset of the slot's length byte in image (the PlayerImage alone),
// or nothing when the image is not one of ours.
std::optional<size_t> FindRootNameSlot(std::span<const uint8_t> image);

// The 11 characters of the slot whose length byte is at slot.
std::string SlotText(std::span<const uint8_t> image, size_t slot);

// Whether the slot text is that of an unconfigured player.
bool IsTemplateText(std::string_view slotText);

// The DOS device name is names, in any case and with any extension (DOS
// takes "con.exe" for the console as well), or nothing: NUL, CON, AUX, PRN,
// COM1..COM9, LPT1..LPT9 or CLOCK$.  What it names follows in words: "CON
// (the console)".
std::optional<std::string> DosDeviceName(std::string_view name);

// Why name cannot be a root name, or nothing when it can: 1..11 characters
// a DOS file name may hold (letters, digits and ! # $ % & ' ( ) - @ ^ _ `
// { } ~), not beginning with "ZZZ", and no DOS device name (DOS would open
// the device instead of the show file).
std::optional<std::string> RootNameProblem(std::string_view name);

// A copy of a template (an MZ program of ours, at most 25000 bytes) with its
// slot holding rootName, blank padded.  Throws std::invalid_argument for a
// bad name or a template that is not usable.
std::vector<uint8_t> ConfigurePlayer(std::span<const uint8_t> playerTemplate, std::string_view rootName);

}  // namespace showwriter

#endif
