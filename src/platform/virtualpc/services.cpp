// The platform interface on the virtual PC: each service acts on the machine
// made current by MachineScope.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"
#include "virtual_pc.h"

using vpc::CurrentMachine;

// Like the other services here, it looks the machine up on each call, so a nested MachineScope
// takes effect at once; with no machine current, CurrentMachine halts.
uint16_t DosOpen(const char* name, uint8_t length, uint8_t accessMode, uint16_t* handle)
{
    return CurrentMachine().dosOpen(name, length, accessMode, handle);
}
uint16_t DosSeek(uint16_t handle, uint32_t position) { return CurrentMachine().dosSeek(handle, position); }
uint16_t DosRead(uint16_t handle, FarBuffer dest, uint16_t count, uint16_t* done)
{
    return CurrentMachine().dosRead(handle, dest.Base, count, done);
}
uint16_t DosClose(uint16_t handle) { return CurrentMachine().dosClose(handle); }
// The call's cost is charged before the clock is read, so the time includes it. All four pointers
// are written unconditionally.
void DosGetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths)
{
    CurrentMachine().dosGetTime(hours, minutes, seconds, hundredths);
}
uint16_t DosAllocate(uint16_t bytes, FarBuffer* block) { return CurrentMachine().dosAllocate(bytes, &block->Base); }
void DosWriteStdout(const char* text, uint16_t length) { CurrentMachine().dosWriteStdout(text, length); }
// Does not return: the machine ends the pending line, records the exit, then leaves through
// LeaveProgram, on the host by an exception that must be free to unwind the caller's frames.
void DosExit(uint8_t code) { CurrentMachine().dosExit(code); }

void BiosSetVideoMode(uint8_t mode) { CurrentMachine().biosSetVideoMode(mode); }
uint8_t BiosDisplayCombination() { return CurrentMachine().biosDisplayCombination(); }
bool BiosKeyWaiting() { return CurrentMachine().biosKeyWaiting(); }
uint16_t BiosReadKey() { return CurrentMachine().biosReadKey(); }
uint8_t BiosDataRead(uint16_t offset) { return CurrentMachine().biosDataRead(offset); }
void BiosDataWrite(uint16_t offset, uint8_t value) { CurrentMachine().biosDataWrite(offset, value); }

uint8_t PortIn(uint16_t port) { return CurrentMachine().portIn(port); }
void PortOut(uint16_t port, uint8_t value) { CurrentMachine().portOut(port, value); }
// The buffer points at the card's live memory; a segment other than A000h or B800h halts.
FarBuffer VideoMemory(uint16_t segment) { return FarBuffer{CurrentMachine().videoMemory(segment)}; }

// Run before the first console write: it leaves a graphics mode for colour text, then picks up the
// text attribute from the screen.
void ConsoleStart() { CurrentMachine().consoleStart(); }
void ConsoleWriteLine(const char* text, uint16_t length) { CurrentMachine().consoleWriteLine(text, length); }
void ConsoleClear() { CurrentMachine().consoleClear(); }
void ConsoleSetTextColor(uint8_t color) { CurrentMachine().consoleSetTextColor(color); }
void ConsoleDelay(uint16_t milliseconds) { CurrentMachine().consoleDelay(milliseconds); }
void SpinDelay(uint16_t passes) { CurrentMachine().spinDelay(passes); }
uint32_t RandomSeedSource() { return CurrentMachine().randomSeedSource(); }

void CopyBlock(FarBuffer dest, FarBuffer source, uint16_t count)
{
    // Overlapping blocks copy correctly, as the machine uses memmove.
    CurrentMachine().copyBlock(dest.Base, source.Base, count);
}
void FillBlock(FarBuffer dest, uint16_t count, uint8_t value) { CurrentMachine().fillBlock(dest.Base, count, value); }
