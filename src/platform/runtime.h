// The runtime layer the player core is written against, built once for all
// targets on top of the raw machine services of platform.h:
//
//  * file access with collected errors: a failing operation leaves an error
//    code pending instead of ending the run; operations after it are still
//    carried out; TakeIoResult returns the pending code and clears it;
//  * text output that is skipped while a file error is pending;
//  * key test and key read, extended keys as 0 followed by the scan code,
//    and the Ctrl-Break handling ("^C", exit code 255);
//  * memory allocation that ends the run with runtime error 203 when memory
//    runs out, and the fatal error report itself;
//  * the pseudo-random generator.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_RUNTIME_H
#define LANTERNA_PLATFORM_RUNTIME_H

#include <stdint.h>

#include "platform.h"

// Runtime error numbers (exit codes of the fatal error report).
enum : uint16_t {
    RuntimeDiskReadError = 100,
    RuntimeFileNotOpen = 103,
    RuntimeHeapOverflow = 203,
};

// Runtime start: no error pending, no half-read extended key.
void RuntimeStart();

// --- Files -----------------------------------------------------------------

struct RuntimeFile {
    uint16_t Handle;
    uint8_t IsOpen;
};

// Opens with DOS access mode 2 (read and write); the file is never written.
void FileOpen(RuntimeFile* file, const char* name, uint8_t length);
void FileSeek(RuntimeFile* file, uint32_t position);
// Reads count bytes into dest.  A short read fills what it can, leaves the
// rest of dest as it was and leaves error 100 pending.  Returns the number of
// bytes actually delivered.
uint16_t FileRead(RuntimeFile* file, FarBuffer dest, uint16_t count);
// Closes; a failure is collected like any other.
void FileClose(RuntimeFile* file);
// Closes; a failure ends the run through the fatal error report.
void FileCloseChecked(RuntimeFile* file, uint16_t site);
// The pending error code (0 if none), which is cleared by taking it.
uint16_t TakeIoResult();
bool IoErrorPending();

// --- Text ------------------------------------------------------------------

// One line at the console cursor; skipped while a file error is pending.
void WriteLine(const char* text, uint16_t length);

// --- Keyboard --------------------------------------------------------------

bool KeyPressed();
// Waits for a key.  An extended key gives 0, and its scan code at the next
// call.  Ctrl-Break empties the keyboard buffer, writes "^C" and a line break
// and ends the run with exit code 255.
uint8_t ReadKey();

// --- Memory and fatal errors -------------------------------------------------

// A block of bytes bytes, or runtime error 203.
FarBuffer GetMem(uint16_t bytes, uint16_t site);
// "Runtime error NNN at SSSS:OOOO." on standard output, then exit with NNN.
// site is the code address reported (segment 0).
[[noreturn]] void RunError(uint16_t number, uint16_t site);

// --- Random numbers ----------------------------------------------------------

// Seeds the generator from RandomSeedSource() (the time of day).
void Randomize();
void RandomSeed(uint32_t seed);
// A pseudo-random integer 0..n-1 (0 when n is 0).
uint16_t Random(uint16_t n);

#endif
