/*
 * Checks the writer, scrolling and screen clearing, chiefly by the exact list of device calls they
 * make. A writer case sets the cursor, empties the call list and passes its bytes to __cputn, and
 * the calls then have to match in number, order and arguments. Other tests look at the cells and
 * attributes left on the memory screen. The results hang on shared state, the window and attribute
 * in _video and the wrap step in _wscroll, so a test sets these before it writes.
 */
#include <gtest/gtest.h>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;

// Start-up leaves a window of 80 by 25 and attribute 7, the values that recur in the expected
// calls.
class Output : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
};

struct WriterCase {
    const char* name;
    friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }
    int row, col;
    std::string input;
    Calls between;  // what the writer does between reading the cursor and moving it
    int endRow, endCol;
};

// Every call of the writer reads the cursor twice first and moves it once last.
Calls expectedCalls(const WriterCase& c) {
    Calls expected{"VioGetCurPos(0)", "VioGetCurPos(0)"};
    expected.insert(expected.end(), c.between.begin(), c.between.end());
    expected.push_back("VioSetCurPos(" + std::to_string(c.endRow) + ", " +
                       std::to_string(c.endCol) + ", 0)");
    return expected;
}

// Puts the cursor where the case starts, forgets the calls so far and writes the input.
int write(platform::MemoryScreen& screen, test_support::RecordingDevice& device,
          const WriterCase& c) {
    screen.setCurPos(static_cast<uint16_t>(c.row), static_cast<uint16_t>(c.col), 0);
    device.clearCalls();
    // The length is passed along, so a NUL in the input is written as a cell and does not end it.
    return __cputn(c.input.data(), static_cast<unsigned>(c.input.size()), 0);
}

class Writer : public Output, public testing::WithParamInterface<WriterCase> {};

// A run goes out when a control character or a wrap interrupts it. For "xyz" from row 5, column
// 78, 'x' and 'y' fill columns 78 and 79 and are written together, then 'z' starts a new run at
// row 6, column 0. Tab, NUL and escape are ordinary cells and do not split a run.
TEST_P(Writer, WritesRunsAndMovesTheCursorOnce) {
    const WriterCase& c = GetParam();
    const int last = write(screen, device, c);
    EXPECT_EQ(device.calls, expectedCalls(c));
    // The last byte counts even when it only moved the cursor, so "\n" gives 10.
    EXPECT_EQ(last, c.input.empty() ? 0 : static_cast<unsigned char>(c.input.back()));
}

