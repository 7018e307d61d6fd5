// PLATCHK: a DOS test program, built with the player's toolchain, that
// drives the DOS platform layer and the runtime through the platform
// interface on DOS itself.  It leaves a known picture on the text screen
// (checked by the DOSBox test through SCRDUMP) and writes one line per
// check to standard output: "ok <name>" or "FAIL <name> ...".  It needs
// PLATCHK.DAT in the current directory: the 300 bytes 0, 1, ..., 255, 0, ..., 43.
//
// PLATCHK starts from mode 13h, so the console must switch to text mode;
// "PLATCHK A" instead starts from a text screen in attribute 9Eh (blinking
// yellow on blue), which the console must take without the blink bit.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/dos_machine.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

void Out(const char* text)
{
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    DosWriteStdout(text, n);
}

void OutNumber(uint32_t value)
{
    char digits[11];
    uint8_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[12];
    for (uint8_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    DosWriteStdout(text, n);
}

void Check(const char* name, bool passed, uint32_t detail = 0)
{
    Out(passed ? "ok " : "FAIL ");
    Out(name);
    if (!passed) {
        Out(" ");
        OutNumber(detail);
    }
    Out("\r\n");
}

void Line(const char* text)
{
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    ConsoleWriteLine(text, n);
}

uint32_t Ticks()
{
    uint32_t value = 0;
    for (uint8_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(BiosDataRead(static_cast<uint16_t>(BiosTickCountOffset + i))) << (8 * i);
    return value;
}

void CheckFiles()
{
    RuntimeFile file;
    FileOpen(&file, "NOSUCH.DAT", 10);
    Check("open-missing", TakeIoResult() == DosFileNotFound);

    // The name ends at a zero byte, as for DOS.
    const char name[] = {'P', 'L', 'A', 'T', 'C', 'H', 'K', '.', 'D', 'A', 'T', 0, 'X', 'Y'};
    FileOpen(&file, name, sizeof name);
    Check("open", TakeIoResult() == 0 && file.IsOpen);

    FarBuffer block = GetMem(1000, 1);
    FillBlock(block, 1000, 0xEE);
    FileSeek(&file, 250);
    uint16_t done = FileRead(&file, OffsetBuffer(block, 7), 40);
    bool same = done == 40;
    for (uint16_t i = 0; i < 40; ++i)
        same = same && PeekByte(block, static_cast<uint16_t>(7 + i)) == static_cast<uint8_t>(250 + i);
    Check("seek-read", same && TakeIoResult() == 0, done);
    Check("read-keeps-rest", PeekByte(block, 6) == 0xEE && PeekByte(block, 47) == 0xEE);

    // A short read at the end of the file: what is there, then error 100.
    FileSeek(&file, 290);
    FarBuffer spare = OffsetBuffer(block, 500);
    done = FileRead(&file, spare, 100);
    Check("short-read",
          done == 10 && PeekByte(spare, 9) == 43 && PeekByte(spare, 10) == 0xEE &&
              TakeIoResult() == RuntimeDiskReadError,
          done);
    FileSeek(&file, 100000);
    done = FileRead(&file, block, 10);
    Check("read-beyond-end", done == 0 && TakeIoResult() == RuntimeDiskReadError, done);
    FileClose(&file);
    Check("close", TakeIoResult() == 0);
    Check("close-again", DosClose(file.Handle) == DosInvalidHandle);
}

void CheckMemory()
{
    FarBuffer a = GetMem(65000, 2);
    FarBuffer b = GetMem(65000, 3);
    Check("allocate-apart", b.Segment >= a.Segment + 4063 || a.Segment >= b.Segment + 4063);
    FillBlock(a, 65000, 0x5A);
    PokeByte(a, 64999, 0x77);
    Check("fill-whole-block", PeekByte(a, 0) == 0x5A && PeekByte(a, 32768) == 0x5A && PeekByte(a, 64998) == 0x5A &&
                                  PeekByte(a, 64999) == 0x77);
    CopyBlock(b, a, 65000);
    Check("copy-whole-block", PeekByte(b, 12345) == 0x5A && PeekByte(b, 64999) == 0x77);
    for (uint16_t i = 0; i < 256; ++i) PokeByte(a, i, static_cast<uint8_t>(i));
    // Overlapping copies within one block, both directions, as memmove.
    CopyBlock(OffsetBuffer(a, 10), a, 100);
    bool up = true;
    for (uint16_t i = 0; i < 100; ++i) up = up && PeekByte(a, static_cast<uint16_t>(10 + i)) == i;
    Check("copy-overlap-up", up);
    for (uint16_t i = 0; i < 256; ++i) PokeByte(a, i, static_cast<uint8_t>(i));
    CopyBlock(a, OffsetBuffer(a, 10), 100);
    bool down = true;
    for (uint16_t i = 0; i < 100; ++i) down = down && PeekByte(a, i) == static_cast<uint8_t>(10 + i);
    Check("copy-overlap-down", down);
    PokeByte(a, 40000, 0x34);
    PokeByte(a, 40001, 0x12);
    Check("peek-word", PeekWord(a, 40000) == 0x1234 && PeekWord(OffsetBuffer(a, 39999), 1) == 0x1234);
    Check("offset-buffer", PeekByte(OffsetBuffer(OffsetBuffer(a, 30000), 10000), 0) == 0x34);
}

void CheckTime()
{
    uint32_t start = Ticks();
    ConsoleDelay(2000);
    uint32_t ticks = Ticks() - start;
    // 2 s are 36 ticks; the bounds only catch a delay that is far off.
    Check("delay-2000ms", ticks >= 18 && ticks <= 90, ticks);
    Out("delay-ticks ");
    OutNumber(ticks);
    Out("\r\n");

    start = Ticks();
    for (uint8_t i = 0; i < 20; ++i) SpinDelay(60000);
    Check("spin-delay-returns", Ticks() - start < 18 * 60);

    uint8_t hours, minutes, seconds, hundredths;
    DosGetTime(&hours, &minutes, &seconds, &hundredths);
    uint32_t seed = RandomSeedSource();
    Check("time-fields", hours < 24 && minutes < 60 && seconds < 60 && hundredths < 100);
    Check("seed-is-time",
          (seed >> 24) < 24 && ((seed >> 16) & 0xFF) < 60 && ((seed >> 8) & 0xFF) < 60 && (seed & 0xFF) < 100, seed);
    Randomize();
    bool inRange = true;
    for (uint16_t i = 0; i < 1000; ++i) inRange = inRange && Random(7) < 7;
    Check("random-range", inRange);
}

void CheckVideo()
{
    // The BIOS data area and a port: the CRT controller's index register
    // (3D4h) reads back what was written.
    Check("bios-mode", BiosDataRead(0x49) == 3, BiosDataRead(0x49));
    uint8_t saved = PortIn(0x3D4);
    PortOut(0x3D4, 0x0E);
    Check("port-io", (PortIn(0x3D4) & 0x3F) == 0x0E);
    PortOut(0x3D4, saved);
    BiosDataWrite(InterAppFlagOffset, 0xA5);
    Check("bios-data-write", BiosDataRead(InterAppFlagOffset) == 0xA5);
    BiosDataWrite(InterAppFlagOffset, 0);
    Check("no-key-waiting", !KeyPressed());
}

}  // namespace

void PlayerMain()
{
    RuntimeStart();
    const uint16_t psp = dos::LanternaPspSegment;
    bool attributeStart = dos::ReadFarByte(psp, 0x80) >= 2 && dos::ReadFarByte(psp, 0x82) == 'A';
    if (attributeStart) {
        // The whole screen blank in 9Eh, through the BIOS scroll function.
        uint16_t ax = 0x0600, bx = 0x9E00, cx = 0, dx = 0x184F;
        __asm__ volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                         : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                         :
                         : "memory", "cc", "si", "di");
    } else {
        // Start in mode 13h: the console goes back to text mode 3.
        BiosSetVideoMode(PictureMode);
        PokeByte(VideoMemory(GraphicsSegment), 0, 15);
        Check("mode-13h-pixel", PeekByte(VideoMemory(GraphicsSegment), 0) == 15);
    }
    ConsoleStart();
    CheckVideo();

    // The screen the DOSBox test reads back (platform_check.screen): 30
    // lines that scroll, then each kind of control character.
    ConsoleClear();
    for (uint8_t i = 0; i < 30; ++i) {
        char text[] = "scroll 00";
        text[7] = static_cast<char>('0' + i / 10);
        text[8] = static_cast<char>('0' + i % 10);
        Line(text);
    }
    Line("first line");
    ConsoleSetTextColor(0xFE);  // yellow; the background and blink bits are ignored
    Line("yellow");
    ConsoleSetTextColor(7);
    Line("abc\bX");     // backspace: X over c
    Line("12345\rAB");  // carriage return: AB over 12
    Line("ring\a");     // the bell writes nothing
    Line("up\ndown");   // line feed keeps the column
    char wide[100];
    for (uint8_t i = 0; i < 100; ++i) wide[i] = static_cast<char>('0' + i % 10);
    ConsoleWriteLine(wide, 100);  // wraps after 80 columns
    ConsoleSetTextColor(0x0A);
    Line("green");
    ConsoleSetTextColor(7);

    CheckFiles();
    CheckMemory();
    CheckTime();
    Out("done\r\n");
    DosExit(42);
}
