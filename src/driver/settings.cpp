// The texts the player writes: its banner and its credit lines; see settings.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/settings.h"

// Holds the player's fixed texts as pointer and length pairs, the length being the literal's array
// size less its closing zero; the macro needs a string literal, because sizeof a pointer would not
// measure the text.
#define LANTERNA_TEXT(literal)                                                                                         \
    {                                                                                                                  \
        literal, sizeof(literal) - 1                                                                                   \
    }

const SettingText BannerLine = LANTERNA_TEXT("Lanterna Show Player (C) 2026 Lanterna Co");

// Leading blanks are part of each text and count in its length.
const SettingText CreditLines[4] = {
    LANTERNA_TEXT("Lanterna Show Player (C) 2026 Lanterna Works."),
    LANTERNA_TEXT("                         12 Lamplighter Lane"),
    LANTERNA_TEXT("                         Lanternfield, Oregon  97201"),
    LANTERNA_TEXT("                         (503) 555-0199"),
};