// Moves all 25 rows up by one line and fills the vacated row with spaces, character 32, in
// attribute 7.
const char* kScrollWhole = "VioScrollUp(0, 0, 24, 79, 1, 32, 7, 0)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Writer,
    testing::Values(
        WriterCase{"TwoLettersOneWrite", 5, 10, "ab", {"VioWrtCharStrAtt(\"ab\", 2, 5, 10, 7, 0)"}, 5, 12},
        WriterCase{"LastCellWrapsAndScrolls", 24, 79, "x",
                   {"VioWrtCharStrAtt(\"x\", 1, 24, 79, 7, 0)", kScrollWhole}, 24, 0},
        WriterCase{"NextToLastColumnDoesNotWrap", 3, 78, "x", {"VioWrtCharStrAtt(\"x\", 1, 3, 78, 7, 0)"}, 3, 79},
        WriterCase{"CarriageReturnSplitsRuns", 2, 0, "ab\rc",
                   {"VioWrtCharStrAtt(\"ab\", 2, 2, 0, 7, 0)", "VioWrtCharStrAtt(\"c\", 1, 2, 0, 7, 0)"}, 2, 1},
        WriterCase{"LineFeedKeepsColumn", 5, 10, "\n", {}, 6, 10},
        WriterCase{"LineFeedAtBottomScrolls", 24, 10, "\n", {kScrollWhole}, 24, 10},
        WriterCase{"BackspaceAtLeftEdgeStays", 5, 0, "\b", {}, 5, 0},
        WriterCase{"BellWritesNothing", 5, 3, "\a", {"DosBeep(3000, 100)"}, 5, 3},
        WriterCase{"WrapSplitsRuns", 5, 78, "xyz",
                   {"VioWrtCharStrAtt(\"xy\", 2, 5, 78, 7, 0)", "VioWrtCharStrAtt(\"z\", 1, 6, 0, 7, 0)"}, 6, 1},
        WriterCase{"BackspaceErasesNothing", 0, 0, "ab\bc",
                   {"VioWrtCharStrAtt(\"ab\", 2, 0, 0, 7, 0)", "VioWrtCharStrAtt(\"c\", 1, 0, 1, 7, 0)"}, 0, 2},
        WriterCase{"BellBetweenLetters", 1, 1, "a\ab",
                   {"VioWrtCharStrAtt(\"a\", 1, 1, 1, 7, 0)", "DosBeep(3000, 100)",
                    "VioWrtCharStrAtt(\"b\", 1, 1, 2, 7, 0)"}, 1, 3},
        WriterCase{"LineFeedKeepsColumnOfRun", 5, 10, "ab\ncd",
                   {"VioWrtCharStrAtt(\"ab\", 2, 5, 10, 7, 0)", "VioWrtCharStrAtt(\"cd\", 2, 6, 12, 7, 0)"}, 6, 14},
        WriterCase{"NulTabEscapeAreCells", 0, 0, std::string("\0\t\x1b", 3),
                   {"VioWrtCharStrAtt(\"\\x00\\x09\\x1b\", 3, 0, 0, 7, 0)"}, 0, 3},
        WriterCase{"NothingToWrite", 9, 9, "", {}, 9, 9}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Output, LastCellScrollLeavesTheCharacterAboveABlankRow) {
    // Differs from the start-up attribute 7, so the vacated row shows which of the two the scroll
    // used.
    textattr(0x1E);
    screen.setCurPos(24, 79, 0);
    __cputn("x", 1, 0);
    // Written on row 24, then carried up by the scroll that its own wrap caused.
    EXPECT_EQ(screen.charAt(23, 79), 'x');
    EXPECT_EQ(screen.attrAt(23, 79), 0x1E);
    EXPECT_EQ(screen.rowText(24), std::string(80, ' '));
    EXPECT_EQ(screen.attrAt(24, 0), 0x1E) << "vacated row takes curAttr";
}

TEST_F(Output, CarriageReturnOverwrites) {
    // '\r' only moves the cursor, so 'c' replaces 'a' while 'b' stays.
    screen.setCurPos(2, 0, 0);
    __cputn("ab\rc", 4, 0);
    EXPECT_EQ(screen.rowText(2).substr(0, 3), "cb ");
}

TEST_F(Output, AttributeIsReadAtEachFlush) {
    __cputn("a", 1, 0);
    // Changes the foreground between the two writes: 'a' keeps attribute 7 and only 'b' takes 2.
    textcolor(2);
    __cputn("b", 1, 0);
    EXPECT_EQ(screen.attrAt(0, 0), 7);
    EXPECT_EQ(screen.attrAt(0, 1), 2);
}

// A wrap moves down by wscroll rows, and endRow is where the cursor rests after any scroll.
struct WscrollCase {
    int wscroll, row;
    Calls between;
    int endRow;
};

