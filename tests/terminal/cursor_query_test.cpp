// The start-up's question to the terminal: where its cursor is. The answer is found among keys
// typed meanwhile, which are kept in order; no answer in time means the top-left.
#include "terminal/cursor_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pseudo_terminal.h"
#include "terminal/key_decoder.h"

namespace {

using platform::terminal::CursorReport;
using platform::terminal::findCursorReport;
using test_support::PseudoTerminal;

TEST(CursorQuery, FindsTheAnswerAmongOtherBytes) {
    struct Case {
        std::string bytes;
        CursorReport::Found found;
        int row, column;
        std::size_t start, length;
    };
    const Case cases[] = {
        {"\x1b[12;40R", CursorReport::kWhole, 12, 40, 0, 8},
        {"ab\x1b[3;1Rcd", CursorReport::kWhole, 3, 1, 2, 6},
        {"\x1b\x1b[2;5R", CursorReport::kWhole, 2, 5, 1, 6},    // Escape typed first
        {"\x1b[A\x1b[9;9R", CursorReport::kWhole, 9, 9, 3, 6},  // an arrow first
        {"x\x1b[12;4", CursorReport::kPartial, 0, 0, 1, 0},     // the rest is still to come
        {"x\x1b", CursorReport::kPartial, 0, 0, 1, 0},
        {"\x1b[12R", CursorReport::kNone, 0, 0, 0, 0},
        {"\x1b[;5R", CursorReport::kNone, 0, 0, 0, 0},
        {"\x1b[1;5A", CursorReport::kNone, 0, 0, 0, 0},
        {"\x1b[123456;1R", CursorReport::kNone, 0, 0, 0, 0},
        {"plain", CursorReport::kNone, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const CursorReport r = findCursorReport(c.bytes);
        EXPECT_EQ(r.found, c.found) << testing::PrintToString(c.bytes);
        if (c.found == CursorReport::kNone) continue;
        EXPECT_EQ(r.start, c.start) << testing::PrintToString(c.bytes);
        if (c.found != CursorReport::kWhole) continue;
        EXPECT_EQ(r.row, c.row);
        EXPECT_EQ(r.column, c.column);
        EXPECT_EQ(r.length, c.length);
    }
}

// The terminal answers after the user has typed, and more comes after the answer in the same
// read: the position, and every other byte in order.
TEST(CursorQuery, AsksAndKeepsWhatWasTypedAroundTheAnswer) {
    PseudoTerminal pty;
    pty.answerCursorQueries(false);
    termios raw = pty.modes();
    cfmakeraw(&raw);
    tcsetattr(pty.slave(), TCSANOW, &raw);
    std::thread terminal([&] {
        const std::string asked = pty.readUntilContains(platform::terminal::kCursorQuery);
        EXPECT_NE(asked.find(platform::terminal::kCursorQuery), std::string::npos);
        pty.type("x");
        pty.type("\x1b[7;12Ry");
    });
    int row = -1, column = -1;
    std::string typed;
    EXPECT_TRUE(platform::terminal::askCursorPosition(pty.slave(), pty.slave(), 5000, &row, &column,
                                                      &typed));
    terminal.join();
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 11);
    // "y" came in the answer's read; "x" before it, perhaps in a read of its own.
    EXPECT_EQ(typed, "xy");
}

TEST(CursorQuery, NoAnswerInTimeKeepsTheTypedBytes) {
    PseudoTerminal pty;
    termios raw = pty.modes();
    cfmakeraw(&raw);
    tcsetattr(pty.slave(), TCSANOW, &raw);
    pty.type("q\x1b[2;");  // a key, then what could be the start of an answer that never ends
    int row = -1, column = -1;
    std::string typed;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::terminal::askCursorPosition(pty.slave(), pty.slave(), 200, &row, &column,
                                                       &typed));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::milliseconds(1200));
    EXPECT_EQ(typed, "q\x1b[2;");
}

// An answer that comes after the start-up stopped waiting is not taken for a key (ESC [ 1 ; 5 R
// is also what xterm sends for Ctrl+F3); only once.
TEST(CursorQuery, LateAnswerIsDroppedOnce) {
    platform::terminal::KeyDecoder decoder({});
    decoder.dropLateCursorReport();
    const std::string bytes = "a\x1b[1;5Rb\x1b[1;5R";
    decoder.feed(bytes.data(), bytes.size());
    platform::terminal::Keystroke k{};
    std::string got;
    while (decoder.takeKey(&k))
        got += std::to_string(k.character) + "/" + std::to_string(k.scanCode) + " ";
    EXPECT_EQ(got, "97/30 98/48 0/96 ");
}

}  // namespace
