// The player's entry point: start-up, the show, and shutdown.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_DRIVER_STARTUP_H
#define LANTERNA_DRIVER_STARTUP_H

// Runs the whole player and ends the run through DosExit; never returns.
[[noreturn]] void PlayerMain();

#endif
