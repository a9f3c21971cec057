// The cursor: placed and read through the platform at once; the library keeps no copy of it.
#include "conio.h"
#include "platform/services.h"
#include "text_encoding.h"

namespace {

// Scan lines per cell when the display does not tell a usable height.
constexpr uint16_t kFallbackCellHeight = 16;
// Cells up to this height get a one-line normal cursor, taller ones two lines.
constexpr uint16_t kThinCursorMaxHeight = 8;

uint16_t cellHeight() {
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_QUERY_LENGTH;
    if (VioGetMode(&mode, 0) != SERVICE_OK || mode.row == 0 || mode.vres < mode.row) {
        return kFallbackCellHeight;
    }
    return static_cast<uint16_t>(mode.vres / mode.row);
}

}  // namespace

void gotoxy(int x, int y) {
    console::settleText();
    // Unsigned arithmetic: positions left of or above the window wrap to large values and fail
    // the same test as positions beyond it.
    const unsigned col = _video.winLeft + static_cast<unsigned>(x) - 1u;
    const unsigned row = _video.winTop + static_cast<unsigned>(y) - 1u;
    if (row >= _video.winTop && row <= _video.winBottom && col >= _video.winLeft &&
        col <= _video.winRight) {
        VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
    }
}

void __movecursor(int col, int row) {
    console::settleText();
    VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
}

int _wherex(void) {
    console::settleText();
    uint16_t row = 0, col = 0;
    VioGetCurPos(&row, &col, 0);
    return col;
}

int _wherey(void) {
    console::settleText();
    uint16_t row = 0, col = 0;
    VioGetCurPos(&row, &col, 0);
    return row;
}

void _setcursortype(int type) {
    console::settleText();
    if (type != CURSOR_NONE && type != CURSOR_SOLID && type != CURSOR_NORMAL) return;
    const uint16_t h = cellHeight();
    VIOCURSORINFO cursor{};
    switch (type) {
        case CURSOR_NONE:
            cursor.attr = CURSOR_ATTR_HIDDEN;
            break;
        case CURSOR_SOLID:
            cursor.attr = CURSOR_ATTR_VISIBLE;
            cursor.yStart = 0;
            cursor.cEnd = static_cast<uint16_t>(h - 1);
            break;
        case CURSOR_NORMAL:
            cursor.attr = CURSOR_ATTR_VISIBLE;
            cursor.yStart = static_cast<uint16_t>(h <= kThinCursorMaxHeight ? h - 1 : h - 2);
            cursor.cEnd = static_cast<uint16_t>(h - 1);
            break;
    }
    VioSetCurType(&cursor, 0);
}
