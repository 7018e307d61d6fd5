// The text screen and the console services; see text_screen.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_screen.h"

#include <cstring>
#include <utility>

#include "vga.h"

namespace vpc {

namespace {

constexpr uint8_t Bell = 7;
constexpr uint8_t Backspace = 8;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t BlinkBit = 0x80;
constexpr uint8_t BackgroundBits = 0x70;
constexpr uint8_t ForegroundBits = 0x0F;

}  // namespace

// Time is charged before any cell changes, so a clock watcher that runs during the advance still
// sees the old screen. The closing return and line feed are not in the charge.
void TextScreen::writeLine(const char* text, uint16_t length)
{
    clock_.advance(costs_.consoleLine + costs_.consoleChar * length);
    idle_.service();
    for (uint16_t i = 0; i < length; ++i) put(static_cast<uint8_t>(text[i]));
    put(CarriageReturn);
    put(LineFeed);
}

// No line end is added: the text stays in pendingLine_ until a line feed or endPendingLine, so
// several calls can build one text event.
void TextScreen::writeStdout(const char* text, uint16_t length)
{
    // Standard output goes to the screen at the cursor, through the BIOS.
    clock_.advance(costs_.consoleLine + costs_.consoleChar * length);
    idle_.service();
    for (uint16_t i = 0; i < length; ++i) put(static_cast<uint8_t>(text[i]));
}

void TextScreen::clear()
{
    clock_.advance(costs_.consoleClear);
    idle_.service();
    blank(textAttribute_);
    // Dropped without a text event; only the Clear event follows.
    pendingLine_.clear();
    trace_.emit(Event{EventKind::Clear});
}

void TextScreen::setTextColor(uint8_t color)
{
    // With attribute 17h, colour 8Ch gives 1Ch: the background stays, and bit 7 of either value is
    // lost.
    textAttribute_ = static_cast<uint8_t>((textAttribute_ & BackgroundBits) | (color & ForegroundBits));
}

void TextScreen::takeAttributeUnderCursor()
{
    textAttribute_ = static_cast<uint8_t>(attribute(cursorRow_, cursorColumn_) & ~BlinkBit);
}

void TextScreen::blank(uint8_t attribute)
{
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        cells_[cell * 2] = ' ';
        cells_[cell * 2 + 1] = attribute;
    }
    cursorRow_ = 0;
    cursorColumn_ = 0;
}

void TextScreen::home()
{
    cursorRow_ = 0;
    cursorColumn_ = 0;
    pendingLine_.clear();
}

void TextScreen::endPendingLine()
{
    // The exchange empties the member before the sinks run. Unlike a line feed, an empty line
    // gives no event here.
    if (!pendingLine_.empty()) emitLine(std::exchange(pendingLine_, {}));
}

// Returns raw code page 437 bytes; the row is not range checked.
std::string TextScreen::row(int row) const
{
    std::string line;
    for (int column = 0; column < TextColumns; ++column)
        line += static_cast<char>(cells_[(row * TextColumns + column) * 2]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

uint8_t TextScreen::attribute(int row, int column) const { return cells_[(row * TextColumns + column) * 2 + 1]; }

void TextScreen::scrollUp()
{
    // Source and destination overlap, hence memmove: 24 rows of 160 bytes, 3840 in all, move up
    // one row.
    std::memmove(cells_, cells_ + TextColumns * 2, TextColumns * 2 * (TextRows - 1));
    for (int column = 0; column < TextColumns; ++column) {
        cells_[((TextRows - 1) * TextColumns + column) * 2] = ' ';
        cells_[((TextRows - 1) * TextColumns + column) * 2 + 1] = textAttribute_;
    }
}

void TextScreen::emitLine(const std::string& cp437)
{
    std::string utf8 = Cp437ToUtf8(cp437);
    Event event{EventKind::Text};
    // Copied, not moved, because onTextLine_ still needs the string after the event is gone.
    event.text = utf8;
    trace_.emit(std::move(event));
    if (onTextLine_) onTextLine_(utf8);
}

void TextScreen::put(uint8_t character)
{
    switch (character) {
    case Bell: return;
    case Backspace:
        // Only the cursor moves; the cell keeps its character until overwritten. At column 0 it
        // does not go back to the row above.
        if (cursorColumn_ > 0) --cursorColumn_;
        if (!pendingLine_.empty()) pendingLine_.pop_back();
        return;
    case CarriageReturn: cursorColumn_ = 0; return;
    case LineFeed:
        emitLine(std::exchange(pendingLine_, {}));
        // The column is kept, so a new line at the left edge needs the carriage return too.
        if (++cursorRow_ >= TextRows) {
            cursorRow_ = TextRows - 1;
            scrollUp();
        }
        return;
    default: break;
    }
    // Row 2, column 5 is cell 165: character at byte 330, attribute at 331.
    int cell = cursorRow_ * TextColumns + cursorColumn_;
    cells_[cell * 2] = character;
    cells_[cell * 2 + 1] = textAttribute_;
    pendingLine_ += static_cast<char>(character);
    // Wrapping happens as column 79 is filled and ends no line: 100 characters take two rows but
    // make one text event. Exactly 80 characters and a line end leave an empty row below.
    if (++cursorColumn_ >= TextColumns) {
        cursorColumn_ = 0;
        if (++cursorRow_ >= TextRows) {
            cursorRow_ = TextRows - 1;
            scrollUp();
        }
    }
}

}  // namespace vpc
