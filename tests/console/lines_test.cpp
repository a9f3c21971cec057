// Characters, strings and lines at the cursor; the window and positions in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;

// The screen has 12 columns and 6 rows, small enough to compare whole.
class Lines : public test_support::ConsoleTest {
  protected:
    Lines() : ConsoleTest(12, 6) {}
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
    // Row r holds twelve copies of the letter 'a' + r.
    void fillRows() {
        for (int r = 0; r < screen.rows(); ++r) {
            for (int c = 0; c < screen.columns(); ++c) screen.putCell(r, c, 'a' + r, 7);
        }
    }
    // Comparing all rows at once also catches changes outside the window.
    std::vector<std::string> picture() const {
        std::vector<std::string> rows;
        for (int r = 0; r < screen.rows(); ++r) rows.push_back(screen.rowText(r));
        return rows;
    }
};

TEST_F(Lines, PutchAndCputsWriteThroughTheWriter) {
    textattr(0x2F);
    screen.setCurPos(1, 2, 0);
    EXPECT_EQ(putch('x'), 'x');
    // '\r' goes back to column 0 and '\n' down to row 2, where 'w' lands. The result is the last
    // character written, or 0 for an empty string.
    EXPECT_EQ(cputs("yz\r\nw"), 'w');
    EXPECT_EQ(cputs(""), 0);
    EXPECT_EQ(screen.rowText(1), "  xyz       ");
    EXPECT_EQ(screen.rowText(2), "w           ");
    EXPECT_EQ(screen.attrAt(2, 0), 0x2F);
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

// Window columns 2-7 and rows 1-4 (screen positions 3, 2 to 8, 5); the cursor at window
// position 3, 2, which is column 4 of row 2.
class LinesInAWindow : public Lines {
  protected:
    // gotoxy has to follow window, because an accepted window moves the cursor to its own top left
    // corner. The filled cells carry attribute 7 and the current attribute becomes 0x30, which
    // tells untouched cells from newly blanked ones.
    void SetUp() override {
        Lines::SetUp();
        fillRows();
        window(3, 2, 8, 5);
        gotoxy(3, 2);
        textattr(0x30);
        device.clearCalls();
    }
    void expectCursorStayed() {
        EXPECT_EQ(screen.cursorRow(), 2);
        EXPECT_EQ(screen.cursorColumn(), 4);
    }
};

// Blanks run from the cursor's column 4 to the window's last column 7, and column 8 keeps both its
// letter and its attribute.
TEST_F(LinesInAWindow, ClreolBlanksToTheWindowsRightEdge) {
    clreol();
    EXPECT_EQ(picture(),
              (std::vector<std::string>{"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccc    cccc",
                                        "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}));
    EXPECT_EQ(screen.attrAt(2, 4), 0x30);
    EXPECT_EQ(screen.attrAt(2, 8), 7);
    expectCursorStayed();
}

// Only columns 2 to 7 move: the d's of row 3 go to row 2, the e's of row 4 to row 3, and row 4 is
// blanked in the current attribute.
TEST_F(LinesInAWindow, DellineMovesTheLinesBelowUp) {
    delline();
    EXPECT_EQ(picture(),
              (std::vector<std::string>{"aaaaaaaaaaaa", "bbbbbbbbbbbb", "ccddddddcccc",
                                        "ddeeeeeedddd", "ee      eeee", "ffffffffffff"}));
    EXPECT_EQ(screen.attrAt(4, 2), 0x30);
    expectCursorStayed();
}

// Here the c's go to row 3 and the d's to row 4. The e's that were there are dropped, not pushed
// into row 5, which lies outside the window.
TEST_F(LinesInAWindow, InslineOpensALineAndLosesTheBottomOne) {
    insline();
    EXPECT_EQ(picture(),
              (std::vector<std::string>{"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cc      cccc",
                                        "ddccccccdddd", "eeddddddeeee", "ffffffffffff"}));
    EXPECT_EQ(screen.attrAt(2, 7), 0x30);
    expectCursorStayed();
}

TEST_F(LinesInAWindow, OnTheBottomRow) {
    // Window row 4 is screen row 1 + 3 = 4, the last one. With no line below it, deleting and
    // inserting both come down to blanking that row.
    gotoxy(1, 4);
    delline();
    EXPECT_EQ(screen.rowText(4), "ee      eeee");
    // Brings the letters back, so that the blanks checked next are insline's own.
    fillRows();
    insline();
    EXPECT_EQ(screen.rowText(4), "ee      eeee");
    EXPECT_EQ(screen.rowText(3), "dddddddddddd");
}

TEST_F(LinesInAWindow, WriterWrapsAndScrollsInsideTheWindow) {
    // Window column 5 is screen column 6, so '1' and '2' fill columns 6 and 7 of the bottom row.
    // The wrap then scrolls the window by one line, which lifts them to row 3, and '3' and '4'
    // start the fresh row 4.
    gotoxy(5, 4);
    cputs("1234");
    EXPECT_EQ(picture(),
              (std::vector<std::string>{"aaaaaaaaaaaa", "bbccccccbbbb", "ccddddddcccc",
                                        "ddeeee12dddd", "ee34    eeee", "ffffffffffff"}));
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 4);
}

// The corners count from 1 and belong to the window, so 12, 6, 12, 6 is a valid window of one
// cell.
struct WindowCase {
    int left, top, right, bottom;
    bool valid;
};

TEST_F(Lines, WindowTakesOnlyRectanglesInsideTheScreen) {
    for (const WindowCase& c : {
             WindowCase{0, 1, 5, 5, false},
             WindowCase{1, 0, 5, 5, false},
             WindowCase{6, 1, 5, 5, false},
             WindowCase{1, 4, 5, 3, false},
             WindowCase{1, 1, 13, 6, false},
             WindowCase{1, 1, 12, 7, false},
             WindowCase{-3, -3, 5, 5, false},
             WindowCase{12, 6, 12, 6, true},
             WindowCase{1, 1, 12, 6, true},
             WindowCase{2, 3, 4, 5, true},
         }) {
        SCOPED_TRACE(testing::Message() << "window(" << c.left << ", " << c.top << ", " << c.right
                                        << ", " << c.bottom << ")");
        // Gives a refused call something to leave alone: position 3, 3 in this window is screen
        // column 0 + 2 = 2 and row 1 + 2 = 3, the values checked in the else branch.
        window(1, 2, 11, 5);
        gotoxy(3, 3);
        const VideoState before = _video;
        window(c.left, c.top, c.right, c.bottom);
        if (c.valid) {
            // The state counts from 0: window(2, 3, 4, 5) is kept as columns 1 to 3 and rows 2 to
            // 4, with the cursor at column 1 of row 2.
            EXPECT_EQ(_video.winLeft, c.left - 1);
            EXPECT_EQ(_video.winTop, c.top - 1);
            EXPECT_EQ(_video.winRight, c.right - 1);
            EXPECT_EQ(_video.winBottom, c.bottom - 1);
            EXPECT_EQ(screen.cursorColumn(), c.left - 1);
            EXPECT_EQ(screen.cursorRow(), c.top - 1);
        } else {
            EXPECT_EQ(_video.winLeft, before.winLeft);
            EXPECT_EQ(_video.winTop, before.winTop);
            EXPECT_EQ(_video.winRight, before.winRight);
            EXPECT_EQ(_video.winBottom, before.winBottom);
            EXPECT_EQ(screen.cursorColumn(), 2);
            EXPECT_EQ(screen.cursorRow(), 3);
        }
    }
}

TEST_F(Lines, PositionsAreWindowRelative) {
    window(4, 2, 9, 5);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    // The last position in this window of 6 by 4: column 3 + 5 = 8 and row 1 + 3 = 4.
    gotoxy(6, 4);
    EXPECT_EQ(screen.cursorColumn(), 8);
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(wherex(), 6);
    EXPECT_EQ(wherey(), 4);
    gotoxy(7, 1);
    EXPECT_EQ(wherex(), 6) << "beyond the window: the cursor stays";
    fillRows();
    clrscr();
    EXPECT_EQ(screen.rowText(0), "aaaaaaaaaaaa");
    EXPECT_EQ(screen.rowText(1), "bbb      bbb");
    EXPECT_EQ(screen.rowText(4), "eee      eee");
    EXPECT_EQ(screen.rowText(5), "ffffffffffff");
    EXPECT_EQ(screen.cursorColumn(), 3);
    EXPECT_EQ(screen.cursorRow(), 1);
}

}  // namespace
