#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "screen_under_test.h"
#include "terminal/ansi_cursor_address.h"
#include "terminal/capabilities.h"
#include "terminal/terminfo.h"

using platform::terminal::ansiCapabilities;
using platform::terminal::appendAnsiCursorAddress;
using platform::terminal::Capabilities;
using platform::terminal::expandCapability;
using platform::terminal::kAnsiCursorAddress;
using platform::terminal::PlainText;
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

Capabilities withBackColorErase() {
    Capabilities caps = ansiCapabilities();
    caps.backColorErase = true;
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
    PlainText plain = {};
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

void nothing(ScreenUnderTest&) {}

class RendererFrames : public ::testing::TestWithParam<FrameCase> {};

// The screen starts with a hidden cursor, and a first frame makes that known, so each case
// shows only the bytes its change costs.
TEST_P(RendererFrames, SendsOnlyTheChange) {
    const FrameCase& c = GetParam();
    // Wide enough for the longer rows of some cases; the window shows what they need.
    ScreenUnderTest s(std::max(kColumns, c.windowColumns), kRows);
    Renderer renderer(c.caps, true, c.plain);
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
     "\x1b[2;3H\x1b[0m\x1b[32m\x1b[40m" + kHeart},
    // Sent though it equals the initial blank: what the terminal showed is unknown.
    {"WrittenBlank", nothing, [](auto& s) { s.write(0, 0, " ", 0x07); }, "\x1b[1;1H\x1b[0m "},
    {"RunNeedsOneMove", nothing, [](auto& s) { s.write(0, 1, "\x01\x02\x03", 0x07); },
     "\x1b[1;2H\x1b[0m" + kSmile + kDarkSmile + kHeart},
    {"TwoDistantCells", nothing,
     [](auto& s) {
         s.write(0, 0, "\x01", 0x07);
         s.write(2, 3, "\x04", 0x07);
     },
     "\x1b[1;1H\x1b[0m" + kSmile + "\x1b[3;4H" + kDiamond},
    // Unchanged cells between two changes are resent where that is shorter than a move.
    {"ShortGapResent", [](auto& s) { s.write(0, 0, "abcd", 0x07); },
     [](auto& s) { s.write(0, 0, "xbcy", 0x07); }, "\x1b[1;1Hxbcy"},
    {"GapLongerThanAMove",
     [](auto& s) {
         s.write(0, 0,
                 "a\x01\x01"
                 "d",
                 0x07);
     },
     [](auto& s) { s.write(0, 0, "x\x01\x01y", 0x07); }, "\x1b[1;1Hx\x1b[4Gy"},
    {"GapLongerThanAMoveWithoutAColumnAddress",
     [](auto& s) {
         s.write(0, 0,
                 "a\x01\x01"
                 "d",
                 0x07);
     },
     [](auto& s) { s.write(0, 0, "x\x01\x01y", 0x07); }, "\x1b[1;1Hx\x1b[1;4Hy", kColumns, kRows,
     withoutColumnAddress()},
    // A cell the program never wrote is never sent, not even to save bytes.
    {"GapOverAnUnwrittenCell",
     [](auto& s) {
         s.write(0, 0, "ab", 0x07);
         s.write(0, 3, "d", 0x07);
     },
     [](auto& s) {
         s.write(0, 0, "x", 0x07);
         s.write(0, 3, "y", 0x07);
     },
     "\x1b[1;1Hx\x1b[4Gy"},
    {"GapInAnotherAttribute", [](auto& s) { s.write(0, 0, "abcd", 0x17); },
     [](auto& s) {
         s.write(0, 0, "x", 0x07);
         s.write(0, 3, "y", 0x07);
     },
     "\x1b[1;1H\x1b[39;49mx\x1b[4Gy"},
    {"ForegroundChangeOnly", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x17);
         s.write(0, 1, "b", 0x11);
     },
     "\x1b[1;1H\x1b[0m\x1b[37m\x1b[44ma\x1b[34mb"},
    {"BackgroundChangeOnly", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x17);
         s.write(0, 1, "b", 0x27);
     },
     "\x1b[1;1H\x1b[0m\x1b[37m\x1b[44ma\x1b[42mb"},
    // The start-up attribute is the terminal's own colours; back to them without a reset.
    {"PlainTextInTheTerminalsColours", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.write(0, 1, "b", 0x17);
         s.write(0, 2, "c", 0x07);
     },
     "\x1b[1;1H\x1b[0ma\x1b[37m\x1b[44mb\x1b[39;49mc"},
    {"PlainTextInExactColours", nothing, [](auto& s) { s.write(0, 0, "a", 0x07); },
     "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40ma", kColumns, kRows, ansiCapabilities(),
     PlainText{0x07, false}},
    // Blinking or bright, it is another attribute: in colours; and off again by a reset.
    {"BlinkAroundPlainText", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.write(0, 1, "b", 0x87);
         s.write(0, 2, "c", 0x07);
         s.write(0, 3, "d", 0x0F);
     },
     "\x1b[1;1H\x1b[0ma\x1b[5m\x1b[37m\x1b[40mb\x1b[0mc\x1b[1m\x1b[37m\x1b[40md"},
    // Eight colours: intensity is bold, and only a reset takes bold off again.
    {"IntensityAsBold", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x0C);
         s.write(0, 1, "b", 0x0C);
         s.write(0, 2, "c", 0x04);
     },
     "\x1b[1;1H\x1b[0m\x1b[1m\x1b[31m\x1b[40mab\x1b[0m\x1b[31m\x1b[40mc"},
    {"Blink", nothing, [](auto& s) { s.write(0, 0, "a", 0x96); },
     "\x1b[1;1H\x1b[0m\x1b[5m\x1b[33m\x1b[44ma"},
    {"SixteenColoursBrightForeground", nothing, [](auto& s) { s.write(0, 0, "a", 0x1C); },
     "\x1b[1;1H\x1b[0m\x1b[91m\x1b[44ma", kColumns, kRows, sixteenColors()},
    // Rows of blanks to the row's end are erased, where the erase shows their background.
    {"ClearedInTheTerminalsColoursIsErased", nothing, [](auto& s) { s.fill(' ', 0x07); },
     "\x1b[1;1H\x1b[0m\x1b[K\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K"},
    {"ClearedInColoursWithoutBackColourErase", nothing, [](auto& s) { s.fill(' ', 0x17); },
     "\x1b[1;1H\x1b[0m\x1b[37m\x1b[44m    \x1b[2;1H    \x1b[3;1H    "},
    {"ClearedInColoursWithBackColourErase", nothing, [](auto& s) { s.fill(' ', 0x17); },
     "\x1b[1;1H\x1b[0m\x1b[37m\x1b[44m\x1b[K\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K", kColumns, kRows,
     withBackColorErase()},
    {"BlanksAfterTextErased", nothing, [](auto& s) { s.write(1, 0, "a   ", 0x07); },
     "\x1b[2;1H\x1b[0ma   "},
    {"LongerBlanksAfterTextErased", nothing, [](auto& s) { s.write(1, 0, "a       ", 0x07); },
     "\x1b[2;1H\x1b[0ma\x1b[K", 8, kRows},
    {"BlanksBeforeAnUnwrittenCellNotErased", nothing,
     [](auto& s) { s.write(0, 0, "       ", 0x07); }, "\x1b[1;1H\x1b[0m       ", 8, kRows},
    {"ClippedToTheWindow", nothing,
     [](auto& s) {
         s.write(0, 0, "abcd", 0x07);
         s.write(2, 0, "efgh", 0x07);
     },
     "\x1b[1;1H\x1b[0mab", 2, 2},
    {"NormalCursorPlaced", nothing, [](auto& s) { s.cursor(2, 1, 14); }, "\x1b[3;2H\x1b[?25h"},
    {"FullCellCursorIsABlock", nothing, [](auto& s) { s.cursor(0, 0, 0); },
     "\x1b[1;1H\x1b[?25h\x1b[2 q"},
    // The block's shape is ended before the cursor is shown normal or hidden again.
    {"BlockBackToNormal", [](auto& s) { s.cursor(0, 0, 0); }, [](auto& s) { s.cursor(0, 0, 14); },
     "\x1b[0 q\x1b[?25h"},
    {"BlockThenHidden", [](auto& s) { s.cursor(0, 0, 0); }, [](auto& s) { s.hideCursor(); },
     "\x1b[0 q\x1b[?25l"},
    // The last glyph leaves the terminal's cursor where the logical one stands: no move.
    {"CursorAfterTheGlyph", [](auto& s) { s.cursor(0, 0, 14); },
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.screen.setCurPos(0, 1, 0);
     },
     "\x1b[0ma"},
    {"CursorOutsideTheWindowStaysAtItsEdge", nothing, [](auto& s) { s.cursor(2, 3, 14); },
     "\x1b[2;2H\x1b[?25h", 2, 2},
    // ♥ and box drawing are of ambiguous width: a terminal may draw them two columns wide, so
    // the cell after one is addressed rather than taken to be where the cursor stands.
    {"CellAfterAnAmbiguousGlyphIsAddressed", nothing,
     [](auto& s) {
         s.write(0, 0,
                 "\x03"
                 "a",
                 0x07);
     },
     "\x1b[1;1H\x1b[0m" + kHeart + "\x1b[2Ga"},
    {"RunOfBoxDrawing", nothing, [](auto& s) { s.write(1, 0, "\xc4\xc4", 0x07); },
     "\x1b[2;1H\x1b[0m\u2500\x1b[2G\u2500"},
    {"CursorAfterAnAmbiguousGlyphIsPlaced", [](auto& s) { s.cursor(0, 0, 14); },
     [](auto& s) {
         s.write(0, 0, "\x03", 0x07);
         s.screen.setCurPos(0, 1, 0);
     },
     "\x1b[0m" + kHeart + "\x1b[2G"},
    {"CursorAddressThroughTerminfo", nothing,
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.write(2, 3, "b", 0x07);
     },
     "\x1b[1;1f\x1b[0ma\x1b[3;4fb", kColumns, kRows, otherCursorAddress()},
    {"ColumnAddressThroughTerminfo", nothing,
     [](auto& s) {
         s.write(1, 0,
                 "\x03"
                 "b",
                 0x07);
     },
     "\x1b[2;1f\x1b[0m" + kHeart + "\x1b[2`b", kColumns, kRows, otherCursorAddress()},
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
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0mov+\x1b[?25l");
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
    EXPECT_EQ(out, "\x1b[2;1H\x1b[0mab\x1b[?25l");
}

