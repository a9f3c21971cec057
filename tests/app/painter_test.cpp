/*
 * Tests the glyph painter in two ways: by the exact device calls it makes, and by the cells it
 * leaves on screens of different sizes. Each run sets the random seed to 1, so places, glyphs and
 * colours repeat. The painter polls the keyboard once after each glyph and stops at a key, so the
 * number of polls that find nothing decides how many glyphs are painted. Tests that install a
 * device of their own take it away again before it goes out of scope.
 */
#include "painter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "conio.h"
#include "console_fixture.h"
#include "platform/screen_picture.h"
#include "random.h"

namespace {

using test_support::Calls;

// The cursor is hidden (attribute 65535), then all 80 x 25 = 2000 cells become spaces in attribute
// 30, which is 0x1E, the start-up attribute.
const Calls kOpening = {"VioGetMode(34, 0)", "VioSetCurType(0, 0, 0, 65535, 0)",
                        "VioWrtNCell(32, 30, 2000, 0, 0, 0)", "VioSetCurPos(0, 0, 0)"};
// The glyph goes to row 10, column 1 in attribute 18 (0x12: the start-up blue behind a new
// foreground), and the cursor moves on to column 2. The KbdPeek at the end is the poll that the
// key counts rely on.
const Calls kFirstGlyph = {"VioSetCurPos(10, 1, 0)", "VioGetCurPos(0)",
                           "VioGetCurPos(0)",        "VioWrtCharStrAtt(\"\\x03\", 1, 10, 1, 18, 0)",
                           "VioSetCurPos(10, 2, 0)", "KbdPeek(0)"};
const Calls kSecondGlyph = {
    "VioSetCurPos(7, 57, 0)", "VioGetCurPos(0)",
    "VioGetCurPos(0)",        "VioWrtCharStrAtt(\"\\x01\", 1, 7, 57, 29, 0)",
    "VioSetCurPos(7, 58, 0)", "KbdPeek(0)"};
// The cursor's shape comes back and the screen is blanked in attribute 23, which is 0x17: grey on
// the same blue.
const Calls kClosing = {"VioGetMode(34, 0)", "VioSetCurType(14, 15, 0, 1, 0)",
                        "VioWrtNCell(32, 23, 2000, 0, 0, 0)", "VioSetCurPos(0, 0, 0)"};

Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Start-up over a cell in yellow on blue with the blink bit: the program keeps the blue.
class Painter : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        glyphs::randSeed = 1;
        // The cell must be there before startUp, which takes its attribute from the screen. 0x9E
        // without the blink bit 0x80 is 0x1E, yellow on blue.
        screen.putCell(0, 0, 'x', 0x9E);
        startUp();
        ASSERT_EQ(_video.curAttr, 0x1E);
    }
};

TEST_F(Painter, KeyWaitingBeforeStartPaintsExactlyOneGlyph) {
    // The first poll already finds the key, but it comes after the first glyph, so one glyph is
    // painted and not none.
    device.keyAfterPeeks = 0;
    EXPECT_EQ(glyphs::paintGlyphs(), 0);
    EXPECT_EQ(device.calls, concat({kOpening, kFirstGlyph, kClosing}));
}

TEST_F(Painter, FirstTwoGlyphs) {
    // One poll finds nothing and the second finds the key, which makes two glyphs.
    device.keyAfterPeeks = 1;
    EXPECT_EQ(glyphs::paintGlyphs(), 0);
    EXPECT_EQ(device.calls, concat({kOpening, kFirstGlyph, kSecondGlyph, kClosing}));
}

TEST_F(Painter, ClosingLeavesABlankScreenInGreyOnTheStartupBackground) {
    // 500 empty polls give 501 glyphs, so the closing has a well-filled screen to clear.
    device.keyAfterPeeks = 500;
    EXPECT_EQ(glyphs::paintGlyphs(), 0);
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cursorColumn(), 0);
    EXPECT_EQ(screen.cursorShape().attr, 1);
    EXPECT_EQ(_video.curAttr, 0x17);
    for (int r = 0; r < 25; ++r) {
        ASSERT_EQ(screen.rowText(r), std::string(80, ' '));
        for (int c = 0; c < 80; ++c) ASSERT_EQ(screen.attrAt(r, c), 0x17);
    }
}

// Paints exactly `glyphCount` glyphs on a memory screen of that size and leaves the picture.
class PainterOnMemoryScreen : public testing::Test {
  protected:
    // The count must be at least 1, since glyphCount - 1 is unsigned and 0 would wrap to a huge
    // number of polls. The two painting steps are called directly because paintGlyphs would end by
    // blanking the picture the tests want to read.
    void paint(platform::MemoryScreen& screen, uint64_t glyphCount) {
        test_support::resetConsoleState();
        glyphs::randSeed = 1;
        platform::installDevice(&screen);
        videoStartup();
        screen.scheduleKey(' ', glyphCount - 1);
        glyphs::startPainting();
        glyphs::paintUntilKey();
        // The caller owns the screen and it may die soon after, so the console must let go of it
        // here. Its cells can still be read.
        platform::installDevice(nullptr);
    }
};

