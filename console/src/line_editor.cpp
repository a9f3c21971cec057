#include "line_editor.h"

#include <cstdio>

#include "state.h"
#include "text_encoding.h"

namespace console {
namespace {

constexpr int kEnter = '\r';
constexpr int kLineFeed = '\n';
constexpr int kBackspace = '\b';
constexpr int kDelete = 0x7F;        // what many terminals send for Backspace
constexpr int kEndOfFileKey = 0x04;  // Ctrl+D
constexpr int kFirstPrintable = ' ';

// Blanks the cell before the cursor and leaves the cursor there; at the window's left edge
// that cell is the last one of the row above, where the echo wrapped.
void eraseBack() {
    int col = _wherex();
    int row = _wherey();
    if (col > _video.winLeft) {
        col -= 1;
    } else if (row > _video.winTop) {
        col = _video.winRight;
        row -= 1;
    } else {
        return;
    }
    __movecursor(col, row);
    __cputn(" ", 1, 0);
    __movecursor(col, row);
}

}  // namespace

int readLine(char* text, int capacity, LineOptions options, LineEnd* end) {
    int length = 0;
    for (;;) {
        const int key = getch();
        if (key == EOF) {
            *end = LineEnd::kNoMoreKeys;
            return length;
        }
        if (key == 0) {
            getch();  // the extended key's scan code: no part of a line
            continue;
        }
        if (key == kEnter || key == kLineFeed) {
            if (options.echoEnter) __cputn("\r\n", 2, 0);
            *end = LineEnd::kEnter;
            return length;
        }
        if (key == kBackspace || key == kDelete) {
            if (length > 0) {
                --length;
                eraseBack();
            }
            continue;
        }
        if (key == kEndOfFileKey && options.endOfFileKey && length == 0) {
            *end = LineEnd::kEndOfFile;
            return 0;
        }
        if (key < kFirstPrintable || length >= capacity) continue;
        text[length++] = static_cast<char>(key);
        // A typed character is a code already: echoed as it is, not read as UTF-8.
        writeCodes(&text[length - 1], 1);
    }
}

}  // namespace console
