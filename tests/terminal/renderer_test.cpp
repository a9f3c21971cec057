#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "screen_under_test.h"

using platform::terminal::ansiCapabilities;
using platform::terminal::Capabilities;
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
    renderer.renderFrame(s.screen, s.written.data(), c.windowColumns, c.windowRows, out);
    out.clear();
    c.change(s);
    renderer.renderFrame(s.screen, s.written.data(), c.windowColumns, c.windowRows, out);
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
    // Unchanged cells between two changes cost a move, not a resend.
    {"GapInARow", [](auto& s) { s.write(0, 0, "abcd", 0x07); },
     [](auto& s) { s.write(0, 0, "xbcy", 0x07); }, kBegin + "\x1b[1;1Hx\x1b[1;4Hy" + kEnd},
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
     kBegin + "\x1b[3;2H\x1b[?25h\x1b[0 q" + kEnd},
    {"FullCellCursorIsABlock", nothing, [](auto& s) { s.cursor(0, 0, 0); },
     kBegin + "\x1b[1;1H\x1b[?25h\x1b[2 q" + kEnd},
    // The last glyph leaves the terminal's cursor where the logical one stands: no move.
    {"CursorAfterTheGlyph", [](auto& s) { s.cursor(0, 0, 14); },
     [](auto& s) {
         s.write(0, 0, "a", 0x07);
         s.screen.setCurPos(0, 1, 0);
     },
     kBegin + "\x1b[0m\x1b[37m\x1b[40ma" + kEnd},
    {"CursorOutsideTheWindowStaysAtItsEdge", nothing, [](auto& s) { s.cursor(2, 3, 14); },
     kBegin + "\x1b[2;2H\x1b[?25h\x1b[0 q" + kEnd, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, RendererFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, AsciiFallbackWithoutUtf8) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.write(0, 0, "\x01\x03\xc9", 0x07);
    Renderer renderer(ansiCapabilities(), false);
    std::string out;
    renderer.renderFrame(s.screen, s.written.data(), kColumns, kRows, out);
    EXPECT_EQ(out, kBegin + "\x1b[1;1H\x1b[0m\x1b[37m\x1b[40mov+\x1b[?25l" + kEnd);
}

TEST(Renderer, ForgettingTheTerminalResendsEveryWrittenCell) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.write(1, 0, "ab", 0x07);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    renderer.renderFrame(s.screen, s.written.data(), kColumns, kRows, out);
    out.clear();
    renderer.forgetTerminal();
    renderer.renderFrame(s.screen, s.written.data(), kColumns, kRows, out);
    EXPECT_EQ(out, kBegin + "\x1b[2;1H\x1b[0m\x1b[37m\x1b[40mab\x1b[?25l" + kEnd);
}

TEST(Renderer, ClearBeforeFrameResetsThenRepaints) {
    ScreenUnderTest s(kColumns, kRows);
    s.hideCursor();
    s.write(0, 3, "z", 0x07);
    Renderer renderer(ansiCapabilities(), true);
    std::string out;
    renderer.renderFrame(s.screen, s.written.data(), kColumns, kRows, out);
    out.clear();
    renderer.clearBeforeNextFrame();
    renderer.renderFrame(s.screen, s.written.data(), kColumns, kRows, out);
    EXPECT_EQ(out,
              kBegin + "\x1b[0m\x1b[H\x1b[2J\x1b[1;4H\x1b[0m\x1b[37m\x1b[40mz\x1b[?25l" + kEnd);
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
    renderer.renderFrame(s.screen, s.written.data(), 2, 2, out);
    EXPECT_EQ(out, kBegin + "\x1b[2;1H\x1b[0m\x1b[37m\x1b[40ma\x1b[?25l" + kEnd);
}

}  // namespace
