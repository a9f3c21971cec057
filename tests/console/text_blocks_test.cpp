/*
 * Checks that gettext, puttext and movetext copy rectangles of cells, character and attribute
 * together, and refuse a rectangle or destination that leaves the screen. The fixture fills an 8 x
 * 5 screen with a different character in each cell, so a picture of the rows shows where each one
 * ended up. The calls count columns and rows from 1 and include both corners, while the screen's
 * own accessors count from 0.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;

class TextBlocks : public test_support::ConsoleTest {
  protected:
    TextBlocks() : ConsoleTest(8, 5) {}
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
        // Row r, column c holds the letter 'a' + r * 8 + c in attribute 0x10 + c.
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 8; ++c) screen.putCell(r, c, 'A' + r * 8 + c, 0x10 + c);
        }
        // Drops what start-up logged, so a test that compares device.calls sees only its own
        // calls.
        device.clearCalls();
    }
    std::vector<std::string> picture() const {
        std::vector<std::string> rows;
        for (int r = 0; r < screen.rows(); ++r) rows.push_back(screen.rowText(r));
        return rows;
    }
    // Row 3 starts at 'A' + 24 = 'Y' and runs on through the punctuation after 'Z'; row 4 starts
    // at 'A' + 32 = 'a'.
    const std::vector<std::string> kStart{"ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ[\\]^_`",
                                          "abcdefgh"};
};

TEST_F(TextBlocks, GettextCopiesCharacterThenAttributeRowByRow) {
    // Two bytes a cell, three columns (2 to 4), two rows (3 to 4): 12 bytes.
    uint8_t cells[2 * 3 * 2];
    ASSERT_EQ(gettext(2, 3, 4, 4, cells), 1);
    EXPECT_EQ(
        std::vector<uint8_t>(cells, cells + sizeof cells),
        (std::vector<uint8_t>{'R', 0x11, 'S', 0x12, 'T', 0x13, 'Z', 0x11, '[', 0x12, '\\', 0x13}));
}

TEST_F(TextBlocks, PuttextWritesEachAttributeRunOnce) {
    const uint8_t cells[] = {'x', 0x4E, 'y', 0x4E, 'z', 0x1F, '1', 0x1F, '2', 0x1F, '3', 0x1F};
    ASSERT_EQ(puttext(6, 2, 8, 3, cells), 1);
    // 'z' and "123" share attribute 0x1F (31) yet take two writes, because a run ends with its
    // row.
    EXPECT_EQ(device.calls, (Calls{"VioWrtCharStrAtt(\"xy\", 2, 1, 5, 78, 0)",
                                   "VioWrtCharStrAtt(\"z\", 1, 1, 7, 31, 0)",
                                   "VioWrtCharStrAtt(\"123\", 3, 2, 5, 31, 0)"}));
    EXPECT_EQ(screen.rowText(1), "IJKLMxyz");
    EXPECT_EQ(screen.rowText(2), "QRSTU123");
    EXPECT_EQ(screen.attrAt(1, 6), 0x4E);
    EXPECT_EQ(screen.attrAt(1, 7), 0x1F);
}

TEST_F(TextBlocks, GettextThenPuttextElsewhereCopies) {
    uint8_t cells[2 * 4];
    ASSERT_EQ(gettext(1, 1, 2, 2, cells), 1);
    ASSERT_EQ(puttext(7, 4, 8, 5, cells), 1);
    EXPECT_EQ(picture(), (std::vector<std::string>{"ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ[\\]^AB",
                                                   "abcdefIJ"}));
    // This corner had attribute 0x17; 0x11 came with the 'J' from row 1, column 1.
    EXPECT_EQ(screen.attrAt(4, 7), 0x11);
}

struct Rectangle {
    int left, top, right, bottom;
};

TEST_F(TextBlocks, RectanglesNotInsideTheScreenChangeNothing) {
    for (const Rectangle& r : {
             // In turn: left below 1, top below 1, right past 8, bottom past 5, left beyond right,
             // top beyond bottom, and a negative corner.
             Rectangle{0, 1, 2, 2},
             Rectangle{1, 0, 2, 2},
             Rectangle{1, 1, 9, 2},
             Rectangle{1, 1, 2, 6},
             Rectangle{3, 1, 2, 2},
             Rectangle{1, 3, 2, 2},
             Rectangle{-1, -1, 2, 2},
         }) {
        SCOPED_TRACE(testing::Message()
                     << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom);
        uint8_t cells[2 * 8 * 6];
        std::fill(std::begin(cells), std::end(cells), 0xAA);
        EXPECT_EQ(gettext(r.left, r.top, r.right, r.bottom, cells), 0);
        EXPECT_EQ(cells[0], 0xAA) << "the buffer is untouched";
        EXPECT_EQ(puttext(r.left, r.top, r.right, r.bottom, cells), 0);
        // The destination 1, 1 is on the screen, so the refusal must come from the source
        // rectangle.
        EXPECT_EQ(movetext(r.left, r.top, r.right, r.bottom, 1, 1), 0);
        EXPECT_EQ(device.calls, Calls{});
        EXPECT_EQ(picture(), kStart);
    }
    // The source is on the screen, the destination runs off it.
    EXPECT_EQ(movetext(1, 1, 3, 2, 7, 1), 0);
    // The block is 3 x 2, so from row 5 it would need row 6; the call above would need column 9.
    EXPECT_EQ(movetext(1, 1, 3, 2, 1, 5), 0);
    EXPECT_EQ(movetext(1, 1, 3, 2, 0, 1), 0);
    EXPECT_EQ(movetext(1, 1, 3, 2, INT_MAX, INT_MAX), 0) << "a far corner past the largest int";
    EXPECT_EQ(movetext(1, 1, 3, 2, INT_MIN, 1), 0);
    EXPECT_EQ(picture(), kStart);
}

struct MoveCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
    Rectangle from;
    int destLeft, destTop;
    std::vector<std::string> after;
};

class Movetext : public TextBlocks, public testing::WithParamInterface<MoveCase> {};

// Overlap is the hard part. In DownRightOverlapping, a plain top-down copy would overwrite row 2
// with "IABCDNOP" before reading it, and row 3 would become "QIABCVWX" instead of "QIJKLVWX".
TEST_P(Movetext, CopiesAsIfThroughABuffer) {
    const MoveCase& c = GetParam();
    ASSERT_EQ(movetext(c.from.left, c.from.top, c.from.right, c.from.bottom, c.destLeft, c.destTop),
              1);
    EXPECT_EQ(picture(), c.after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Movetext,
    testing::Values(
        MoveCase{"DownRightOverlapping", {1, 1, 4, 3}, 2, 2,
                 {"ABCDEFGH", "IABCDNOP", "QIJKLVWX", "YQRST^_`", "abcdefgh"}},
        MoveCase{"UpLeftOverlapping", {2, 2, 5, 4}, 1, 1,
                 {"JKLMEFGH", "RSTUMNOP", "Z[\\]UVWX", "YZ[\\]^_`", "abcdefgh"}},
        MoveCase{"DownOneRowSameColumns", {1, 1, 8, 4}, 1, 2,
                 {"ABCDEFGH", "ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ[\\]^_`"}},
        MoveCase{"RightWithinTheRow", {1, 1, 7, 1}, 2, 1,
                 {"AABCDEFG", "IJKLMNOP", "QRSTUVWX", "YZ[\\]^_`", "abcdefgh"}},
        MoveCase{"ApartWholeRow", {1, 5, 8, 5}, 1, 1,
                 {"abcdefgh", "IJKLMNOP", "QRSTUVWX", "YZ[\\]^_`", "abcdefgh"}},
        MoveCase{"OntoItself", {3, 2, 5, 4}, 3, 2,
                 {"ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ[\\]^_`", "abcdefgh"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TextBlocks, MovetextKeepsAttributes) {
    ASSERT_EQ(movetext(1, 1, 2, 1, 5, 3), 1);
    EXPECT_EQ(screen.attrAt(2, 4), 0x10);
    EXPECT_EQ(screen.attrAt(2, 5), 0x11);
    // The cell just right of the two copied ones keeps its own attribute, 0x10 + 6.
    EXPECT_EQ(screen.attrAt(2, 6), 0x16);
}

}  // namespace
