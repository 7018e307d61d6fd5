// The names a show's player gets of itself (hostplayer/show_load.h) and the
// player's own ShowPath rule (MakeShowFileName) they share.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "driver/show_name.h"
#include "hostplayer/show_load.h"

namespace {

TEST(ShowLoad, TheSlotTextGivesTheRootNameAndTheDosName)
{
    struct Case {
        std::optional<std::string> slot;  // the program's slot, or none: a player made elsewhere
        std::string fileRoot;             // the root name the reader took from the file name
        std::string rootName;
        std::string dosName;
    };
    using namespace std::string_literals;
    for (const Case& c : {
             Case{"DEMO       ", "OTHER", "DEMO", "DEMO.exe"},
             Case{"ABCDEFGH   ", "", "ABCDEFGH", "ABCDEFGH.exe"},     // 12 characters: all of ".exe"
             Case{"ABCDEFGHIJK", "", "ABCDEFGHIJK", "ABCDEFGHIJK."},  // cut to 12
             Case{"A B        ", "", "A B", "A B.exe"},               // only trailing blanks go
             Case{"X\0         "s, "", "X\0"s, "X\0.exe"s},           // a zero byte stays
             Case{"           ", "", "", ".exe"},
             Case{std::nullopt, "THEIRS", "THEIRS", "THEIRS.exe"},  // the name DOS ran it by
         }) {
        showwriter::ShowInfo info;
        info.slotText = c.slot;
        info.rootName = c.fileRoot;
        hostplayer::ShowNames names = hostplayer::ShowNamesFor(info);
        EXPECT_EQ(names.rootName, c.rootName) << c.dosName;
        EXPECT_EQ(names.dosName, c.dosName);
        std::string slot = c.slot.value_or(c.fileRoot);
        slot.resize(11, ' ');
        EXPECT_EQ(std::string(names.slotText.data(), names.slotText.size()), slot);
    }
}

TEST(ShowLoad, TheSlotIsCopiedIntoThePlayer)
{
    hostplayer::LoadRootNameSlot({'S', 'H', 'O', 'W', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
    EXPECT_EQ(std::string(RootNameSlot.Signature, RootNameSignatureLength), LANTERNA_ROOT_NAME_SIGNATURE);
    EXPECT_EQ(RootNameSlot.Length, RootNameLength);
    EXPECT_EQ(std::string(RootNameSlot.Text, RootNameLength), "SHOW       ");
}

}  // namespace
