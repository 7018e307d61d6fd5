// ShowPath: the name under which the player opens its own show file.  The
// show-file module opens it for every catalogue and slide load; start-up
// builds it from the root name (driver/show_name.h) before the first load.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWFILE_SHOW_PATH_H
#define LANTERNA_SHOWFILE_SHOW_PATH_H

#include <stdint.h>

enum : uint8_t { ShowPathCapacity = 12 };

// The root name followed by ".exe", cut to 12 characters (MakeShowFileName,
// driver/show_name.h).  Not zero-terminated; see ShowPathLength.
extern char ShowPath[ShowPathCapacity];
extern uint8_t ShowPathLength;

#endif
