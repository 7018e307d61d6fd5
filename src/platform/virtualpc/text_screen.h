// The text screen: the BIOS's teletype output on the 80x25 colour text
// screen (cells of character and attribute in the VGA's memory at B800h),
// and the services that write on it:
//   Console           write a line, clear, text colour (platform.h's CRT layer)
//   int 21h AH=40h    standard output (handle 1), at the cursor through the BIOS
// Characters 7 (bell), 8 (backspace), 13 and 10 are controls; the screen
// scrolls up at its foot.  Every line ended is a text event and goes to
// onTextLine as UTF-8 (cp437.cpp).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_PLATFORM_VIRTUALPC_TEXT_SCREEN_H
#define LANTERNA_PLATFORM_VIRTUALPC_TEXT_SCREEN_H

#include <cstdint>
#include <string>

#include "clock.h"
#include "cp437.h"
#include "idle_watch.h"
#include "machine_config.h"
#include "trace.h"

namespace vpc {

class TextScreen {
public:
    // cells: the text memory (TextColumns x TextRows cells of two bytes).
    TextScreen(uint8_t* cells, Clock& clock, IdleWatch& idle, Trace& trace, const ServiceCosts& costs,
               const LineSink& onTextLine)
        : cells_(cells), clock_(clock), idle_(idle), trace_(trace), costs_(costs), onTextLine_(onTextLine)
    {}

    // The services, each at its cost.
    void writeLine(const char* text, uint16_t length);    // ConsoleWriteLine
    void writeStdout(const char* text, uint16_t length);  // DosWriteStdout
    void clear();                                         // ConsoleClear
    void setTextColor(uint8_t color);                     // ConsoleSetTextColor
    // ConsoleStart's part: the attribute under the cursor, without blink,
    // becomes the text attribute.
    void takeAttributeUnderCursor();

    // What a mode set does: blank every cell in attribute (the cursor to the
    // top left), and the cursor home with no line pending.
    void blank(uint8_t attribute);
    void home();
    // The line written since the last line end, as a text event (at the end
    // of the program).
    void endPendingLine();

    // Characters of row r, trailing blanks removed.
    std::string row(int row) const;
    uint8_t attribute(int row, int column) const;
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    uint8_t textAttribute() const { return textAttribute_; }

private:
    void put(uint8_t character);
    void scrollUp();
    void emitLine(const std::string& cp437);

    uint8_t* cells_;
    Clock& clock_;
    IdleWatch& idle_;
    Trace& trace_;
    const ServiceCosts& costs_;
    const LineSink& onTextLine_;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    uint8_t textAttribute_ = 7;
    std::string pendingLine_;  // characters written since the last line end
};

}  // namespace vpc

#endif