// The terminal's own cursor shape is never overwritten: a shape goes out only around a block
// the program asked for, and a forgotten terminal (resized, resumed) still gets the block ended.
TEST(Renderer, CursorShapeOnlyAroundARequestedBlock) {
    ScreenUnderTest s(kColumns, kRows);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    s.cursor(0, 0, 14);
    renderer.renderFrame(s.copy(), kColumns, kRows, out);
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
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0 q\x1b[?25h");
}

// The ending's bytes: synchronized output ended, colours reset, the user's own shape back where
// the program's block is shown (xterm's entry: its default shape request, not its steady-block
// Se), the cursor shown. The prepared bytes for a fatal signal are the same.
TEST(Renderer, RestoreGivesTheUsersCursorShapeBack) {
    Capabilities xterm;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadCapabilities("xterm-256color", &xterm, &error)) << error;
    const std::string plainRestore = kEnd + "\x1b(B\x1b[m\x1b[?12l\x1b[?25h";
    const std::string blockRestore = kEnd + "\x1b(B\x1b[m\x1b[0 q\x1b[?12l\x1b[?25h";
    for (const bool block : {false, true}) {
        ScreenUnderTest s(kColumns, kRows);
        Renderer renderer(xterm, true);
        s.cursor(0, 0, block ? 0 : 14);
        std::string out;
        renderer.renderFrame(s.copy(), kColumns, kRows, out);
        out.clear();
        renderer.appendRestore(out);
        EXPECT_EQ(out, block ? blockRestore : plainRestore) << "block " << block;
        EXPECT_EQ(renderer.restoreBytes(block), out);
        // Once given back, the shape is not ended again.
        out.clear();
        renderer.appendRestore(out);
        EXPECT_EQ(out, plainRestore);
    }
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
    EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[1;4H\x1b[0mz\x1b[?25l");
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
    EXPECT_EQ(out, "\x1b[4;2Hb");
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
    EXPECT_EQ(out, "\x1b[2;1H\x1b[0ma\x1b[?25l");
}

}  // namespace

namespace {

// The erase reaches the window's edge, past a narrower screen: there the blanks are sent.
TEST(Renderer, BlanksNotErasedWhereTheWindowIsWider) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.fill(' ', 0x07);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    renderer.renderFrame(s.copy(), kColumns + 1, kRows, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0m    \x1b[2;1H    \x1b[3;1H    \x1b[?25l");
}

// A frame of many cells is wrapped in synchronized output, so a terminal that knows it shows it
// whole; a short one is a single write, and goes without.
TEST(Renderer, OnlyLongFramesInsideSynchronizedOutput) {
    constexpr int kWide = 80, kTall = 25;
    ScreenUnderTest s(kWide, kTall);
    s.hideCursor();
    Renderer renderer(ansiCapabilities(), true);
    for (int r = 0; r < kTall; ++r) s.write(r, 0, std::string(kWide, '\x01'), 0x1E);
    std::string out;
    renderer.renderFrame(s.copy(), kWide, kTall, out);
    ASSERT_GT(out.size(), Renderer::kShortFrameBytes);
    EXPECT_EQ(out.substr(0, kBegin.size()), kBegin);
    EXPECT_EQ(out.substr(out.size() - kEnd.size()), kEnd);
    EXPECT_EQ(out.find(kBegin, 1), std::string::npos);

    s.write(3, 5, "a", 0x1E);
    out.clear();
    renderer.renderFrame(s.copy(), kWide, kTall, out);
    EXPECT_EQ(out, "\x1b[4;6Ha");
}

struct ScrollCase {
    const char* name;
    std::function<void(ScreenUnderTest&)> before;  // written and sent before the scroll
    int lines;
    std::function<void(ScreenUnderTest&)> after;  // written after the scroll
    std::string expected;
    int windowRows = kRows;
    Capabilities caps = ansiCapabilities();
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class RendererScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(RendererScroll, LetsTheTerminalScrollWhereThatIsShorter) {
    const ScrollCase& c = GetParam();
    ScreenUnderTest s(kColumns, kRows);
    Renderer renderer(c.caps, true);
    s.hideCursor();
    c.before(s);
    std::string out;
    renderer.renderFrame(s.copy(), kColumns, c.windowRows, out);
    s.scrollUp(c.lines, 0x07);
    c.after(s);
    out.clear();
    renderer.renderFrame(s.copy(), kColumns, c.windowRows, out);
    EXPECT_EQ(out, c.expected);
}

void threeRows(ScreenUnderTest& s) {
    s.write(0, 0, "abcd", 0x07);
    s.write(1, 0, "efgh", 0x07);
    s.write(2, 0, "ijkl", 0x07);
}

const ScrollCase kScrollCases[] = {
    // The rows that moved are where the terminal's scroll puts them; the new row is erased.
    {"OneLine", threeRows, 1, nothing, "\x1b[3;1H\n\x1b[K"},
    {"OneLineThenText", threeRows, 1, [](auto& s) { s.write(2, 0, "mn", 0x07); },
     "\x1b[3;1H\nmn  "},
    // Two of three rows new: the scroll and its address cost more than the row kept saves.
    {"TwoLinesOfThreeResent", threeRows, 2, nothing, "\x1b[1;1Hijkl\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K"},
    // Rows that look the same after the scroll as before: resending nothing beats scrolling.
    {"SameRowsStay",
     [](auto& s) {
         for (int r = 0; r < kRows; ++r) s.write(r, 0, "    ", 0x07);
     },
     1, nothing, ""},
    // Cells the program never wrote move up with the terminal, whatever it costs: the shell's
    // text above the program's stays above it.
    {"UnwrittenCellsMoveWithTheScreen", [](auto& s) { s.write(2, 0, "ab", 0x07); }, 1, nothing,
     "\x1b[3;1H\n\x1b[K"},
    // The window is taller than the screen: its scroll would pull rows below into the screen.
    {"NotWhereTheWindowIsTaller", threeRows, 1, nothing,
     "\x1b[1;1Hefgh\x1b[2;1Hijkl\x1b[3;1H\x1b[K", kRows + 1},
    // Without the terminal's scroll, a cell never written that moved up over the program's
    // text is blanked there: the text would stay on the terminal.
    {"UnwrittenCellOverTheProgramsTextIsBlanked", [](auto& s) { s.write(1, 0, "ab", 0x07); }, 1,
     nothing, "\x1b[1;1Hab\x1b[2;1H  \x1b[3;1H\x1b[K", kRows + 1},
    {"NotWithoutAScrollCapability", threeRows, 1, nothing,
     "\x1b[1;1Hefgh\x1b[2;1Hijkl\x1b[3;1H\x1b[K", kRows,
     [] {
         Capabilities caps = ansiCapabilities();
         caps.scrollForward.clear();
         return caps;
     }()},
};

INSTANTIATE_TEST_SUITE_P(Cases, RendererScroll, ::testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
