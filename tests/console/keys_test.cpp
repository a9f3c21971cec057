/*
 * Checks keyboard reading against keys queued on a memory screen. A test pushes characters, or a 0
 * paired with a scan code, then compares what the reading calls return with the recorded device
 * calls and with the cells and cursor the echo left. The scan code of an extended key and a
 * character given to ungetch share one held place, which is served before the queue, so the order
 * of the calls decides the results.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;

constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanLeft = 75;

class Keys : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
    // Queues one key per character, so '\r' is Enter. An extended key needs pushKey with 0 and its
    // scan code instead.
    void type(const std::string& keys) {
        for (char c : keys) screen.pushKey(static_cast<uint8_t>(c));
    }
};

TEST_F(Keys, ExtendedKeyGivesZeroThenItsScanCode) {
    screen.pushKey(0, kScanUp);
    screen.pushKey('a', 0x1E);
    EXPECT_EQ(getch(), 0);
    // Drops the read that fetched the key, so the empty list below covers only kbhit and the getch
    // that hands out the scan code.
    device.clearCalls();
    EXPECT_EQ(kbhit(), 64) << "the scan code is waiting";
    EXPECT_EQ(getch(), kScanUp);
    EXPECT_EQ(device.calls, Calls{}) << "the held scan code is neither peeked nor read";
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(device.calls, Calls{"KbdCharIn(0, 0)"});
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(getch(), EOF) << "a memory screen with no key queued";
}

TEST_F(Keys, UngetchHoldsOneCharacter) {
    EXPECT_EQ(ungetch('x'), 'x');
    EXPECT_EQ(ungetch('y'), EOF) << "one is already held";
    device.clearCalls();
    EXPECT_EQ(kbhit(), 64);
    EXPECT_EQ(device.calls, Calls{}) << "the held character answers before any peek";
    type("k");
    EXPECT_EQ(getch(), 'x');
    EXPECT_EQ(getch(), 'k');
    EXPECT_EQ(kbhit(), 0);
    // EOF is refused without filling the held place, as the kbhit after it shows.
    EXPECT_EQ(ungetch(EOF), EOF);
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(Keys, UngetchWhileAScanCodeIsHeldFails) {
    screen.pushKey(0, kScanLeft);
    EXPECT_EQ(getch(), 0);
    // The second half of the Left key still fills the held place. Taking 'z' now would lose it, so
    // ungetch works only after the next getch.
    EXPECT_EQ(ungetch('z'), EOF);
    EXPECT_EQ(getch(), kScanLeft);
    EXPECT_EQ(ungetch('z'), 'z');
    EXPECT_EQ(getch(), 'z');
}

TEST_F(Keys, GetchDoesNotEchoGetcheEchoesOnlyCharacters) {
    textattr(0x1E);
    screen.setCurPos(3, 5, 0);
    type("a");
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(screen.charAt(3, 5), ' ');
    type("b");
    screen.pushKey(0, kScanUp);
    EXPECT_EQ(getche(), 'b');
    EXPECT_EQ(getche(), 0);
    EXPECT_EQ(getche(), kScanUp);
    // The scan code 72 is also the letter 'H', so an echo of it would show here as "bH".
    EXPECT_EQ(screen.rowText(3).substr(5, 3), "b  ");
    EXPECT_EQ(screen.attrAt(3, 5), 0x1E);
    EXPECT_EQ(screen.cursorColumn(), 6);
}

struct LineCase {
    const char* name;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
    // Counts the terminating NUL, so 4 admits three characters. It travels in one byte, and 200
    // must not be read as a negative number.
    int capacity;
    std::string keys;  // '\x01' stands for the Left arrow, typed as 0 and its scan code
    std::string text;
    std::string echo;  // row 0 from column 0
};

class Cgets : public Keys, public testing::WithParamInterface<LineCase> {};

TEST_P(Cgets, ReadsALineWithEchoAndEditing) {
    const LineCase& c = GetParam();
    for (char k : c.keys) {
        if (k == '\x01') {
            screen.pushKey(0, kScanLeft);
        } else {
            screen.pushKey(static_cast<uint8_t>(k));
        }
    }
    // Room for the two leading bytes and the largest capacity a byte can hold, 255.
    char buffer[260];
    // With '#' everywhere, a missing terminator shows up as extra text.
    std::memset(buffer, '#', sizeof buffer);
    buffer[0] = static_cast<char>(c.capacity);
    const char* text = cgets(buffer);
    EXPECT_EQ(text, buffer + 2);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(static_cast<unsigned char>(buffer[1]), c.text.size());
    EXPECT_EQ(screen.rowText(0).substr(0, c.echo.size()), c.echo);
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cursorColumn(), c.text.size()) << "Enter is not echoed";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Cgets,
    testing::Values(
        LineCase{"EnterEndsTheLine", 10, "abc\rdef", "abc", "abc   "},
        LineCase{"AtMostCapacityLessOne", 4, "abcdef\r", "abc", "abc   "},
        LineCase{"CapacityOneTakesNothing", 1, "ab\r", "", "  "},
        LineCase{"CapacityZeroTakesNothing", 0, "ab\r", "", "  "},
        LineCase{"CapacityAbove127", 200, "xyz\r", "xyz", "xyz "},
        LineCase{"BackspaceTakesBackAndBlanks", 10, "ab\bc\r", "ac", "ac  "},
        LineCase{"DeleteIsBackspace", 10, "ab\x7f\r", "a", "a  "},
        LineCase{"BackspaceOnEmptyLine", 10, "\b\bx\r", "x", "x "},
        LineCase{"BackspaceAfterAFullLineFreesRoom", 3, "abc\bd\r", "ad", "ad  "},
        LineCase{"ExtendedKeysAndControlsIgnored", 10, "a\x01\tb\r", "ab", "ab "},
        LineCase{"LineFeedEndsTheLineToo", 10, "ab\ncd", "ab", "ab  "},
        LineCase{"KeysRunOutBeforeEnter", 10, "ab", "ab", "ab "}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Keys, BackspaceGoesBackOverAWrappedEcho) {
    // The window is five columns wide, so 'e' fills row 0 and 'f' lands on row 1. The first
    // backspace blanks 'f', the second has to cross back to row 0 and blank 'e' at column 4.
    window(1, 1, 5, 3);
    type("abcdef\b\b\r");
    char buffer[12] = {10};
    EXPECT_EQ(std::string(cgets(buffer)), "abcd");
    EXPECT_EQ(screen.rowText(0).substr(0, 6), "abcd  ");
    EXPECT_EQ(screen.rowText(1).substr(0, 6), "      ");
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cursorColumn(), 4);
}

TEST_F(Keys, CscanfScansATypedLine) {
    type("42 apples\r7");
    int count = 0;
    char what[16] = {};
    EXPECT_EQ(cscanf("%d %15s", &count, what), 2);
    EXPECT_EQ(count, 42);
    EXPECT_STREQ(what, "apples");
    EXPECT_EQ(screen.rowText(0).substr(0, 10), "42 apples ");
    EXPECT_EQ(getch(), '7') << "the line ended at Enter";
    EXPECT_EQ(cscanf("%d", &count), EOF) << "no keys: an empty line";
}

}  // namespace
