/*
 * Exercises a text screen held wholly in memory: its mode, cursor, cell writes and reads, scrolls
 * and key queue. Calls return a service code and hand results back through pointers, so tests
 * check the code first and then the cells, cursor or key record. Cells are two bytes, character
 * then attribute, stored row by row. Most tests call their own local screen directly; the one that
 * goes through the Vio and Kbd services installs its screen as the global device and has to
 * uninstall it before the screen is destroyed.
 */
#include "platform/memory_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "recording_device.h"

using platform::MemoryScreen;
using test_support::modeRecord;

namespace {

const uint8_t kAttr = 0x1E;
// A fill cell in memory order, character then attribute. The dot stands out from blanks and
// letters in a picture.
const uint8_t kFill[2] = {'.', 0x20};

// Rows of a small screen's characters, for comparing whole pictures.
std::vector<std::string> picture(const MemoryScreen& screen) {
    std::vector<std::string> rows;
    for (int r = 0; r < screen.rows(); ++r) rows.push_back(screen.rowText(r));
    return rows;
}

// Letters run on from row to row and start again after z. A 5 by 4 screen holds a to t, each once,
// so a picture shows where every cell came from.
MemoryScreen lettered(int columns, int rows) {
    MemoryScreen screen(columns, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            screen.putCell(r, c, static_cast<uint8_t>('a' + (r * columns + c) % 26), 7);
    return screen;
}

TEST(MemoryScreen, StartsBlankInColourTextMode) {
    MemoryScreen screen(80, 25);
    VIOMODEINFO mode{};
    // The caller sets length before the call: it tells getMode how much of the record it may fill.
    mode.length = VIOMODEINFO_QUERY_LENGTH;
    ASSERT_EQ(screen.getMode(&mode, 0), SERVICE_OK);
    EXPECT_EQ(mode.fbType, MODE_TYPE_COLOR);
    EXPECT_EQ(mode.colorBits, 4);
    EXPECT_EQ(mode.col, 80);
    EXPECT_EQ(mode.row, 25);
    EXPECT_EQ(mode.vres, 400);
    EXPECT_EQ(screen.charAt(24, 79), ' ');
    EXPECT_EQ(screen.attrAt(24, 79), 7);
}

TEST(MemoryScreen, GetModeFillsNoMoreThanTheLengthAsks) {
    MemoryScreen screen(80, 25);
    VIOMODEINFO mode;
    // The pattern makes untouched fields visible: row still reads 0xAAAA if getMode stops after
    // the six bytes asked for.
    std::memset(&mode, 0xAA, sizeof mode);
    mode.length = 6;  // room for length, type, colours and columns only
    ASSERT_EQ(screen.getMode(&mode, 0), SERVICE_OK);
    EXPECT_EQ(mode.col, 80);
    EXPECT_EQ(mode.row, 0xAAAA);
    // One byte cannot hold even the length field itself, so this is refused rather than filled in
    // part.
    mode.length = 1;
    EXPECT_EQ(screen.getMode(&mode, 0), SERVICE_BAD_LENGTH);
}

TEST(MemoryScreen, RefusesNonZeroHandles) {
    MemoryScreen screen(10, 5);
    uint16_t row, col;
    VIOMODEINFO mode = modeRecord(VIOMODEINFO_QUERY_LENGTH, 0, 0, 0, 0);
    KBDKEYINFO key;
    const char text[] = "x";
    EXPECT_EQ(screen.getMode(&mode, 1), SERVICE_BAD_HANDLE);
    EXPECT_EQ(screen.getCurPos(&row, &col, 2), SERVICE_BAD_HANDLE);
    EXPECT_EQ(screen.setCurPos(1, 1, 3), SERVICE_BAD_HANDLE);
    EXPECT_EQ(screen.writeCharStrAttr(text, 1, 0, 0, &kAttr, 0xFFFF), SERVICE_BAD_HANDLE);
    EXPECT_EQ(screen.peekKey(&key, 1), SERVICE_BAD_HANDLE);
    // The refused write and cursor move above must have left no trace.
    EXPECT_EQ(screen.charAt(0, 0), ' ');
    EXPECT_EQ(screen.cursorRow(), 0);
}

TEST(MemoryScreen, PositionsOutsideTheScreenAreRefusedAndChangeNothing) {
    MemoryScreen screen(10, 5);
    const char text[] = "x";
    uint8_t cell[2];
    uint16_t length = 2;
    struct Case {
        uint16_t row, col, code;
    };
    // The last case is wrong in both row and column and expects the row's code, which fixes the
    // order of the checks.
    for (const Case& c : {Case{5, 0, SERVICE_BAD_ROW}, Case{0, 10, SERVICE_BAD_COLUMN},
                          Case{0xFFFF, 0xFFFF, SERVICE_BAD_ROW}}) {
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.col);
        EXPECT_EQ(screen.setCurPos(c.row, c.col, 0), c.code);
        EXPECT_EQ(screen.writeCharStrAttr(text, 1, c.row, c.col, &kAttr, 0), c.code);
        EXPECT_EQ(screen.writeNCell(kFill, 3, c.row, c.col, 0), c.code);
        EXPECT_EQ(screen.readCellStr(cell, &length, c.row, c.col, 0), c.code);
        EXPECT_EQ(screen.scrollUp(c.row, c.col, 4, 9, 1, kFill, 0), c.code);
    }
    // Five rows of ten blanks: none of the refused writes, fills or scrolls touched a cell.
    EXPECT_EQ(picture(screen), std::vector<std::string>(5, "          "));
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cursorColumn(), 0);
}

