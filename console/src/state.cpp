// The console state and videoStartup, which fills it from the display once before main.
#include "state.h"

#include <cstring>

VideoState _video;
int _LastMode;
int _C4350Mode;
VIOMODEINFO startupMode;

using namespace console;

// clang-format off
const signed char modeTable[kModeGroups * kModesPerGroup] = {
    // colour: 14, 21, 25, 28, 43, 50, 60 rows; 40 then 80 columns
    8, 14, 9, 15, 1, 3, 10, 16, 11, 17, 12, 18, 13, 19,
    // colour display with the colour burst disabled
    20, 26, 21, 27, 0, 2, 22, 28, 23, 29, 24, 30, 25, 31,
    // monochrome
    32, 32, 33, 33, 7, 7, 34, 34, 35, 35, 36, 36, 36, 37,
};
// clang-format on
const unsigned char modeRows[kModeRowCounts] = {14, 21, 25, 28, 43, 50, 60};
const unsigned char modeTypes[kModeGroups] = {MODE_TYPE_COLOR, MODE_TYPE_COLOR | MODE_TYPE_NO_BURST,
                                              0};
const unsigned char modeColors[kModeGroups] = {4, 2, 0};

namespace {

constexpr unsigned char kDefaultAttr = 7;
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;
constexpr int kMode43Lines = 17;  // 80 × 43 colour, on a display of up to 350 lines
constexpr int kMode50Lines = 18;  // 80 × 50 colour, on a taller display
constexpr int kVresOf43Lines = 350;
constexpr unsigned char kBlinkBit = 0x80;

void setWholeScreenWindow() {
    _video.winLeft = 0;
    _video.winTop = 0;
    _video.winRight = static_cast<unsigned char>(_video.scrCols - 1);
    _video.winBottom = static_cast<unsigned char>(_video.scrRows - 1);
}

// The attribute of the cell under the cursor without its blink bit, or 7 when it cannot be read.
unsigned char attributeUnderCursor() {
    uint16_t row = 0, col = 0;
    if (VioGetCurPos(&row, &col, 0) != SERVICE_OK) row = col = 0;
    uint8_t cell[2] = {0, 0};
    uint16_t length = sizeof cell;
    if (VioReadCellStr(cell, &length, row, col, 0) != SERVICE_OK || length < sizeof cell) {
        return kDefaultAttr;
    }
    return static_cast<unsigned char>(cell[1] & ~kBlinkBit);
}

}  // namespace

int modeNumberOf(int type, int rows, int cols) {
    int group = 0;
    if (type & MODE_TYPE_NO_BURST) group = (type & MODE_TYPE_COLOR) ? 1 : 2;
    int rowIndex = -1;
    for (int i = 0; i < kModeRowCounts; ++i) {
        if (modeRows[i] == (rows & 0xFF)) {
            rowIndex = i;
            break;
        }
    }
    if (rowIndex < 0) return -1;
    int widthIndex;
    if (cols == kNarrowColumns) {
        widthIndex = 0;
    } else if (cols == kWideColumns) {
        widthIndex = 1;
    } else {
        return -1;
    }
    return modeTable[group * kModesPerGroup + rowIndex * kModeWidths + widthIndex];
}

void videoStartup(void) {
    // Zeroed first, so a failed query leaves a defined record to copy.
    VIOMODEINFO answer{};
    answer.length = VIOMODEINFO_QUERY_LENGTH;
    const uint16_t queried = VioGetMode(&answer, 0);

    startupMode = VIOMODEINFO{};
    std::memcpy(&startupMode, &answer, VIOMODEINFO_SET_LENGTH);
    startupMode.length = VIOMODEINFO_SET_LENGTH;

    if (queried != SERVICE_OK) {
        _video.curAttr = _video.startAttr = kDefaultAttr;
        _video.scrCols = kDefaultColumns;
        _video.scrRows = kDefaultRows;
        _video.bufAddr = nullptr;
        _video.modeFlag2 = _video.modeFlag1 = 0;
        setWholeScreenWindow();
        return;
    }

    VIOMODEINFO cur = startupMode;
    if (cur.fbType & MODE_TYPE_GRAPHICS) {
        // The library works in text modes only: leave graphics, at the same size if possible.
        cur.fbType &= ~MODE_TYPE_GRAPHICS;
        if (VioSetMode(&cur, 0) != SERVICE_OK) {
            cur.row = kDefaultRows;
            cur.col = kDefaultColumns;
            if (VioSetMode(&cur, 0) != SERVICE_OK) return;
        }
        _video.curAttr = _video.startAttr = kDefaultAttr;
        _video.scrCols = static_cast<unsigned char>(cur.col);
        _video.scrRows = static_cast<unsigned char>(cur.row);
    } else {
        _video.curAttr = _video.startAttr = attributeUnderCursor();
        _video.scrCols = static_cast<unsigned char>(startupMode.col);
        _video.scrRows = static_cast<unsigned char>(startupMode.row);
    }

    _C4350Mode = answer.vres > kVresOf43Lines ? kMode50Lines : kMode43Lines;
    _LastMode = modeNumberOf(cur.fbType, cur.row, cur.col);
    if (_LastMode == _C4350Mode) {
        _LastMode = MODE_4350;
    } else if (_LastMode == -1) {
        _LastMode = MODE_STARTUP;
    }
    _video.modeNum = static_cast<unsigned char>(_LastMode);
    _video.modeFlag2 = 0;
    _video.modeFlag1 = 0;

    void* buffer = nullptr;
    uint16_t length = 0;
    _video.bufAddr = VioGetBuf(&buffer, &length, 0) == SERVICE_OK ? buffer : nullptr;

    setWholeScreenWindow();
}
