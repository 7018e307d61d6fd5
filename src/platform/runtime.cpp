// The shared runtime layer; see runtime.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime.h"

namespace {

// Holds the first file error since the last TakeIoResult; 0 means none.
uint16_t PendingIoError;
// Scan code of an extended key whose 0 has been handed out, or 0.
uint8_t PendingScanCode;
// This flag, not the value of PendingScanCode, decides whether ReadKey still owes a scan code.
bool ScanCodePending;
uint32_t RandomState;

void CollectError(uint16_t error)
{
    // The first error wins. If an open fails with 2, the 103 from each later seek or read is
    // dropped, so TakeIoResult reports the cause.
    if (error != 0 && PendingIoError == 0) PendingIoError = error;
}

// Writes value as four upper-case hexadecimal digits; returns 4.
uint16_t FormatHex4(char* text, uint16_t value)
{
    static const char Digits[] = "0123456789ABCDEF";
    // Fills from the right, lowest digit first: 1A2Fh stores F, 2, A, 1. No terminating zero is
    // added.
    for (int i = 3; i >= 0; --i) {
        text[i] = Digits[value & 15];
        value = static_cast<uint16_t>(value >> 4);
    }
    return 4;
}

}  // namespace

void RuntimeStart()
{
    PendingIoError = 0;
    PendingScanCode = 0;
    ScanCodePending = false;
    RandomState = 0;
}

void FileOpen(RuntimeFile* file, const char* name, uint8_t length)
{
    uint16_t handle = 0;
    uint16_t error = DosOpen(name, length, 2, &handle);
    file->IsOpen = error == 0;
    // A failed open leaves IsOpen 0, which makes later operations collect error 103 without
    // calling DOS.
    file->Handle = error == 0 ? handle : 0;
    CollectError(error);
}

void FileSeek(RuntimeFile* file, uint32_t position)
{
    if (!file->IsOpen) {
        CollectError(RuntimeFileNotOpen);
        return;
    }
    CollectError(DosSeek(file->Handle, position));
}

uint16_t FileRead(RuntimeFile* file, FarBuffer dest, uint16_t count)
{
    if (!file->IsOpen) {
        CollectError(RuntimeFileNotOpen);
        return 0;
    }
    uint16_t done = 0;
    uint16_t error = DosRead(file->Handle, dest, count, &done);
    if (error != 0) {
        CollectError(error);
    } else if (done < count) {
        // DOS reports a short read as success, so it is detected by count: 200 of 512 bytes
        // returns 200 and collects 100.
        CollectError(RuntimeDiskReadError);
    }
    return done;
}

void FileClose(RuntimeFile* file)
{
    if (!file->IsOpen) {
        CollectError(RuntimeFileNotOpen);
        return;
    }
    CollectError(DosClose(file->Handle));
    file->IsOpen = 0;
}

void FileCloseChecked(RuntimeFile* file, uint16_t site)
{
    // The error goes straight to RunError; an earlier pending error is neither reported nor
    // cleared here.
    uint16_t error = file->IsOpen ? DosClose(file->Handle) : static_cast<uint16_t>(RuntimeFileNotOpen);
    file->IsOpen = 0;
    if (error != 0) RunError(error, site);
}

uint16_t TakeIoResult()
{
    uint16_t result = PendingIoError;
    PendingIoError = 0;
    return result;
}

bool IoErrorPending() { return PendingIoError != 0; }

void WriteLine(const char* text, uint16_t length)
{
    if (IoErrorPending()) return;
    ConsoleWriteLine(text, length);
}

bool KeyPressed() { return ScanCodePending || BiosKeyWaiting(); }

uint8_t ReadKey()
{
    if (ScanCodePending) {
        ScanCodePending = false;
        return PendingScanCode;
    }
    uint16_t key = BiosReadKey();
    if (key == 0) {
        // Ctrl-Break: the BIOS stores 0000h.
        while (BiosKeyWaiting()) BiosReadKey();
        // Calls the console directly because WriteLine would print nothing while a file error is
        // pending.
        ConsoleWriteLine("^C", 2);
        DosExit(255);
    }
    uint8_t character = static_cast<uint8_t>(key & 0xFF);
    // For key word 3B00h this call returns 0 and the next returns 3Bh; KeyPressed stays true in
    // between.
    if (character == 0) {
        PendingScanCode = static_cast<uint8_t>(key >> 8);
        ScanCodePending = true;
    }
    return character;
}

FarBuffer GetMem(uint16_t bytes, uint16_t site)
{
    FarBuffer block;
    // RunError never returns, so an unset block cannot reach the caller.
    if (DosAllocate(bytes, &block) != 0) RunError(RuntimeHeapOverflow, site);
    return block;
}

void RunError(uint16_t number, uint16_t site)
{
    char text[40];  // "Runtime error NNN at SSSS:OOOO." and CR LF: 33
    const char* prefix = "Runtime error ";
    uint16_t n = 0;
    while (prefix[n] != 0) {
        text[n] = prefix[n];
        ++n;
    }
    // Keeps the number to three digits: 203 gives '2', '0', '3'.
    uint16_t value = number % 1000;
    text[n++] = static_cast<char>('0' + value / 100);
    text[n++] = static_cast<char>('0' + value / 10 % 10);
    text[n++] = static_cast<char>('0' + value % 10);
    const char* at = " at 0000:";
    for (uint16_t i = 0; at[i] != 0; ++i) text[n++] = at[i];
    n = static_cast<uint16_t>(n + FormatHex4(text + n, site));
    text[n++] = '.';
    text[n++] = '\r';
    text[n++] = '\n';
    DosWriteStdout(text, n);
    // The exit code is only the low byte of number.
    DosExit(static_cast<uint8_t>(number));
}

// A 32-bit linear congruential generator (the constants of Numerical
// Recipes).  random(n) scales the high 16 bits of the state onto 0..n-1 with
// one 32-bit multiplication, so the DOS player needs no division helper.
void RandomSeed(uint32_t seed) { RandomState = seed; }

void Randomize() { RandomSeed(RandomSeedSource()); }

uint16_t Random(uint16_t n)
{
    RandomState = RandomState * 1664525u + 1013904223u;
    // The product of two 16-bit values fits in 32 bits. With high half 8000h and n = 10, 327680 >>
    // 16 gives 5.
    return static_cast<uint16_t>(((RandomState >> 16) * n) >> 16);
}
