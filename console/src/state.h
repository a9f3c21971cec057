// Console state shared by the library's units: the mode tables.
#pragma once

#include "conio.h"
#include "platform/services.h"

namespace console {

inline constexpr int kModeGroups = 3;     // colour, colour with burst disabled, monochrome
inline constexpr int kModeRowCounts = 7;  // entries of modeRows
inline constexpr int kModeWidths = 2;     // 40 and 80 columns
inline constexpr int kModesPerGroup = kModeRowCounts * kModeWidths;

// Mode number per group, row count and width, at group × 14 + row index × 2 + width index.
extern const signed char modeTable[kModeGroups * kModesPerGroup];
extern const unsigned char modeRows[kModeRowCounts];
extern const unsigned char modeTypes[kModeGroups];
extern const unsigned char modeColors[kModeGroups];

inline constexpr int kNarrowColumns = 40;
inline constexpr int kWideColumns = 80;

// Space in curAttr: the cell scrolling and clearing fill with.
inline void fillCell(unsigned char cell[2]) {
    cell[0] = ' ';
    cell[1] = _video.curAttr;
}

}  // namespace console
