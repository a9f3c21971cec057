#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "screen_under_test.h"
#include "terminal/ansi_cursor_address.h"
#include "terminal/terminfo.h"

using platform::terminal::ansiCapabilities;
using platform::terminal::appendAnsiCursorAddress;
using platform::terminal::Capabilities;
using platform::terminal::expandCapability;
using platform::terminal::kAnsiCursorAddress;
using platform::terminal::Renderer;
using test_support::ScreenUnderTest;

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 3;

// Expected bytes are written out in full, so a failure shows exactly what was sent.
const std::string kBegin = "\x1b[?2026h";
const std::string kEnd = "\x1b[?2026l";
const std::string kSmile = "\xe2\x98\xba";      // code 1
const std::string kDarkSmile = "\xe2\x98\xbb";  // code 2
const std::string kHeart = "\xe2\x99\xa5";      // code 3
const std::string kDiamond = "\xe2\x99\xa6";    // code 4

Capabilities sixteenColors() {
    Capabilities caps = ansiCapabilities();
    caps.colors = 16;
    caps.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    return caps;
}

// A terminal without a column address (as vt100): moves within a row take the cursor address.
Capabilities withoutColumnAddress() {
    Capabilities caps = ansiCapabilities();
    caps.columnAddress.clear();
    return caps;
}

// A terminal whose cursor address is not the ANSI form, so it goes through terminfo.
Capabilities otherCursorAddress() {
    Capabilities caps = ansiCapabilities();
    caps.cursorAddress = "\x1b[%i%p1%d;%p2%df";
    caps.columnAddress = "\x1b[%i%p1%d`";
    return caps;
}

