// What the library's units share beyond the public header.
#pragma once

#include "conio.h"
#include "platform/services.h"

namespace console {

inline constexpr int kModeGroups = MODE_GROUPS;
inline constexpr int kModeRowCounts = MODE_ROW_COUNTS;
inline constexpr int kModeWidths = MODE_WIDTHS;
inline constexpr int kModesPerGroup = kModeRowCounts * kModeWidths;

inline constexpr int kNarrowColumns = 40;
inline constexpr int kWideColumns = 80;

// Space in curAttr: the cell scrolling and clearing fill with.
inline void fillCell(unsigned char cell[2]) {
    cell[0] = ' ';
    cell[1] = _video.curAttr;
}

// What the next getch returns before it reads the keyboard: a character pushed back by ungetch,
// or the scan code that follows an extended key's 0. One at a time; kbhit reports it waiting.
struct HeldKey {
    int code = -1;  // -1: none
    bool isScanCode = false;
};
extern HeldKey heldKey;

}  // namespace console
