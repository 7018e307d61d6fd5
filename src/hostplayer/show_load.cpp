// The slot text, root name and DOS name of a show, and the slot's copy into
// the player; see show_load.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostplayer/show_load.h"

#include <algorithm>
#include <cstring>

#include "driver/show_name.h"

namespace hostplayer {

// The program's own slot text decides when the file has one; the reader's root name stands in only
// without it.
ShowNames ShowNamesFor(const showwriter::ShowInfo& info)
{
    static_assert(std::tuple_size_v<decltype(ShowNames::slotText)> == RootNameLength);
    ShowNames names;
    const std::string& slot = info.slotText ? *info.slotText : info.rootName;
    // Blanks go in first, so a short name stays padded and a long one is cut to the slot's width
    // by the copy below.
    names.slotText.fill(' ');
    std::copy_n(slot.begin(), std::min(slot.size(), names.slotText.size()), names.slotText.begin());
    static_assert(static_cast<int>(RootNameLength) <= static_cast<int>(ShowPathCapacity));
    char dosName[ShowPathCapacity];
    std::copy(names.slotText.begin(), names.slotText.end(), dosName);
    // MakeShowFileName turns the slot text in the buffer into the file name; its result marks how
    // much of the buffer is the name.
    names.dosName.assign(dosName, MakeShowFileName(dosName, RootNameLength, ShowPathCapacity));
    std::string rootName(names.slotText.data(), names.slotText.size());
    while (!rootName.empty() && rootName.back() == ' ') rootName.pop_back();
    names.rootName = rootName;
    return names;
}

void LoadRootNameSlot(const std::array<char, RootNameLength>& slotText)
{
    // All three fields are rewritten, so nothing of an earlier show's slot remains.
    std::memcpy(RootNameSlot.Signature, LANTERNA_ROOT_NAME_SIGNATURE, RootNameSignatureLength);
    RootNameSlot.Length = RootNameLength;
    std::memcpy(RootNameSlot.Text, slotText.data(), RootNameLength);
}

}  // namespace hostplayer
