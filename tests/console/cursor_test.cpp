/*
 * Checks how cursor functions turn their arguments into platform calls. gotoxy counts from 1
 * inside the window and is refused without a call when outside it, while __movecursor and the
 * _where functions use screen positions from 0. _setcursortype first asks for the video mode and
 * derives the cursor's lines from the height of a character cell. The device records calls as text
 * and can be told to fail the next ones.
 */
#include <gtest/gtest.h>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;
using test_support::modeRecord;

class Cursor : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
};

// The platform takes row before column, both from 0, so gotoxy(2, 11) becomes VioSetCurPos(10, 1,
// 0). The extreme integers show that the range check holds where subtracting 1 would overflow.
TEST_F(Cursor, GotoxyAcceptsExactlyTheWindow) {
    struct Case {
        int x, y;
        const char* call;  // nullptr: refused, no call
    };
    for (const Case& c :
         {Case{1, 1, "VioSetCurPos(0, 0, 0)"}, Case{80, 25, "VioSetCurPos(24, 79, 0)"},
          Case{2, 11, "VioSetCurPos(10, 1, 0)"}, Case{81, 1, nullptr}, Case{1, 26, nullptr},
          Case{0, 5, nullptr}, Case{5, 0, nullptr}, Case{-1, 5, nullptr},
          Case{INT32_MIN, INT32_MIN, nullptr}, Case{INT32_MAX, 1, nullptr}}) {
        // Each case must see its own call alone.
        device.clearCalls();
        gotoxy(c.x, c.y);
        EXPECT_EQ(device.calls, c.call ? Calls{c.call} : Calls{}) << c.x << ", " << c.y;
    }
}

TEST_F(Cursor, GotoxyIsRelativeToTheWindow) {
    // Edges are screen positions from 0 and belong to the window, so 10 to 19 and 5 to 9 make 10
    // columns by 5 rows. gotoxy(10, 5) is the last cell, row 9, column 19; x 11 and y 6 are
    // already outside.
    _video.winLeft = 10;
    _video.winTop = 5;
    _video.winRight = 19;
    _video.winBottom = 9;
    gotoxy(1, 1);
    gotoxy(10, 5);
    gotoxy(11, 1);
    gotoxy(1, 6);
    EXPECT_EQ(device.calls, (Calls{"VioSetCurPos(5, 10, 0)", "VioSetCurPos(9, 19, 0)"}));
}

TEST_F(Cursor, WherexAndWhereyAskThePlatform) {
    screen.setCurPos(7, 42, 0);
    EXPECT_EQ(_wherex(), 42);
    EXPECT_EQ(_wherey(), 7);
    EXPECT_EQ(device.calls, (Calls{"VioGetCurPos(0)", "VioGetCurPos(0)"}));
    // Two codes, one for each query that follows.
    device.scriptCodes("VioGetCurPos", {SERVICE_DEVICE_ERROR, SERVICE_DEVICE_ERROR});
    EXPECT_EQ(_wherex(), 0) << "a failed query reads as 0";
    EXPECT_EQ(_wherey(), 0);
}

TEST_F(Cursor, MovecursorPassesRowThenColumnUnchecked) {
    // The first argument is the column and ends up second in the call. Row 200 is far below the
    // screen and is still passed on.
    __movecursor(3, 200);
    EXPECT_EQ(device.calls, (Calls{"VioSetCurPos(200, 3, 0)"}));
}

struct ShapeCase {
    const char* name;
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
    // The cell height is vres / rows in whole numbers: 400 / 25 is 16 lines and 400 / 43 is 9.
    uint16_t vres, rows;
    int type;
    // Start line, end line, width and attribute. Lines count from 0, so a 16-line cell ends at 15;
    // attribute 65535 hides the cursor.
    const char* shape;  // VioSetCurType arguments
};

class CursorShape : public test_support::ConsoleTest,
                    public testing::WithParamInterface<ShapeCase> {};

TEST_P(CursorShape, FollowsTheCellHeight) {
    const ShapeCase& c = GetParam();
    // The answer the device gives to the mode query; cell height depends on its last two values.
    device.modeAnswer = modeRecord(VIOMODEINFO_QUERY_LENGTH, 1, 4, 80, c.rows, c.vres);
    _setcursortype(c.type);
    EXPECT_EQ(device.calls,
              (Calls{"VioGetMode(34, 0)", std::string("VioSetCurType(") + c.shape + ", 0)"}));
}

// A normal cursor is the last two lines of a cell, as 14 and 15 of 16, but the last one alone when
// the cell has 8. With 20 / 25 the height is 0, which counts as unusable.
INSTANTIATE_TEST_SUITE_P(
    Heights, CursorShape,
    testing::Values(ShapeCase{"Hidden", 400, 25, CURSOR_NONE, "0, 0, 0, 65535"},
                    ShapeCase{"Normal16", 400, 25, CURSOR_NORMAL, "14, 15, 0, 1"},
                    ShapeCase{"Solid16", 400, 25, CURSOR_SOLID, "0, 15, 0, 1"},
                    ShapeCase{"Normal14", 350, 25, CURSOR_NORMAL, "12, 13, 0, 1"},
                    ShapeCase{"Normal8IsOneLine", 400, 50, CURSOR_NORMAL, "7, 7, 0, 1"},
                    ShapeCase{"Normal9Truncated", 400, 43, CURSOR_NORMAL, "7, 8, 0, 1"},
                    ShapeCase{"Normal350Over43", 350, 43, CURSOR_NORMAL, "7, 7, 0, 1"},
                    // An unusable cell height falls back to 16 lines.
                    ShapeCase{"ZeroRowsNormal", 400, 0, CURSOR_NORMAL, "14, 15, 0, 1"},
                    ShapeCase{"ZeroRowsHidden", 400, 0, CURSOR_NONE, "0, 0, 0, 65535"},
                    ShapeCase{"VresBelowRowsSolid", 20, 25, CURSOR_SOLID, "0, 15, 0, 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cursor, FailedModeQueryStillHidesAndShapesFrom16Lines) {
    // One failure for each of the two calls: hiding asks for the mode too, although its shape does
    // not depend on the answer.
    device.scriptCodes("VioGetMode", {SERVICE_DEVICE_ERROR, SERVICE_DEVICE_ERROR});
    _setcursortype(CURSOR_NONE);
    _setcursortype(CURSOR_NORMAL);
    EXPECT_EQ(device.calls, (Calls{"VioGetMode(34, 0)", "VioSetCurType(0, 0, 0, 65535, 0)",
                                   "VioGetMode(34, 0)", "VioSetCurType(14, 15, 0, 1, 0)"}));
    // The second call made the hidden cursor visible again.
    EXPECT_EQ(screen.cursorShape().attr, 1);
}

TEST_F(Cursor, UnknownCursorTypeChangesNothing) {
    // A copy taken beforehand, to compare with after the refused types.
    const VIOCURSORINFO before = screen.cursorShape();
    for (int type : {3, -1, 255, 1000}) _setcursortype(type);
    // The type is checked before the mode is asked for, so not even that query is made.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(screen.cursorShape().yStart, before.yStart);
    EXPECT_EQ(screen.cursorShape().attr, before.attr);
}

}  // namespace
