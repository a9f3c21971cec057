/*
 * Checks what videoStartup learns from the display and leaves in _video, startupMode, _LastMode
 * and _C4350Mode. The tests give the device a mode answer or error codes, run it and compare that
 * state, often with the call list as well. For a text mode the calls run in a fixed order: the
 * mode, the cursor, the cell under it, then the buffer address. For a graphics mode it first has
 * to set a text mode, which may be refused. The last test checks the table lookup modeNumberOf by
 * itself.
 */
#include <gtest/gtest.h>

#include "conio.h"
#include "console_fixture.h"
#include "state.h"

namespace {

using test_support::Calls;
using test_support::ConsoleTest;

// The record has its full query length, so the answer includes the vertical resolution, which lies
// beyond the 8 bytes start-up keeps.
VIOMODEINFO modeAnswer(uint8_t type, uint8_t colors, uint16_t cols, uint16_t rows, uint16_t vres) {
    return test_support::modeRecord(VIOMODEINFO_QUERY_LENGTH, type, colors, cols, rows, vres);
}

// Groups the four edges, counted from 0 and all inside the window, so that one comparison covers
// them and a failure prints them together.
struct Window {
    int left, top, right, bottom;
    bool operator==(const Window&) const = default;
};

Window window() { return {_video.winLeft, _video.winTop, _video.winRight, _video.winBottom}; }

std::ostream& operator<<(std::ostream& os, const Window& w) {
    return os << "columns " << w.left << "-" << w.right << ", rows " << w.top << "-" << w.bottom;
}

class Startup : public ConsoleTest {};

TEST_F(Startup, TextModeTakesTheAttributeUnderTheCursorWithoutBlink) {
    device.modeAnswer = modeAnswer(MODE_TYPE_COLOR, 4, 80, 25, 400);
    screen.setCurPos(5, 10, 0);
    // 0x9E is 0x1E with the blink bit 0x80 set. Start-up has to drop that bit, or all later text
    // would blink.
    screen.putCell(5, 10, 'x', 0x9E);
    videoStartup();
    EXPECT_EQ(device.calls, (Calls{"VioGetMode(34, 0)", "VioGetCurPos(0)",
                                   "VioReadCellStr(2, 5, 10, 0)", "VioGetBuf(0)"}));
    EXPECT_EQ(_video.curAttr, 0x1E);
    EXPECT_EQ(_video.startAttr, 0x1E);
    EXPECT_EQ(_C4350Mode, 18);
    EXPECT_EQ(_LastMode, 3);
    EXPECT_EQ(_video.modeNum, 3);
    EXPECT_EQ(_video.scrCols, 80);
    EXPECT_EQ(_video.scrRows, 25);
    EXPECT_EQ(window(), (Window{0, 0, 79, 24}));
    EXPECT_EQ(_video.bufAddr, screen.cells());
    EXPECT_EQ(startupMode.length, 8);
    EXPECT_EQ(startupMode.fbType, MODE_TYPE_COLOR);
    EXPECT_EQ(startupMode.vres, 0) << "only the first 8 bytes are kept";
}

// The vertical resolution settles c4350: 350 gives 17, while 400 and 480 give 18.
struct ModeCase {
    const char* name;
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
    uint8_t type;
    uint16_t cols, rows, vres;
    int c4350, lastMode;
};

class StartupModeNumber : public ConsoleTest, public testing::WithParamInterface<ModeCase> {};

// A mode whose table number equals _C4350Mode is recorded as 64. 80 by 43 is number 17: at
// resolution 350 _C4350Mode is 17 too, so 64 is recorded, but at 400 it is 18 and the mode stays
// 17. A size that the table lacks, such as 132 by 25, becomes 65.
TEST_P(StartupModeNumber, RecordsTheModeNumber) {
    const ModeCase& c = GetParam();
    device.modeAnswer = modeAnswer(c.type, 4, c.cols, c.rows, c.vres);
    videoStartup();
    EXPECT_EQ(_C4350Mode, c.c4350);
    EXPECT_EQ(_LastMode, c.lastMode);
    EXPECT_EQ(_video.modeNum, static_cast<unsigned char>(c.lastMode));
    EXPECT_EQ(window(), (Window{0, 0, c.cols - 1, c.rows - 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartupModeNumber,
    testing::Values(ModeCase{"Colour80x25", 1, 80, 25, 400, 18, 3},
                    ModeCase{"Colour80x50At400IsThe4350Mode", 1, 80, 50, 400, 18, 64},
                    ModeCase{"Colour80x43At350IsThe4350Mode", 1, 80, 43, 350, 17, 64},
                    ModeCase{"Colour80x43At400StaysItself", 1, 80, 43, 400, 18, 17},
                    ModeCase{"Colour80x50At350StaysItself", 1, 80, 50, 350, 17, 18},
                    ModeCase{"BurstDisabled", 5, 80, 25, 400, 18, 2},
                    ModeCase{"Monochrome", 4, 80, 25, 400, 18, 7},
                    ModeCase{"TypeZeroLooksUpColour", 0, 80, 25, 400, 18, 3},
                    ModeCase{"Colour40x25", 1, 40, 25, 400, 18, 1},
                    ModeCase{"Columns132NotInTheTable", 1, 132, 25, 400, 18, 65},
                    ModeCase{"Rows30NotInTheTable", 1, 80, 30, 480, 18, 65}),
    [](const auto& info) { return std::string(info.param.name); });

struct GraphicsCase {
    const char* name;
    friend void PrintTo(const GraphicsCase& c, std::ostream* os) { *os << c.name; }
    // Results for the successive VioSetMode calls, one for each entry in setModeCalls.
    std::vector<uint16_t> setModeCodes;
    Calls setModeCalls;
    // 0 means that both attempts were refused. The test then expects no buffer query and no 43 or
    // 50 line mode.
    int lastMode;
    Window window;
    unsigned char attr;
};

class StartupInGraphics : public ConsoleTest, public testing::WithParamInterface<GraphicsCase> {};

TEST_P(StartupInGraphics, LeavesGraphicsOrGivesUp) {
    const GraphicsCase& c = GetParam();
    // Start-up asks for the same size with the graphics bit removed, type 1 in place of 3, and
    // tries 80 by 25 only when that is refused.
    device.modeAnswer = modeAnswer(MODE_TYPE_COLOR | MODE_TYPE_GRAPHICS, 4, 80, 30, 480);
    device.scriptCodes("VioSetMode", c.setModeCodes);
    videoStartup();
    Calls expected{"VioGetMode(34, 0)"};
    expected.insert(expected.end(), c.setModeCalls.begin(), c.setModeCalls.end());
    // Neither the cursor nor a cell is read on this path, so the attribute is a plain 7 and not
    // one found on the screen.
    if (c.lastMode != 0) expected.push_back("VioGetBuf(0)");
    EXPECT_EQ(device.calls, expected);
    EXPECT_EQ(_LastMode, c.lastMode);
    EXPECT_EQ(_video.modeNum, c.lastMode);
    EXPECT_EQ(_C4350Mode, c.lastMode ? 18 : 0);
    EXPECT_EQ(window(), c.window);
    EXPECT_EQ(_video.curAttr, c.attr);
    EXPECT_EQ(_video.startAttr, c.attr);
    // The start-up record keeps the graphics bit whatever happened.
    EXPECT_EQ(startupMode.fbType, MODE_TYPE_COLOR | MODE_TYPE_GRAPHICS);
    EXPECT_EQ(startupMode.col, 80);
    EXPECT_EQ(startupMode.row, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StartupInGraphics,
    testing::Values(
        GraphicsCase{
            "SameSizeAccepted", {0}, {"VioSetMode(8, 1, 4, 80, 30, 0)"}, 65, {0, 0, 79, 29}, 7},
        GraphicsCase{"FallsBackTo80x25",
                     {SERVICE_BAD_MODE, 0},
                     {"VioSetMode(8, 1, 4, 80, 30, 0)", "VioSetMode(8, 1, 4, 80, 25, 0)"},
                     3,
                     {0, 0, 79, 24},
                     7},
        GraphicsCase{"BothRefusedLeavesAllZero",
                     {SERVICE_BAD_MODE, SERVICE_BAD_MODE},
                     {"VioSetMode(8, 1, 4, 80, 30, 0)", "VioSetMode(8, 1, 4, 80, 25, 0)"},
                     0,
                     {0, 0, 0, 0},
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a refused graphics mode, a failed query still leaves a usable window of 80 by 25. The
// mode numbers stay 0 and no further device call is made, not even for the buffer address.
TEST_F(Startup, FailedQueryFallsBackTo80x25InAttribute7) {
    device.scriptCodes("VioGetMode", {SERVICE_DEVICE_ERROR});
    videoStartup();
    EXPECT_EQ(device.calls, (Calls{"VioGetMode(34, 0)"}));
    EXPECT_EQ(window(), (Window{0, 0, 79, 24}));
    EXPECT_EQ(_video.curAttr, 7);
    EXPECT_EQ(_video.startAttr, 7);
    EXPECT_EQ(_video.scrCols, 80);
    EXPECT_EQ(_video.scrRows, 25);
    EXPECT_EQ(_video.bufAddr, nullptr);
    EXPECT_EQ(_LastMode, 0);
    EXPECT_EQ(_C4350Mode, 0);
    EXPECT_EQ(_video.modeNum, 0);
    // The query's record started zeroed, so what was kept is defined.
    EXPECT_EQ(startupMode.length, 8);
    EXPECT_EQ(startupMode.fbType, 0);
    EXPECT_EQ(startupMode.col, 0);
}

TEST_F(Startup, FailedCellReadGivesAttribute7) {
    // A read that succeeded would give 0x1F, so the 7 below can only be the fallback.
    screen.putCell(0, 0, 'x', 0x1F);
    device.scriptCodes("VioReadCellStr", {SERVICE_DEVICE_ERROR});
    videoStartup();
    EXPECT_EQ(_video.curAttr, 7);
    EXPECT_EQ(_video.startAttr, 7);
}

TEST_F(Startup, FailedCursorQueryReadsTheCellAtTheTopLeft) {
    // Puts the cursor away from the marked cell, so that 0x2A can only come from reading row 0,
    // column 0.
    screen.setCurPos(3, 3, 0);
    screen.putCell(0, 0, 'x', 0x2A);
    device.scriptCodes("VioGetCurPos", {SERVICE_DEVICE_ERROR});
    videoStartup();
    // The third call, after the mode and cursor queries.
    EXPECT_EQ(device.calls[2], "VioReadCellStr(2, 0, 0, 0)");
    EXPECT_EQ(_video.curAttr, 0x2A);
}

// Losing the buffer costs only the address, and the mode is still recorded.
TEST_F(Startup, FailedBufferQueryLeavesNoAddress) {
    device.scriptCodes("VioGetBuf", {SERVICE_DEVICE_ERROR});
    videoStartup();
    EXPECT_EQ(_video.bufAddr, nullptr);
    EXPECT_EQ(_LastMode, 3);
}

TEST(ModeNumberOf, LooksUpGroupRowsAndWidth) {
    struct Case {
        int type, rows, cols, expected;
    };
    // The fields run type, rows, columns. Width picks between neighbours: type 4 with 60 rows is
    // 36 at 40 columns and 37 at 80. Only the low byte of the rows counts, so 25 + 256 = 281 is
    // looked up as 25. Rows or a width that the table lacks give -1.
    for (const Case& c :
         {Case{1, 25, 80, 3}, Case{1, 14, 40, 8}, Case{5, 60, 80, 31}, Case{4, 60, 40, 36},
          Case{4, 60, 80, 37}, Case{4, 50, 40, 36}, Case{0, 43, 80, 17}, Case{1, 25 + 256, 80, 3},
          Case{1, 24, 80, -1}, Case{1, 25, 132, -1}}) {
        EXPECT_EQ(modeNumberOf(c.type, c.rows, c.cols), c.expected)
            << "type " << c.type << ", " << c.cols << " x " << c.rows;
    }
}

}  // namespace
