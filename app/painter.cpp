#include "painter.h"

#include "conio.h"
#include "random.h"

namespace glyphs {
namespace {

constexpr int kGlyphCount = 4;  // codes 1 to 4: two faces, a heart, a diamond
constexpr int kColorCount = 16;
constexpr int kColumns = 79;  // the top-left 79 × 24 cells of the window
constexpr int kRows = 24;
constexpr int kLightGrey = 7;

}  // namespace

void startPainting() {
    _setcursortype(CURSOR_NONE);
    clrscr();
}

void paintUntilKey() {
    do {
        // The draws come in this order: glyph, colour, column, row.
        const int c = rand() % kGlyphCount + 1;
        const int color = rand() % kColorCount;
        const int x = rand() % kColumns + 1;
        const int y = rand() % kRows + 1;
        gotoxy(x, y);
        textcolor(color);
        cprintf("%c", c);
    } while (!kbhit());
}

void finishPainting() {
    _setcursortype(CURSOR_NORMAL);
    textcolor(kLightGrey);
    clrscr();
}

int paintGlyphs() {
    startPainting();
    paintUntilKey();
    finishPainting();
    return 0;
}

}  // namespace glyphs
