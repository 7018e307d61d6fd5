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

// Whether the named file can be opened for reading and writing.  Leaves no
// file open and no error pending.
bool FileExists(const char* name, uint8_t length);

#endif
