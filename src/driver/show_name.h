// The show's name: the RootNameSlot in the player's own image, the root name
// taken from it and the name of the show file, ShowPath.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_DRIVER_SHOW_NAME_H
#define LANTERNA_DRIVER_SHOW_NAME_H

#include <stdint.h>

#include "showfile/show_layout.h"
#include "showfile/show_path.h"

// The slot as it lies in the player image: the signature by which the
// authoring tool finds it, then the length byte (11) and 11 characters.
struct RootNameSlotImage {
    char Signature[RootNameSignatureLength];
    uint8_t Length;
    char Text[RootNameLength];
};
extern RootNameSlotImage RootNameSlot;

// Builds the root name and ShowPath (showfile/show_path.h), allocates the
// three blocks and refuses to run as an unconfigured template.
void InitShowName();

// Turns the slot's text (the first length characters of name, length at
// most capacity) into the name of the show file, in place: the text without
// its trailing blanks (other characters, zero bytes among them, stay), then
// ".exe", cut to capacity; returns its length.  The player builds ShowPath
// by it, and the host (hostplayer/show_load.h) the name under which DOS
// finds the show.  Inline: the player's one call keeps its size.
inline uint8_t MakeShowFileName(char* name, uint8_t length, uint8_t capacity)
{
    // Only trailing blanks go; other characters, zero bytes among them, stay.
    while (length > 0 && name[length - 1] == ' ') --length;
    const char suffix[] = ".exe";
    for (uint8_t i = 0; i < 4 && length < capacity; ++i) name[length++] = suffix[i];
    return length;
}

// Whether the named file can be opened for reading and writing.  Leaves no
// file open and no error pending.
bool FileExists(const char* name, uint8_t length);

#endif