// The services call a plain memory screen directly rather than through its virtuals; what they
// do must not change by it. Each case runs through the services on an installed screen and
// through the Device interface on another, and the codes, cells and cursors must agree.
TEST(MemoryScreen, ServicesCallingAPlainScreenDirectlyChangeNothing) {
    const char text[] = "xy";
    struct Case {
        const char* name;
        uint16_t row, col, handle, count;
        const char* chars;
        const uint8_t* attr;
    };
    // The cases sit on the edges where a shortcut could differ: the last cell, a run of two that
    // starts there and has room for one, the first row and column outside, a bad handle and null
    // pointers.
    const Case cases[] = {
        {"one cell", 2, 3, 0, 1, text, &kAttr},
        {"last cell", 4, 9, 0, 1, text, &kAttr},
        {"two cells", 4, 9, 0, 2, text, &kAttr},
        {"row below", 5, 0, 0, 1, text, &kAttr},
        {"column beyond", 0, 10, 0, 1, text, &kAttr},
        {"handle", 1, 1, 1, 1, text, &kAttr},
        {"no attribute", 1, 1, 0, 1, text, nullptr},
        {"no characters", 1, 1, 0, 1, nullptr, &kAttr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreen installed(10, 5), reference(10, 5);
        // Calls on this screen go through the Device interface, the path that the services' direct
        // calls have to match.
        platform::Device& virtuals = reference;
        platform::installDevice(&installed);
        EXPECT_EQ(VioWrtCharStrAtt(c.chars, c.count, c.row, c.col, c.attr, c.handle),
                  virtuals.writeCharStrAttr(c.chars, c.count, c.row, c.col, c.attr, c.handle));
        EXPECT_EQ(VioSetCurPos(c.row, c.col, c.handle), virtuals.setCurPos(c.row, c.col, c.handle));
        // Both sides start with the same pattern, so a refused call that leaves its outputs alone
        // compares equal, and one that writes on one side only shows up.
        uint16_t rows[2] = {0xAAAA, 0xAAAA}, cols[2] = {0xAAAA, 0xAAAA};
        EXPECT_EQ(VioGetCurPos(&rows[0], &cols[0], c.handle),
                  virtuals.getCurPos(&rows[1], &cols[1], c.handle));
        EXPECT_EQ(rows[0], rows[1]);
        EXPECT_EQ(cols[0], cols[1]);
        KBDKEYINFO keys[2];
        EXPECT_EQ(KbdPeek(&keys[0], c.handle), virtuals.peekKey(&keys[1], c.handle));
        // The installed screen is local to this pass of the loop, so the global pointer to it is
        // cleared before it is destroyed.
        platform::installDevice(nullptr);
        EXPECT_EQ(std::memcmp(installed.cells(), reference.cells(), 10 * 5 * 2), 0);
        EXPECT_EQ(installed.cursorRow(), reference.cursorRow());
        EXPECT_EQ(installed.cursorColumn(), reference.cursorColumn());
    }
}

TEST(MemoryScreen, WritesRunOnIntoFollowingRowsAndStopAtTheLastCell) {
    MemoryScreen screen(4, 3);
    // Two cells are left in row 0 from column 2, so "ab" goes there and "cdef" fills row 1.
    ASSERT_EQ(screen.writeCharStrAttr("abcdef", 6, 0, 2, &kAttr, 0), SERVICE_OK);
    // Only three cells remain from row 2, column 1. A count far beyond them is cut short and still
    // counts as success.
    ASSERT_EQ(screen.writeNCell(kFill, 60000, 2, 1, 0), SERVICE_OK);
    EXPECT_EQ(picture(screen), (std::vector<std::string>{"  ab", "cdef", " ..."}));
    EXPECT_EQ(screen.attrAt(1, 0), kAttr);
    EXPECT_EQ(screen.attrAt(2, 3), kFill[1]);
    // From row 2, column 2 there is room for "wx"; "yz" is dropped and does not wrap to the top.
    ASSERT_EQ(screen.writeCharStrAttr("wxyz", 4, 2, 2, &kAttr, 0), SERVICE_OK);
    EXPECT_EQ(screen.rowText(2), " .wx");
    // The buffer has room for the largest screen: nothing past this screen's last cell changed.
    const uint8_t* beyond = screen.cells() + 4 * 3 * 2;
    EXPECT_EQ(std::count(beyond, beyond + 64, 0), 64);
}

TEST(MemoryScreen, WritesOnTheLargestScreenStopAtItsLastCell) {
    // Here the last cell is the last byte of the buffer, so an overrun is outside it.
    MemoryScreen screen(255, 255);
    const std::string text(600, 'z');
    // The last row takes 255 of the 600 characters and the other 345 are dropped.
    ASSERT_EQ(screen.writeCharStrAttr(text.data(), 600, 254, 0, &kAttr, 0), SERVICE_OK);
    // Columns 250 to 254 are left, so the largest count a uint16_t holds writes five dots.
    ASSERT_EQ(screen.writeNCell(kFill, 0xFFFF, 254, 250, 0), SERVICE_OK);
    EXPECT_EQ(screen.rowText(254).substr(0, 250), std::string(250, 'z'));
    EXPECT_EQ(screen.rowText(254).substr(250), ".....");
}

TEST(MemoryScreen, ReadCellStrStopsAtTheLastCell) {
    MemoryScreen screen(4, 2);
    screen.putCell(1, 3, 'z', 0x9E);
    uint8_t cells[16];
    // The length goes both ways: the room in bytes on entry, the bytes stored on return. From row
    // 1, column 2 two cells remain, so 16 comes back as 4.
    uint16_t length = sizeof cells;
    ASSERT_EQ(screen.readCellStr(cells, &length, 1, 2, 0), SERVICE_OK);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(cells[2], 'z');
    EXPECT_EQ(cells[3], 0x9E);
}

struct ScrollCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a
    // dump of the struct's bytes.
    friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }
    bool up;
    // Corners are inclusive and count from 0, so 0, 0, 3, 4 is the whole of a 5 by 4 screen.
    uint16_t top, left, bottom, right, lines;
    std::vector<std::string> expected;
};

