// Turns a copy of the logical screen into the bytes that bring the terminal up to date.
//
// The renderer keeps the record of what the terminal shows (ShownTerminal) and sends only cells
// that differ from it. What the terminal showed before the program started is unknown, so a
// cell the program has written is sent once even when it equals the initial blank, and a cell
// it never wrote is never sent. Pure: it produces bytes and touches no file descriptor.
//
// Cells in the attribute the screen starts with are plain text, drawn in the terminal's own
// colours so that the user's theme stays; every other attribute in the sixteen colours.
//
// The parameterised strings (colours, the cursor address) are expanded once, at construction,
// and a frame reserves its worst case in `out` up front, so a caller that reuses its buffer has
// no allocation in any frame after the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "capabilities.h"
#include "platform/code_pages.h"
#include "platform/screen_buffer.h"
#include "screen_copy.h"
#include "shown_terminal.h"

namespace platform::terminal {

// How text in the attribute the screen starts with is drawn.
struct PlainText {
    uint8_t attr = ScreenBuffer::kBlankAttr;
    // False: in its own colours, as every other attribute (light grey on black).
    bool inTerminalColors = true;
};

class Renderer {
  public:
    // A frame no longer than this goes out without synchronized output around it: it is one
    // write, which the kernel hands to the terminal in one piece (it splits a terminal's writes
    // at 2 KiB) and the terminal takes in one read, so it never shows half of it. The markers
    // would be most of a typed key's echo.
    static constexpr std::size_t kShortFrameBytes = 1024;

    Renderer(Capabilities caps, bool utf8, PlainText plain = {});

    // Appends one frame to `out`: the changed cells of `screen`, clipped to the window, then
    // the cursor's position and visibility; inside synchronized output unless it is short.
    // Appends nothing when the terminal is already up to date. Only cells the copy marks as
    // written are sent. Where the whole screen scrolled, the terminal scrolls too when that is
    // shorter, moves cells the program never wrote, or takes a line with text off the top; the
    // copy's lines that left the top since the frame before are drawn and scrolled off first, so
    // they reach the terminal's scrollback. Capacity for the largest frame of the visible area
    // (and those lines) is reserved in `out` first.
    void renderFrame(const ScreenCopy& screen, int windowColumns, int windowRows, std::string& out);

    // The terminal's content is no longer known (resized, resumed): the next frame sends every
    // written cell, the colours and the cursor again.
    void forgetTerminal();

    // The page whose characters show the cells' codes (437 until set). A new page forgets what
    // the terminal shows, so the next frame sends every written cell in its characters.
    void setCodePage(const CodePage& page);

    // The next frame clears the terminal first (after a mode switch), then sends every written
    // cell.
    void clearBeforeNextFrame() { clearPending_ = true; }

    // Appends what hands the terminal back at an ending: synchronized output ended, colours
    // reset, the user's cursor shape back where a block the program asked for is shown, the
    // cursor shown. The record then knows the terminal as those bytes leave it.
    void appendRestore(std::string& out);
    // The same bytes, prepared ahead for an ending that cannot build them then (a fatal
    // signal): with `blockShapeShown`, those for a terminal showing the program's block.
    std::string restoreBytes(bool blockShapeShown) const;
    // A block shape has been sent and not yet ended.
    bool blockShapeShown() const { return shown_.blockShapeShown; }
    // Where the terminal's cursor stands as the frames sent so far left it; false when that is
    // not known.
    bool terminalCursor(int* row, int* column) const {
        *row = shown_.row;
        *column = shown_.column;
        return shown_.row >= 0 && shown_.column >= 0;
    }

    // Where the frames left the terminal's cursor unsure (the cursor hidden, after the last
    // column or a glyph of ambiguous width), moves it to `row`, `column`, kept inside the
    // `rows` x `columns` the frames draw, so that where it stands is known.
    void placeUnsureCursor(int row, int column, int rows, int columns, std::string& out);

    const Capabilities& capabilities() const { return caps_; }
    // A block is ended with this shape (1 to 6, ESC [ n SP q): the one the terminal said the user
    // had. Before the first frame only.
    void endBlocksWithShape(int shape);
    // Alt is to send ESC before the key while the program has the terminal (xterm's mode 1036,
    // which the terminal said was off): each frame after the start or a forget sets it where it
    // is not set, and the restore resets it. Before the first frame only.
    void setAltSendsEscape() { altEscape_ = true; }