TEST_F(Output, WrapWithWscrollAboveOneStaysInsideTheWindow) {
    // A step of 2 from row 10 reaches row 12 without scrolling. From row 24 it reaches 26, two
    // rows too far, so the window scrolls by 2. A step of 3 from row 23 also reaches 26 and
    // scrolls by 2, not 3. A step of 0 stays on row 24 and only returns to column 0.
    for (const WscrollCase& c : {
             WscrollCase{2, 10, {"VioWrtCharStrAtt(\"x\", 1, 10, 79, 7, 0)"}, 12},
             WscrollCase{2,
                         24,
                         {"VioWrtCharStrAtt(\"x\", 1, 24, 79, 7, 0)",
                          "VioScrollUp(0, 0, 24, 79, 2, 32, 7, 0)"},
                         24},
             WscrollCase{3,
                         23,
                         {"VioWrtCharStrAtt(\"x\", 1, 23, 79, 7, 0)",
                          "VioScrollUp(0, 0, 24, 79, 2, 32, 7, 0)"},
                         24},
             WscrollCase{0, 24, {"VioWrtCharStrAtt(\"x\", 1, 24, 79, 7, 0)"}, 24},
         }) {
        SCOPED_TRACE(testing::Message() << "_wscroll " << c.wscroll << ", row " << c.row);
        _wscroll = c.wscroll;
        // Column 79 is the last one, so a single character is enough to wrap.
        screen.setCurPos(static_cast<uint16_t>(c.row), 79, 0);
        device.clearCalls();
        __cputn("x", 1, 0);
        Calls expected{"VioGetCurPos(0)", "VioGetCurPos(0)"};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back("VioSetCurPos(" + std::to_string(c.endRow) + ", 0, 0)");
        EXPECT_EQ(device.calls, expected);
    }
}

// In the all-zero state the window is the one cell at row 0, column 0: a cursor below it gets
// one one-line scroll per step, and the row comes back by one.
TEST_F(Output, BelowTheAllZeroWindowEachStepScrollsOneLine) {
    // The attribute is 0 in this state too, hence the 0 after the 32.
    const char* scrollOneCell = "VioScrollUp(0, 0, 0, 0, 1, 32, 0, 0)";
    // The letter wraps from row 5 to 6, and the scroll brings it back to 5. The line feed steps to
    // 6, its column 3 lies right of the window and wraps to 7, and the scroll brings it back to 6.
    for (const WriterCase& c : {
             WriterCase{
                 "a", 5, 3, "a", {"VioWrtCharStrAtt(\"a\", 1, 5, 3, 0, 0)", scrollOneCell}, 5, 0},
             WriterCase{"line feed", 5, 3, "\n", {scrollOneCell}, 6, 0},
         }) {
        SCOPED_TRACE(c.name);
        // SetUp has already run start-up, so the all-zero state has to be put back before each
        // write.
        test_support::resetConsoleState();
        write(screen, device, c);
        EXPECT_EQ(device.calls, expectedCalls(c));
    }
}

// _wscroll 2 and 3 in windows a program narrowed. Below the window, a wrap steps back the rows
// it stepped and a character that does not wrap one row, never the whole way into the window. A
// window lower than the step is scrolled by its height, the row still coming back to its bottom.
TEST_F(Output, WscrollAboveOneInANarrowedWindowStepsBackOnlyItsStep) {
    struct Case {
        int wscroll, winTop, winBottom;
        WriterCase write;
    };
    // The first case steps from row 20 to 22, scrolls 2 lines and returns to 20. The second stays
    // on row 20, scrolls one line and ends on 19. The third steps from row 10 to 13, but its
    // window is one row high, so it scrolls one line and returns to 10.
    for (const Case& c : {
             Case{2,
                  0,
                  10,
                  {"wrap below",
                   20,
                   79,
                   "x",
                   {"VioWrtCharStrAtt(\"x\", 1, 20, 79, 7, 0)",
                    "VioScrollUp(0, 0, 10, 79, 2, 32, 7, 0)"},
                   20,
                   0}},
             Case{2,
                  0,
                  10,
                  {"no wrap below",
                   20,
                   5,
                   "x",
                   {"VioWrtCharStrAtt(\"x\", 1, 20, 5, 7, 0)",
                    "VioScrollUp(0, 0, 10, 79, 1, 32, 7, 0)"},
                   19,
                   6}},
             Case{3,
                  10,
                  10,
                  {"one-row window",
                   10,
                   79,
                   "x",
                   {"VioWrtCharStrAtt(\"x\", 1, 10, 79, 7, 0)",
                    "VioScrollUp(10, 0, 10, 79, 1, 32, 7, 0)"},
                   10,
                   0}},
         }) {
        SCOPED_TRACE(c.write.name);
        _wscroll = c.wscroll;
        // Only the top and bottom change. The sides stay at columns 0 and 79, so a wrap still
        // needs column 79.
        _video.winTop = static_cast<uint8_t>(c.winTop);
        _video.winBottom = static_cast<uint8_t>(c.winBottom);
        write(screen, device, c.write);
        EXPECT_EQ(device.calls, expectedCalls(c.write));
    }
}