struct FrameCase {
    const char* name;
    std::function<void(ScreenUnderTest&)> before;  // written and sent before the frame
    std::function<void(ScreenUnderTest&)> change;
    std::string expected;
    int windowColumns = kColumns;
    int windowRows = kRows;
    Capabilities caps = ansiCapabilities();
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

void nothing(ScreenUnderTest&) {}

class RendererFrames : public ::testing::TestWithParam<FrameCase> {};

// The screen starts with a hidden cursor, and a first frame makes that known, so each case
// shows only the bytes its change costs.
TEST_P(RendererFrames, SendsOnlyTheChange) {
    const FrameCase& c = GetParam();
    ScreenUnderTest s(kColumns, kRows);
    Renderer renderer(c.caps, true);
    s.hideCursor();
    c.before(s);
    std::string out;
    renderer.renderFrame(s.copy(), c.windowColumns, c.windowRows, out);
    out.clear();
    c.change(s);
    renderer.renderFrame(s.copy(), c.windowColumns, c.windowRows, out);
    EXPECT_EQ(out, c.expected);
}

const FrameCase kFrameCases[] = {
    {"NothingWritten", nothing, nothing, ""},
    {"NothingChanged", [](auto& s) { s.write(1, 1, "\x01", 0x07); },
     [](auto& s) { s.write(1, 1, "\x01", 0x07); }, ""},
    {"SingleCell", nothing, [](auto& s) { s.write(1, 2, "\x03", 0x02); },
     kBegin + "\x1b[2;3H\x1b[0m\x1b[32m\x1b[40m" + kHeart + kEnd},
    // Sent though it equals the initial blank: what the terminal showed is unknown.
    {"WrittenBlank", nothing, [](auto& s) { s.write(0, 0, " ", 0x07); },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40m " + kEnd},
    {"RunNeedsOneMove", nothing, [](auto& s) { s.write(0, 1, "\x01\x02\x03", 0x07); },
     kBegin + "\x1b[1;2H\x1b[0m\x1b[37m\x1b[40m" + kSmile + kDarkSmile + kHeart + kEnd},
    {"TwoDistantCells", nothing,
     [](auto& s) {
         s.write(0, 0, "\x01", 0x07);
         s.write(2, 3, "\x04", 0x07);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40m" + kSmile + "\x1b[3;4H" + kDiamond + kEnd},
    // Unchanged cells between two changes cost a move within the row, not a resend.
    {"GapInARow", [](auto& s) { s.write(0, 0, "abcd", 0x07); },
     [](auto& s) { s.write(0, 0, "xbcy", 0x07); }, kBegin + "\x1b[1;1Hx\x1b[4Gy" + kEnd},
    {"GapInARowWithoutAColumnAddress", [](auto& s) { s.write(0, 0, "abcd", 0x07); },
     [](auto& s) { s.write(0, 0, "xbcy", 0x07); }, kBegin + "\x1b[1;1Hx\x1b[1;4Hy" + kEnd, kColumns,
     kRows, withoutColumnAddress()},
    {"ForegroundChangeOnly", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.write(0, 1, "b", 0x01);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40ma\x1b[34mb" + kEnd},
    {"BackgroundChangeOnly", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.write(0, 1, "b", 0x47);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40ma\x1b[41mb" + kEnd},
    // Eight colours: intensity is bold, and only a reset takes bold off again.
    {"IntensityAsBold", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x0C);
         s.write(0, 1, "b", 0x0C);
         s.write(0, 2, "c", 0x04);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[1m\x1b[31m\x1b[40mab\x1b[0m\x1b[31m\x1b[40mc" + kEnd},
    {"Blink", nothing, [](auto& s) { s.write(0, 0, "a", 0x96); },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[5m\x1b[33m\x1b[44ma" + kEnd},
    {"SixteenColoursBrightForeground", nothing, [](auto& s) { s.write(0, 0, "a", 0x1C); },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[91m\x1b[44ma" + kEnd, kColumns, kRows, sixteenColors()},
    // After the last column the cursor's place is unsure, so each row starts with a move.
    {"FullClear", nothing,
     [](auto& s) {
         const uint8_t cell[2] = {' ', 0x07};
         s.screen.writeNCell(cell, kColumns * kRows, 0, 0, 0);
         s.written.assign(s.written.size(), 1);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40m    \x1b[2;1H    \x1b[3;1H    " + kEnd},
    {"ClippedToTheWindow", nothing,
     [](auto& s) {
         s.write(0, 0, "abcd", 0x07);
         s.write(2, 0, "efgh", 0x07);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40mab" + kEnd, 2, 2},
    {"NormalCursorPlaced", nothing, [](auto& s) { s.cursor(2, 1, 14); },
     kBegin + "\x1b[3;2H\x1b[?25h" + kEnd},
    {"FullCellCursorIsABlock", nothing, [](auto& s) { s.cursor(0, 0, 0); },
     kBegin + "\x1b[1;1H\x1b[?25h\x1b[2 q" + kEnd},
    // The block's shape is ended before the cursor is shown normal or hidden again.
    {"BlockBackToNormal", [](auto& s) { s.cursor(0, 0, 0); }, [](auto& s) { s.cursor(0, 0, 14); },
     kBegin + "\x1b[0 q\x1b[?25h" + kEnd},
    {"BlockThenHidden", [](auto& s) { s.cursor(0, 0, 0); }, [](auto& s) { s.hideCursor(); },
     kBegin + "\x1b[0 q\x1b[?25l" + kEnd},
    // The last glyph leaves the terminal's cursor where the logical one stands: no move.
    {"CursorAfterTheGlyph", [](auto& s) { s.cursor(0, 0, 14); },
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.screen.setCurPos(0, 1, 0);
     },
     kBegin + "\x1b[0m\x1b[37m\x1b[40ma" + kEnd},
    {"CursorOutsideTheWindowStaysAtItsEdge", nothing, [](auto& s) { s.cursor(2, 3, 14); },
     kBegin + "\x1b[2;2H\x1b[?25h" + kEnd, 2, 2},
    // ♥ and box drawing are of ambiguous width: a terminal may draw them two columns wide, so
    // the cell after one is addressed rather than taken to be where the cursor stands.
    {"CellAfterAnAmbiguousGlyphIsAddressed", nothing,
     [](auto& s) {
         s.write(0, 0,
                 "\x03"
                 "a",
                 0x07);
     },
     kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40m" + kHeart + "\x1b[2Ga" + kEnd},
    {"RunOfBoxDrawing", nothing, [](auto& s) { s.write(1, 0, "\xc4\xc4", 0x07); },
     kBegin + "\x1b[2;1H\x1b[0m\x1b[37m\x1b[40m\u2500\x1b[2G\u2500" + kEnd},
    {"CursorAfterAnAmbiguousGlyphIsPlaced", [](auto& s) { s.cursor(0, 0, 14); },
     [](auto& s) {
         s.write(0, 0, "\x03", 0x07);
         s.screen.setCurPos(0, 1, 0);
     },
     kBegin + "\x1b[0m\x1b[37m\x1b[40m" + kHeart + "\x1b[2G" + kEnd},
    {"CursorAddressThroughTerminfo", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.write(2, 3, "b", 0x07);
     },
     kBegin + "\x1b[1;1f\x1b[0m\x1b[37m\x1b[40ma\x1b[3;4fb" + kEnd, kColumns, kRows,
     otherCursorAddress()},
    {"ColumnAddressThroughTerminfo", nothing,
     [](auto& s) {
         s.write(1, 0,
                 "\x03"
                 "b",
                 0x07);
     },
     kBegin + "\x1b[2;1f\x1b[0m\x1b[37m\x1b[40m" + kHeart + "\x1b[2`b" + kEnd, kColumns, kRows,
     otherCursorAddress()},
};

INSTANTIATE_TEST_SUITE_P(Cases, RendererFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The look-alikes are ASCII, one column each: no move between them.
TEST(Renderer, AsciiFallbackWithoutUtf8) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.write(0, 0, "\x01\x03\xc9", 0x07);
    Renderer renderer(ansiCapabilities(), false);
    std::string out;
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    EXPECT_EQ(out, kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40mov+\x1b[?25l" + kEnd);
}

// The formatter stands in for terminfo's expansion of the same template: byte for byte the same
// on every row and column a screen can have.
TEST(AnsiCursorAddress, MatchesTheTerminfoExpansion) {
    const std::string capability(kAnsiCursorAddress);
    const std::string column(platform::terminal::kAnsiColumnAddress);
    std::string out;
    for (int col = 0; col <= platform::MemoryScreen::kMaxSize; ++col) {
        out.clear();
        platform::terminal::appendAnsiColumnAddress(col, out);
        ASSERT_EQ(out, expandCapability(column, col)) << col;
    }
    for (int row = 0; row <= platform::MemoryScreen::kMaxSize; ++row) {
        for (int col = 0; col <= platform::MemoryScreen::kMaxSize; ++col) {
            out.clear();
            appendAnsiCursorAddress(row, col, out);
            ASSERT_EQ(out, expandCapability(capability, row, col)) << row << ", " << col;
        }
    }
}

// The worst frame: every written cell needs a move, a reset or bold and blink, both colours,
// and a three-byte glyph. After the first frame the buffer never grows, so no frame allocates.
TEST(Renderer, ReusedBufferNeverGrowsAfterTheFirstFrame) {
    for (const Capabilities& caps :
         {ansiCapabilities(), sixteenColors(), otherCursorAddress(), withoutColumnAddress()}) {
        ScreenUnderTest s(kColumns, kRows);
        Renderer renderer(caps, true);
        std::string out;
        s.write(0, 0, "a", 0x07);
        renderer.renderFrame(s.copy(), kColumns, kRows, out);
        const std::size_t capacity = out.capacity();
        for (int frame = 0; frame < 4; ++frame) {
            for (int r = 0; r < kRows; ++r) {
                for (int c = (r + frame) % 2; c < kColumns; c += 2) {
                    s.write(r, c, "\x03", (r + c / 2 + frame) % 2 ? 0x8F : 0x70);
                }
            }
            s.cursor(frame % kRows, frame % kColumns, static_cast<uint16_t>(frame % 2 ? 0 : 14));
            renderer.forgetTerminal();
            if (frame == 3) renderer.clearBeforeNextFrame();
            out.clear();
            renderer.renderFrame(s.copy(), kColumns, kRows, out);
            EXPECT_GT(out.size(), 6u * kColumns * kRows / 2);
            EXPECT_EQ(out.capacity(), capacity) << "frame " << frame;
        }
    }
}

TEST(Renderer, ForgettingTheTerminalResendsEveryWrittenCell) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.write(1, 0, "ab", 0x07);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    out.clear();
    renderer.forgetTerminal();
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    EXPECT_EQ(out, kBegin + "\x1b[2;1H\x1b[0m\x1b[37m\x1b[40mab\x1b[?25l" + kEnd);
}

// The terminal's own cursor shape is never overwritten: a shape goes out only around a block
// the program asked for, and a forgotten terminal (resized, resumed) still gets the block ended.
TEST(Renderer, CursorShapeOnlyAroundARequestedBlock) {
    ScreenUnderTest s(kColumns, kRows);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    s.cursor(0, 0, 14);
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    renderer.appendShapeRestore(out);
    EXPECT_EQ(out.find(" q"), std::string::npos) << out;
    EXPECT_FALSE(renderer.blockShapeShown());

    s.cursor(0, 0, 0);
    out.clear();
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    EXPECT_TRUE(renderer.blockShapeShown());
    renderer.forgetTerminal();
    s.cursor(0, 0, 14);
    out.clear();
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    EXPECT_EQ(out, kBegin + "\x1b[1;1H\x1b[0 q\x1b[?25h" + kEnd);

    // At an ending with the block still shown, the restore ends it, once.
    s.cursor(0, 0, 0);
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    out.clear();
    renderer.appendShapeRestore(out);
    EXPECT_EQ(out, "\x1b[0 q");
    out.clear();
    renderer.appendShapeRestore(out);
    EXPECT_EQ(out, "");
}

TEST(Renderer, ClearBeforeFrameResetsThenRepaints) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.write(0, 3, "z", 0x07);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    out.clear();
    renderer.clearBeforeNextFrame();
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
    EXPECT_EQ(out,
              kBegin + "\x1b[0m\x1b[H\x1b[2J\x1b[1;4H\x1b[0m\x1b[37m\x1b[40mz\x1b[?25l" + kEnd);
}

// The screen grows taller in a new mode (the width stays): the new rows' cells are sent too.
TEST(Renderer, TallerScreenSendsItsNewRows) {
    ScreenUnderTest s(2, 4);
    VIOMODEINFO mode = s.screen.mode();
    mode.length = VIOMODEINFO_SET_LENGTH;
    mode.row = 2;
    ASSERT_EQ(s.screen.setMode(&mode, 0), SERVICE_OK);
    s.hideCursor();
    s.write(0, 0, "a", 0x07);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    renderer.renderFrame(s.copy(), 2, 4, out);
    mode.row = 4;
    ASSERT_EQ(s.screen.setMode(&mode, 0), SERVICE_OK);
    s.hideCursor();
    s.write(0, 0, "a", 0x07);
    s.write(3, 1, "b", 0x07);
    out.clear();
    renderer.renderFrame(s.copy(), 2, 4, out);
    EXPECT_EQ(out, kBegin + "\x1b[4;2Hb" + kEnd);
}

// Such a terminal scrolls when its bottom-right cell is written, so that cell is left alone.
TEST(Renderer, SkipsTheBottomRightCellWhereWritingItScrolls) {
    ScreenUnderTest s(2, 2);
    s.hideCursor();
    s.write(1, 0, "ab", 0x07);
    Capabilities caps = ansiCapabilities();
    caps.bottomRightScrolls = true;
    Renderer renderer(caps, true);
    std::string out;
    renderer.renderFrame(s.copy(), 2, 2, out);
    EXPECT_EQ(out, kBegin + "\x1b[2;1H\x1b[0m\x1b[37m\x1b[40ma\x1b[?25l" + kEnd);
}

}  // namespace
