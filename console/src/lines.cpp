// Characters, strings and lines at the cursor, inside the window.
#include <cstring>

#include "state.h"
#include "text_encoding.h"

namespace {

bool cursorInWindow(int col, int row) {
    return col >= _video.winLeft && col <= _video.winRight && row >= _video.winTop &&
           row <= _video.winBottom;
}

// Scrolls the window's rows from the cursor's row to the bottom by one line.
void scrollFromCursorRow(unsigned char direction) {
    const int row = _wherey();
    if (!cursorInWindow(_wherex(), row)) return;
    __scroll(direction, _video.winLeft, static_cast<unsigned char>(row), _video.winRight,
             _video.winBottom, 1);
}

}  // namespace

int putch(int c) {
    const char character = static_cast<char>(c);
    __cputn(&character, 1, 0);
    return c;
}

int cputs(const char* s) { return __cputn(s, static_cast<unsigned>(std::strlen(s)), 0); }

void clreol(void) {
    console::settleText();
    const int col = _wherex();
    const int row = _wherey();
    if (!cursorInWindow(col, row)) return;
    unsigned char cell[2];
    console::fillCell(cell);
    VioWrtNCell(cell, static_cast<uint16_t>(_video.winRight - col + 1), static_cast<uint16_t>(row),
                static_cast<uint16_t>(col), 0);
}

void delline(void) {
    console::settleText();
    scrollFromCursorRow(SCROLL_UP);
}

void insline(void) {
    console::settleText();
    scrollFromCursorRow(SCROLL_DOWN);
}

// The other compilers' names: the same functions under a second symbol.
int _putch(int c) __attribute__((alias("putch")));
int _cputs(const char* s) __attribute__((alias("cputs")));
