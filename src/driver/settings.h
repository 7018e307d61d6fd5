// The texts the player writes: the banner at start-up and the credit lines
// at the normal end.  Each is a length-counted text.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_DRIVER_SETTINGS_H
#define LANTERNA_DRIVER_SETTINGS_H

#include <stdint.h>

struct SettingText {
    const char* Text;
    uint16_t Length;
};

extern const SettingText BannerLine;      // 41 characters
extern const SettingText CreditLines[4];  // 45, then 25 blanks + 19, + 27, + 14

#endif