bool isBlankOrGlyph(uint8_t c) { return c == ' ' || (c >= 1 && c <= 4); }

TEST_F(PainterOnMemoryScreen, On80x25TheRightColumnAndBottomRowStayBlank) {
    platform::MemoryScreen screen(80, 25);
    paint(screen, 20000);
    int glyphCells = 0;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const uint8_t ch = screen.charAt(r, c);
            if (r == 24 || c == 79) {
                ASSERT_EQ(ch, ' ') << "row " << r << ", column " << c;
            } else {
                ASSERT_TRUE(isBlankOrGlyph(ch)) << "row " << r << ", column " << c;
                glyphCells += ch != ' ';
            }
        }
    }
    // The painted area has 79 x 24 = 1896 cells, and nine tenths of that is 1706, so at least 1707
    // must hold a glyph.
    EXPECT_GT(glyphCells, 79 * 24 * 9 / 10) << "20000 glyphs cover nearly every cell";
}

TEST_F(PainterOnMemoryScreen, On132x50OnlyTheTopLeft79x24Cells) {
    platform::MemoryScreen screen(132, 50);
    paint(screen, 20000);
    for (int r = 0; r < 50; ++r) {
        for (int c = 0; c < 132; ++c) {
            if (r >= 24 || c >= 79) {
                ASSERT_EQ(screen.charAt(r, c), ' ') << r << ", " << c;
            }
        }
    }
}

TEST_F(PainterOnMemoryScreen, On40x12TheWriterWrapsAndScrollsInsideTheScreen) {
    platform::MemoryScreen screen(40, 12);
    // The recorder passes calls on to the screen and is declared after it, so it is destroyed
    // first. The set-up of paint is repeated here because the recorder, not the screen, must be
    // the installed device.
    test_support::RecordingDevice device(screen);
    test_support::resetConsoleState();
    glyphs::randSeed = 1;
    platform::installDevice(&device);
    videoStartup();
    device.keyAfterPeeks = 3000;
    glyphs::startPainting();
    glyphs::paintUntilKey();
    platform::installDevice(nullptr);

    int scrolls = 0, wrapsToColumn0 = 0;
    for (const std::string& call : device.calls) {
        // The whole call is compared: one line up over rows 0 to 11 and columns 0 to 39, filled
        // with spaces (32) in attribute 7.
        scrolls += call == "VioScrollUp(0, 0, 11, 39, 1, 32, 7, 0)";
        // Every write and cursor move the program makes is on the screen.
        int row = -1, col = -1;
        // Both numbers are read only from a VioSetCurPos call; any other call gives fewer than 2
        // and is skipped.
        if (std::sscanf(call.c_str(), "VioSetCurPos(%d, %d", &row, &col) == 2) {
            EXPECT_LT(row, 12) << call;
            EXPECT_LT(col, 40) << call;
        }
        if (call.rfind("VioWrtCharStrAtt", 0) == 0) {
            // Parsing starts at the quote that closes the text, so the glyph's escape does not
            // matter. The literal 1 is the length, so a write of more than one character fails
            // here.
            ASSERT_EQ(std::sscanf(call.c_str() + call.find("\", "), "\", 1, %d, %d", &row, &col), 2)
                << call;
            EXPECT_LT(row, 12) << call;
            EXPECT_LT(col, 40) << call;
            wrapsToColumn0 += col == 0;
        }
    }
    EXPECT_GT(scrolls, 0);
    EXPECT_GT(wrapsToColumn0, 0);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 40; ++c) ASSERT_TRUE(isBlankOrGlyph(screen.charAt(r, c)));
}

TEST_F(PainterOnMemoryScreen, PictureAfter2000GlyphsIsTheSameEveryRun) {
    platform::MemoryScreen first(80, 25), second(80, 25);
    paint(first, 2000);
    paint(second, 2000);
    const std::string picture = platform::screenPicture(first);
    // Two runs in one process must agree, which shows that paint carries nothing over from the run
    // before. The golden file then catches a change that alters both runs alike.
    EXPECT_EQ(picture, platform::screenPicture(second));

    std::ifstream golden(GOLDEN_DIR "/picture_80x25_2000.txt");
    ASSERT_TRUE(golden) << "missing golden picture";
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(picture, expected.str());
}

}  // namespace