TEST_F(Output, ScrollPassesTheRectangleAndBlanksOnZeroLines) {
    textattr(0x2A);
    // __scroll takes left, top, right, bottom, while the device takes top, left, bottom, right: 1,
    // 2, 30, 20 goes out as 2, 1, 20, 30.
    __scroll(SCROLL_UP, 1, 2, 30, 20, 3);
    __scroll(SCROLL_DOWN, 0, 0, 79, 24, 1);
    // Zero lines goes out as 255, more than the window has rows, which blanks it.
    __scroll(SCROLL_UP, 0, 0, 79, 24, 0);
    // A direction that is neither up nor down makes no call, so only three are expected.
    __scroll(2, 0, 0, 79, 24, 1);
    EXPECT_EQ(device.calls, (Calls{"VioScrollUp(2, 1, 20, 30, 3, 32, 42, 0)",
                                   "VioScrollDn(0, 0, 24, 79, 1, 32, 42, 0)",
                                   "VioScrollUp(0, 0, 24, 79, 255, 32, 42, 0)"}));
    EXPECT_EQ(screen.rowText(10), std::string(80, ' '));
}

TEST_F(Output, ClrscrFillsTheWholeScreenOnce) {
    screen.setCurPos(10, 10, 0);
    textattr(0x1E);
    clrscr();
    // A window as wide as the screen is one unbroken stretch of cells, so a single fill of 80 * 25
    // = 2000 does it. The 30 is attribute 0x1E.
    EXPECT_EQ(device.calls, (Calls{"VioWrtNCell(32, 30, 2000, 0, 0, 0)", "VioSetCurPos(0, 0, 0)"}));
    EXPECT_EQ(screen.attrAt(24, 79), 0x1E);
}

// Columns 2 to 5 of two rows do not touch in the screen's cells, so each row gets its own fill of
// 5 - 2 + 1 = 4 cells. The cursor then goes to the window's corner, not the screen's.
TEST_F(Output, ClrscrFillsANarrowWindowRowByRow) {
    _video.winLeft = 2;
    _video.winTop = 1;
    _video.winRight = 5;
    _video.winBottom = 2;
    clrscr();
    EXPECT_EQ(device.calls, (Calls{"VioWrtNCell(32, 7, 4, 1, 2, 0)",
                                   "VioWrtNCell(32, 7, 4, 2, 2, 0)", "VioSetCurPos(1, 2, 0)"}));
}

// The edges belong to the window, so four zeros still mean one cell and the count is 1, not 0.
TEST_F(Output, ClrscrInTheAllZeroStateBlanksOneCell) {
    test_support::resetConsoleState();
    clrscr();
    EXPECT_EQ(device.calls, (Calls{"VioWrtNCell(32, 0, 1, 0, 0, 0)", "VioSetCurPos(0, 0, 0)"}));
}

// One call comes from gotoxy, four from the writer and one from kbhit, while textcolor only
// changes state and makes none. Character 3 is written as a cell like a letter.
TEST_F(Output, RoadOfOneGlyphMakesSixCalls) {
    gotoxy(2, 11);
    textcolor(2);
    cprintf("%c", 3);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(device.calls, (Calls{"VioSetCurPos(10, 1, 0)", "VioGetCurPos(0)", "VioGetCurPos(0)",
                                   "VioWrtCharStrAtt(\"\\x03\", 1, 10, 1, 2, 0)",
                                   "VioSetCurPos(10, 2, 0)", "KbdPeek(0)"}));
}

}  // namespace
