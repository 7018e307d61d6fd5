// The player's entry point: start-up, the show, and shutdown.
#ifndef LANTERNA_DRIVER_STARTUP_H
#define LANTERNA_DRIVER_STARTUP_H

// Runs the whole player and ends the run through DosExit; never returns.
[[noreturn]] void PlayerMain();

#endif
