// The slide sequencer: the show from its first slide to the key or the slide
// that ends it, with its show clock and key reader; see sequencer.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/sequencer.h"

#include "display/display.h"
#include "platform/runtime.h"
#include "showfile/catalogue.h"
#include "showfile/real48.h"

// Plays the slides in a loop: each pass restarts the clock, loads the next slide while the current
// one is still showing, waits for a key or the slide's duration, then carries out the planned
// change. The wait measures from ClockStart, so StartClock must run before ElapsedTicks or
// DurationPassed gives a useful answer. RunShow needs a loaded catalogue with at least one slide.
uint32_t ClockStart;

namespace {

uint32_t ReadTickBytes()
{
    uint32_t value = 0;
    for (uint8_t i = 0; i < 4; ++i) {
        // Low byte first: 0x34, 0x12, 0, 0 give 0x1234. Widening before the shift keeps the top
        // byte out of a signed int's sign bit.
        value |= static_cast<uint32_t>(BiosDataRead(static_cast<uint16_t>(BiosTickCountOffset + i))) << (8 * i);
    }
    return value;
}

uint16_t RecordWord(int16_t s, uint16_t field) { return PeekWord(CatalogueSlot(s), field); }

FarBuffer SlidePalette(int16_t s) { return OffsetBuffer(CatalogueSlot(s), RecordPalette); }

}  // namespace

uint32_t ReadTicks()
{
    // The timer interrupt may carry into a higher byte between two reads;
    // two equal reads in a row are one consistent value.
    uint32_t value = ReadTickBytes();
    for (;;) {
        uint32_t again = ReadTickBytes();
        if (again == value) return value;
        value = again;
    }
}

void StartClock() { ClockStart = ReadTicks(); }

uint32_t TicksBetween(uint32_t start, uint32_t ticks)
{
    int32_t difference = static_cast<int32_t>(ticks - start);
    // Negating as unsigned stays defined even for the most negative difference. A start of 1000
    // and a later count of 10 give -990, so 990.
    return difference < 0 ? 0u - static_cast<uint32_t>(difference) : static_cast<uint32_t>(difference);
}

uint32_t ElapsedTicks() { return TicksBetween(ClockStart, ReadTicks()); }

bool DurationReached(int16_t s, uint32_t elapsed)
{
    return TicksReachDuration(elapsed, OffsetBuffer(CatalogueSlot(s), RecordDuration));
}

bool DurationPassed(int16_t s) { return DurationReached(s, ElapsedTicks()); }

SlideChange PlanSlideChange(uint8_t keepPalette, uint16_t leavingEffectOut, uint16_t nextEffectIn)
{
    SlideChange change;
    if (keepPalette != 0) {
        change.Path = PathDirect;
        change.ToBlack = 0;
        change.Effect = leavingEffectOut;
    } else {
        change.Path = PathThroughBlack;
        change.ToBlack = leavingEffectOut;
        change.Effect = nextEffectIn;
    }
    return change;
}

void ReadKeyCode(uint16_t* key, uint16_t* scan, bool upper)
{
    *scan = 0;
    uint8_t character = ReadKey();
    if (upper && character >= 'a' && character <= 'z') character = static_cast<uint8_t>(character - 'a' + 'A');
    *key = character;
    // A zero character announces an extended key whose second byte is still to be read; left
    // there, the next call would take it for a character. Escape also gives 27, but with scan 0.
    if (character == 0) {
        *key = 27;
        *scan = ReadKey();
    }
}

void SetInterAppFlag() { BiosDataWrite(InterAppFlagOffset, 1); }
void ClearInterAppFlag() { BiosDataWrite(InterAppFlagOffset, 0); }

void RunShow()
{
    // Slide 1 is brought on before the loop, so the first increment makes it current without
    // another transition.
    int16_t current = 0;
    LoadSlide(1);
    SetDisplayType(4);
    LoadPalette(SlidePalette(1));
    Transition(FrameBuffer, ScreenPointer, RecordWord(1, RecordEffectIn));

    for (;;) {
        // Started before the load, so the time spent loading the next slide counts towards the
        // current slide's duration.
        StartClock();
        if (++current > SlideCount) current = 1;
        int16_t next = static_cast<int16_t>(current + 1);
        if (next > SlideCount) next = 1;
        if (SlideHasOption(current, 'F')) {
            SetInterAppFlag();
        } else {
            ClearInterAppFlag();
        }
        LoadSlide(next);

        // The wait: the key test before the clock test, in every pass.
        bool keyWaiting = false;
        for (;;) {
            if (KeyPressed()) {
                keyWaiting = true;
                break;
            }
            if (DurationPassed(current)) break;
        }
        if (keyWaiting || SlideHasOption(current, 'X')) break;

        SlideChange change = PlanSlideChange(PeekByte(CatalogueSlot(current), RecordKeepPalette),
                                             RecordWord(current, RecordEffectOut), RecordWord(next, RecordEffectIn));
        if (change.Path == PathThroughBlack) {
            // The palette changes only after the black Frame has been brought on, so the old
            // picture is not recoloured by the next slide's palette.
            FillBlock(LoadBuffer, FrameSize, 0);
            Transition(LoadBuffer, ScreenPointer, change.ToBlack);
            LoadPalette(SlidePalette(next));
        }
        Transition(FrameBuffer, ScreenPointer, change.Effect);
    }

    ConsoleDelay(500);
    SetDisplayType(5);
    while (KeyPressed()) {
        uint16_t key;
        uint16_t scan;
        ReadKeyCode(&key, &scan, true);
    }
}
