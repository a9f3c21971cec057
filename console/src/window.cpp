// The text window and the cursor's place in it.
#include "state.h"
#include "text_encoding.h"

void window(int left, int top, int right, int bottom) {
    console::settleText();
    // Checked against the screen, not the current window, so a small window can grow again; a
    // rejected rectangle changes no edge.
    if (left < 1 || top < 1 || left > right || top > bottom || right > _video.scrCols ||
        bottom > _video.scrRows) {
        return;
    }
    _video.winLeft = static_cast<unsigned char>(left - 1);
    _video.winTop = static_cast<unsigned char>(top - 1);
    _video.winRight = static_cast<unsigned char>(right - 1);
    _video.winBottom = static_cast<unsigned char>(bottom - 1);
    gotoxy(1, 1);
}

// With winLeft 10, an absolute column of 12, counted from 0, gives 3.
int wherex(void) { return _wherex() - _video.winLeft + 1; }

int wherey(void) { return _wherey() - _video.winTop + 1; }