class MemoryScreenScroll : public testing::TestWithParam<ScrollCase> {};

TEST_P(MemoryScreenScroll, MovesClipsAndFills) {
    const ScrollCase& c = GetParam();
    MemoryScreen screen = lettered(5, 4);
    // Both scrolls share one signature, so a single test body serves either direction through a
    // member pointer.
    auto scroll = c.up ? &MemoryScreen::scrollUp : &MemoryScreen::scrollDown;
    ASSERT_EQ((screen.*scroll)(c.top, c.left, c.bottom, c.right, c.lines, kFill, 0), SERVICE_OK);
    EXPECT_EQ(picture(screen), c.expected);
}

// In UpInsideRectangle, rows 1 to 2 and columns 1 to 3 move: "lmn" rises into "fghij" to give
// "flmnj", and the row it left becomes "k...o". In ClippedToTheScreen, 0xFFFF is cut to row 3 and
// column 4, so "st" moves up from the last row. A count equal to the height or larger leaves only
// fill.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, MemoryScreenScroll,
    testing::Values(
        ScrollCase{"UpOneWholeScreen", true, 0, 0, 3, 4, 1, {"fghij", "klmno", "pqrst", "....."}},
        ScrollCase{
            "DownOneWholeScreen", false, 0, 0, 3, 4, 1, {".....", "abcde", "fghij", "klmno"}},
        ScrollCase{"UpInsideRectangle", true, 1, 1, 2, 3, 1, {"abcde", "flmnj", "k...o", "pqrst"}},
        ScrollCase{
            "DownTwoInsideRectangle", false, 0, 2, 3, 3, 2, {"ab..e", "fg..j", "klcdo", "pqhit"}},
        ScrollCase{"ClippedToTheScreen",
                   true,
                   2,
                   3,
                   0xFFFF,
                   0xFFFF,
                   1,
                   {"abcde", "fghij", "klmst", "pqr.."}},
        ScrollCase{
            "CountNotBelowHeightBlanks", true, 1, 0, 2, 4, 2, {"abcde", ".....", ".....", "pqrst"}},
        ScrollCase{
            "HugeCountBlanks", false, 0, 0, 3, 4, 0xFFFF, {".....", ".....", ".....", "....."}},
        ScrollCase{
            "ZeroLinesMovesNothing", true, 0, 0, 3, 4, 0, {"abcde", "fghij", "klmno", "pqrst"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryScreen, InvertedScrollRectangleIsRefused) {
    MemoryScreen screen = lettered(5, 4);
    // Each corner lies on the screen; what is refused is the order, bottom above top here and
    // right before left in the next call. Only corners beyond the screen are clipped.
    EXPECT_EQ(screen.scrollUp(2, 0, 1, 4, 1, kFill, 0), SERVICE_BAD_ARGUMENT);
    EXPECT_EQ(screen.scrollDown(0, 3, 3, 2, 1, kFill, 0), SERVICE_BAD_ARGUMENT);
    EXPECT_EQ(screen.rowText(0), "abcde");
}

TEST(MemoryScreen, SetModeAcceptsTextModesUpTo255AndBlanksTheScreen) {
    MemoryScreen screen = lettered(5, 4);
    // The cursor is moved away first, so finding it at 0, 0 later shows that setMode homed it.
    screen.setCurPos(3, 3, 0);
    VIOMODEINFO mode = modeRecord(VIOMODEINFO_SET_LENGTH, MODE_TYPE_COLOR, 4, 255, 255);
    ASSERT_EQ(screen.setMode(&mode, 0), SERVICE_OK);
    EXPECT_EQ(screen.columns(), 255);
    EXPECT_EQ(screen.rows(), 255);
    EXPECT_EQ(screen.charAt(0, 0), ' ');
    EXPECT_EQ(screen.attrAt(254, 254), 7);
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cursorColumn(), 0);

    // The smallest screen, one cell, also checks that a type without the colour flag is accepted
    // and kept.
    mode = modeRecord(VIOMODEINFO_SET_LENGTH, 0, 0, 1, 1);
    ASSERT_EQ(screen.setMode(&mode, 0), SERVICE_OK);
    EXPECT_EQ(screen.mode().fbType, 0);
    EXPECT_EQ(screen.columns(), 1);
}

TEST(MemoryScreen, SetModeRefusesGraphicsAndBadSizes) {
    MemoryScreen screen(80, 25);
    struct Case {
        VIOMODEINFO mode;
        uint16_t code;
    };
    // Each case spoils one thing in an otherwise acceptable mode: the graphics flag, no columns,
    // 256 rows where 255 is the limit, and a length of 6, which ends before the rows field.
    for (const Case& c : {
             Case{modeRecord(VIOMODEINFO_SET_LENGTH, MODE_TYPE_COLOR | MODE_TYPE_GRAPHICS, 4, 80,
                             25),
                  SERVICE_BAD_MODE},
             Case{modeRecord(VIOMODEINFO_SET_LENGTH, MODE_TYPE_COLOR, 4, 0, 25), SERVICE_BAD_MODE},
             Case{modeRecord(VIOMODEINFO_SET_LENGTH, MODE_TYPE_COLOR, 4, 80, 256),
                  SERVICE_BAD_MODE},
             Case{modeRecord(6, MODE_TYPE_COLOR, 4, 80, 25), SERVICE_BAD_LENGTH},
         }) {
        EXPECT_EQ(screen.setMode(&c.mode, 0), c.code);
    }
    // A refused mode leaves the old size in force.
    EXPECT_EQ(screen.columns(), 80);
    EXPECT_EQ(screen.rows(), 25);
}

TEST(MemoryScreen, PeekReportsAKeyAndLeavesItQueued) {
    MemoryScreen screen;
    KBDKEYINFO key;
    ASSERT_EQ(screen.peekKey(&key, 0), SERVICE_OK);
    EXPECT_EQ(key.fbStatus, 0);
    screen.pushKey(0, 72);
    // The second pass proves that the first peek did not take the key.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(screen.peekKey(&key, 0), SERVICE_OK);
        EXPECT_EQ(key.fbStatus, KEY_STATUS_WAITING);
        EXPECT_EQ(key.character, 0);
        EXPECT_EQ(key.scanCode, 72);
    }
    MemoryScreen::Keystroke taken;
    // Unlike a peek, takeKey removes the keystroke, which leaves the queue empty.
    EXPECT_TRUE(screen.takeKey(&taken));
    EXPECT_EQ(taken.scanCode, 72);
    EXPECT_EQ(screen.keysWaiting(), 0u);
}

