// Switching the display to a text mode named by its mode number.
#include "state.h"
#include "text_encoding.h"

using namespace console;

namespace {

// The record that sets the text mode of table entry (group, row index, width index).
VIOMODEINFO tableMode(int group, int rowIndex, int widthIndex) {
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_SET_LENGTH;
    mode.fbType = modeTypes[group];
    mode.colorBits = modeColors[group];
    mode.row = modeRows[rowIndex];
    // Monochrome displays have only the 80-column mode.
    mode.col = (mode.fbType != 0 && widthIndex == 0) ? kNarrowColumns : kWideColumns;
    return mode;
}

void setMode(const VIOMODEINFO& mode, int modeNumber) {
    if (VioSetMode(&mode, 0) != SERVICE_OK) return;
    _video.modeNum = static_cast<unsigned char>(modeNumber);
    _video.scrCols = static_cast<unsigned char>(mode.col);
    _video.modeFlag1 = 0;
    _video.scrRows = static_cast<unsigned char>(mode.row);
    _video.modeFlag2 = 0;
    _video.winTop = 0;
    _video.winLeft = 0;
    _video.winRight = static_cast<unsigned char>(_video.scrCols - 1);
    _video.winBottom = static_cast<unsigned char>(_video.scrRows - 1);
    _LastMode = modeNumber;
}

}  // namespace

void _crtinit(int mode) {
    console::settleText();
    if (mode == MODE_LAST) mode = _LastMode;
    if (mode == MODE_STARTUP) {
        setMode(startupMode, mode);
        return;
    }
    const int wanted = mode == MODE_4350 ? _C4350Mode : mode;
    for (int group = 0; group < kModeGroups; ++group) {
        for (int rowIndex = 0; rowIndex < kModeRowCounts; ++rowIndex) {
            for (int widthIndex = 0; widthIndex < kModeWidths; ++widthIndex) {
                if (modeTable[group * kModesPerGroup + rowIndex * kModeWidths + widthIndex] ==
                    wanted) {
                    setMode(tableMode(group, rowIndex, widthIndex), mode);
                    return;
                }
            }
        }
    }
}
