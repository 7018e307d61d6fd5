// What DOS's loader gives a show's player of itself, on every host that runs
// one (the command, the web page) and for `export --html`: from the show
// file as inspected, the text of its RootNameSlot, the root name and the
// name under which the player opens its show file; and the slot's copy into
// the player core's RootNameSlot before the player starts.  Needs only the
// core and the show reader, so the browser build compiles it too.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_SHOW_LOAD_H
#define LANTERNA_HOSTPLAYER_SHOW_LOAD_H

#include <array>
#include <string>

#include "showfile/show_layout.h"
#include "showwriter/show_reader.h"

namespace hostplayer {

struct ShowNames {
    std::array<char, RootNameLength> slotText{};  // the RootNameSlot as the player reads it, blank padded
    std::string rootName;                         // the slot text without trailing blanks
    std::string dosName;                          // the name the player opens: ROOTNAME.exe, cut to 12
};

// The program's slot, or for a player made elsewhere the name DOS ran it by
// (the file's name as the reader took it); the names the player makes of it.
ShowNames ShowNamesFor(const showwriter::ShowInfo& info);

// What the DOS loader does: the program's image, with its slot, is in
// memory when it starts.  Fills the player core's RootNameSlot.
void LoadRootNameSlot(const std::array<char, RootNameLength>& slotText);

}  // namespace hostplayer

#endif