TEST(MemoryScreen, CharInTakesKeystrokesInOrder) {
    MemoryScreen screen;
    screen.pushKey('a', 0x1E);
    screen.pushKey(0, 80);
    KBDKEYINFO key;
    // The second key has character 0, so the character cannot tell a key from none; fbStatus does
    // that.
    for (auto [character, scan] : {std::pair<int, int>{'a', 0x1E}, {0, 80}}) {
        ASSERT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_OK);
        EXPECT_EQ(key.character, character);
        EXPECT_EQ(key.scanCode, scan);
        EXPECT_EQ(key.fbStatus, KEY_STATUS_WAITING);
    }
    EXPECT_EQ(screen.keysWaiting(), 0u);
}

TEST(MemoryScreen, CharInWithNoKeyNeverWaits) {
    MemoryScreen screen;
    KBDKEYINFO key;
    // A value that no expected answer uses shows that the read itself cleared the status.
    key.fbStatus = 0xFF;
    EXPECT_EQ(screen.readKey(&key, KBD_NOWAIT, 0), SERVICE_OK);
    EXPECT_EQ(key.fbStatus, 0);
    // Nothing could ever arrive: a wait would last for ever, so it fails at once.
    EXPECT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_NO_KEY);
    EXPECT_EQ(screen.readKey(&key, KBD_WAIT, 1), SERVICE_BAD_HANDLE);
    EXPECT_EQ(screen.readKey(nullptr, KBD_WAIT, 0), SERVICE_BAD_ARGUMENT);
    // A wait argument of 2 is neither of the two modes and is refused, not treated as one of them.
    EXPECT_EQ(screen.readKey(&key, 2, 0), SERVICE_BAD_ARGUMENT);
}

TEST(MemoryScreen, CharInWaitsForAScheduledKeystroke) {
    MemoryScreen screen;
    screen.scheduleKey('x', 3, 0x2D);
    KBDKEYINFO key;
    // A poll counts as a peek does; a wait takes the keystroke at once, however far it was.
    ASSERT_EQ(screen.readKey(&key, KBD_NOWAIT, 0), SERVICE_OK);
    EXPECT_EQ(key.fbStatus, 0);
    ASSERT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_OK);
    EXPECT_EQ(key.character, 'x');
    EXPECT_EQ(key.scanCode, 0x2D);
    // The scheduled key is delivered once, and with nothing else scheduled a wait fails at once
    // again.
    EXPECT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_NO_KEY);
}

TEST(MemoryScreen, GetBufHandsOutTheCells) {
    MemoryScreen screen(4, 2);
    void* buffer = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(screen.getBuf(&buffer, &length, 0), SERVICE_OK);
    // The pointer is to the screen's own cells and not a copy, so it is valid only while the
    // screen lives.
    EXPECT_EQ(buffer, screen.cells());
    // The length is in bytes: 4 columns by 2 rows by 2 bytes a cell.
    EXPECT_EQ(length, 16);
}

}  // namespace