    // The most bytes one frame of a `columns` x `rows` area can take: a caller that reserves
    // this in its buffer has no allocation in any frame.
    std::size_t largestFrame(int columns, int rows) const;

  private:
    // The part of the screen a frame covers: the screen clipped to the window.
    struct FrameArea {
        int columns, rows;
        int windowColumns, windowRows;
    };

    // A frame's passes: the record fitted to the screen (and the terminal cleared after a mode
    // switch, or scrolled where the screen scrolled), the changed cells of each row, then the
    // cursor's place, shape and visibility.
    FrameArea prepareFrame(const ScreenCopy& screen, int windowColumns, int windowRows,
                           std::string& out);
    // One row's cells and marks, from the screen or from a line that left its top.
    struct RowCells {
        const uint16_t* cells;
        const uint8_t* written;
    };

    void scrollWithTheScreen(const ScreenCopy& screen, const FrameArea& area, std::string& out);
    // Where the screen scrolled as a whole, whether a line that left its top holds anything a
    // terminal's scrollback should keep: text, a colour, or what the terminal showed there.
    bool pushedLinesHoldText(const ScreenCopy& screen, int first) const;
    // Draws each line that left the top on the terminal's top rows and scrolls them off, as
    // many rows at a time as the terminal shows, so they reach its scrollback in order.
    void pushScrolledOffLines(const ScreenCopy& screen, int first, const FrameArea& area,
                              std::string& out);
    void scrollTerminal(int lines, int visible, std::string& out);
    // Lines drawn at a time before a scroll takes them, and the most bytes `lines` take.
    int pushStep(const FrameArea& area) const;
    std::size_t pushedLinesBytes(int lines, const FrameArea& area) const;
    void appendChangedCells(const RowCells& source, int row, const FrameArea& area,
                            std::string& out);
    void appendCursor(const ScreenCopy& screen, const FrameArea& area, std::string& out);

    // Moves to `col` of the current row by resending the unchanged cells between, when that is
    // shorter than addressing it. False when it is not (or cannot be done).
    bool resendGap(const RowCells& source, std::size_t rowStart, int col, std::string& out);
    // Where the row's trailing run of written blanks in one attribute starts (the area's width
    // when there is none, or the terminal cannot erase it as that attribute shows).
    int erasableRunStart(const RowCells& source, const FrameArea& area) const;
    void appendShapeRestore(std::string& out);

    // The move to `row`, `col`: the column address alone where the row is known and the
    // terminal has one, else the cursor address. Records nothing of where the cursor is.
    void formatMove(int row, int col, bool rowKnown, std::string& out) const;
    void appendCursorAddress(int row, int col, std::string& out);
    void appendAttribute(uint8_t attr, std::string& out);
    Pen penFor(uint8_t attr) const;
    void appendGlyph(uint8_t code, std::string& out);
    std::size_t glyphBytes(uint8_t code) const;
    CursorState wantedCursor(const ScreenCopy& screen) const;

    Capabilities caps_;
    bool utf8_;
    const CodePage* codePage_ = &kCodePage437;
    PlainText plain_;
    bool clearPending_ = false;
    bool altEscape_ = false;
    bool altEscapeSet_ = false;  // the terminal's mode 1036 is set, as far as the frames know

    // Expanded once: the colour strings by ANSI colour, 16 foregrounds (8 used on terminals
    // with 8 colours) and 8 backgrounds.
    std::array<std::string, 16> foregrounds_;
    std::array<std::string, 8> backgrounds_;
    bool ansiCursorAddress_;     // cup is the ANSI form, formatted without terminfo
    bool ansiColumnAddress_;     // hpa likewise
    std::size_t moveBytesMax_;   // a cursor move at most
    std::size_t cellBytesMax_;   // a changed cell at most: a move, every attribute, the glyph
    std::size_t frameBytesMax_;  // a frame at most, besides its cells
    std::string address_;        // a move, formatted to weigh it against resending a gap

    ShownTerminal shown_;
};

}  // namespace platform::terminal
