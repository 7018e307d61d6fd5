// The narrow set of machine services the player core calls.
//
// Every target (the real DOS player, the virtual PC on the host) provides
// each of these functions once.  The core includes only this header and
// <stdint.h>; nothing here needs a heap, exceptions or floating point.
//
// Groups:
//   DOS        int 21h file access, exit, time of day, memory, stdout
//   BIOS       int 10h mode set, int 16h keyboard, the BIOS data area
//   VGA        port byte I/O, video memory segments
//   Console    the runtime's text console (CRT-style) and its delay
//   Blocks     block copy and fill between buffers
//
// The shared runtime layer built on top of these (collected file errors,
// key reading with Ctrl-Break handling, the fatal error report, the random
// generator) lives in runtime.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_PLATFORM_H
#define LANTERNA_PLATFORM_PLATFORM_H

#include <stdint.h>

#include "platform/machine_facts.h"

#if defined(LANTERNA_DOS)
#include "dos/far_buffer.h"
#else
#include "virtualpc/far_buffer.h"
#endif

// far_buffer.h supplies, for its target:
//   struct FarBuffer;                       a handle on one block of memory
//   FarBuffer OffsetBuffer(FarBuffer, uint16_t bytes)   the same block, later start
//   uint8_t  PeekByte(FarBuffer, uint16_t offset)
//   void     PokeByte(FarBuffer, uint16_t offset, uint8_t value)
//   uint16_t PeekWord(FarBuffer, uint16_t offset)        little-endian
//   FarBuffer NearBuffer(void* data)        a block of the program's own data
//                                           (a module-level array)
// Offsets always stay below 65536 and within the block.
FarBuffer NearBuffer(void* data);

// ---- DOS -----------------------------------------------------------------

// DOS error codes the core and the runtime use.
enum : uint16_t {
    DosOk = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosTooManyOpenFiles = 4,
    DosAccessDenied = 5,
    DosInvalidHandle = 6,
    DosInsufficientMemory = 8,
};

// int 21h AH=3Dh.  name holds length bytes (not zero-terminated; a zero byte
// ends the name as it does for DOS).  Returns a DOS error code; on success
// *handle is the new file handle.
uint16_t DosOpen(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle);
// int 21h AH=42h AL=00h: set the position, from the start of the file.
uint16_t DosSeek(uint16_t handle, uint32_t position);
// int 21h AH=3Fh: read up to count bytes to dest; *done receives the count
// actually read (less than count at the end of the file).
uint16_t DosRead(uint16_t handle, FarBuffer dest, uint16_t count, uint16_t* done);
// int 21h AH=3Eh.
uint16_t DosClose(uint16_t handle);
// int 21h AH=2Ch.
void DosGetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths);
// int 21h AH=48h: a block of at least bytes bytes.  Returns a DOS error code.
uint16_t DosAllocate(uint16_t bytes, FarBuffer* block);
// Standard output (int 21h AH=40h on handle 1), not through the console.
void DosWriteStdout(const char* text, uint16_t length);
// int 21h AH=4Ch.  Never returns.
[[noreturn]] void DosExit(uint8_t code);

// ---- BIOS ----------------------------------------------------------------

// int 10h AH=00h.  Modes with bit 7 clear also clear video memory.
void BiosSetVideoMode(uint8_t mode);
// int 16h AH=01h: true when a key is waiting.
bool BiosKeyWaiting();
// int 16h AH=00h: waits for and removes one key; high byte scan code, low
// byte character.  Ctrl-Break arrives as 0000h.
uint16_t BiosReadKey();
// int 10h AX=1A00h: the display combination code of the active display
// (BL), or DisplayCodeNone when the BIOS does not know the function (AL does
// not come back as 1Ah), as on EGA, CGA and monochrome adapters.
uint8_t BiosDisplayCombination();

enum : uint8_t {
    DisplayCodeNone = 0x00,
    DisplayCodeVgaMono = 0x07,
    DisplayCodeVgaColour = 0x08,
    DisplayCodeMcgaDigital = 0x0A,  // MCGA: mode 13h and the DAC, as on VGA
    DisplayCodeMcgaMono = 0x0B,
    DisplayCodeMcgaColour = 0x0C,
};

// Bytes of the BIOS data area at segment 0040h.
uint8_t BiosDataRead(uint16_t offset);
void BiosDataWrite(uint16_t offset, uint8_t value);

enum : uint16_t {
    BiosVideoModeOffset = 0x49,  // the mode of the last mode set
    BiosTickCountOffset = 0x6C,  // 4 bytes, little-endian
    InterAppFlagOffset = 0xF0,
};

// ---- VGA -----------------------------------------------------------------

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

enum : uint16_t {
    DacReadIndexPort = 0x3C7,
    DacWriteIndexPort = 0x3C8,
    DacDataPort = 0x3C9,
    InputStatusPort = 0x3DA,  // its bits: RetraceStatusBit, DisplayDisabledBit (machine_facts.h)
};

// Video memory of a segment: GraphicsSegment (mode 13h picture) or
// TextSegment (colour text).
FarBuffer VideoMemory(uint16_t segment);

// ---- Console (the runtime's CRT layer) -----------------------------------

// Console start: a graphics screen is switched back to mode 3; the attribute
// under the cursor (without blink) becomes the text attribute; the delay is
// calibrated; break handling is installed.
void ConsoleStart();
// Write length characters at the cursor, then a line break.
void ConsoleWriteLine(const char* text, uint16_t length);
// Blank the text window in the current attribute; cursor to the top left.
void ConsoleClear();
// Foreground bits := color & 0Fh, background kept, blink cleared.
void ConsoleSetTextColor(uint8_t color);
// Wait the given number of milliseconds.
void ConsoleDelay(uint16_t milliseconds);

// n passes of an empty counted loop: its length depends only on the
// processor's speed (on DOS it is a loop the compiler cannot remove).
void SpinDelay(uint16_t passes);

// ---- Random generator seeding ------------------------------------------

// The seed for the runtime's generator: on DOS derived from the time of
// day; a host may override it for repeatable runs.
uint32_t RandomSeedSource();

// ---- Blocks --------------------------------------------------------------

void CopyBlock(FarBuffer dest, FarBuffer source, uint16_t count);
void FillBlock(FarBuffer dest, uint16_t count, uint8_t value);

#endif
