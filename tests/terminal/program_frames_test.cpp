// What a user sees of programs on a pseudo-terminal, replayed through libvterm: scrolled text
// ends exactly on the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "emulator.h"
#include "program_on_terminal.h"
#include "pseudo_terminal.h"

using test_support::Emulator;
using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;

namespace {

constexpr const char* kScroll = SCROLL_PATH;
constexpr int kColumns = 80;
constexpr int kRows = 25;

// The text of row `row` as the emulator shows it, cells never written as spaces, without the
// spaces at its end; a character beyond ASCII as '?'.
std::string rowText(const Emulator& vt, int row) {
    std::string text;
    for (int col = 0; col < kColumns; ++col) {
        const uint32_t c = vt.cell(row, col).chars[0];
        text.push_back(c == 0 ? ' ' : c < 128 ? static_cast<char>(c) : '?');
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// 100,000 lines scrolled through the screen: the last 24 of them are on it, exactly, above the
// empty row the cursor is on.
TEST(ProgramFrames, ScrolledTextEndsExactlyOnTheScreen) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kScroll, "100000"});
    ASSERT_TRUE(program.waitWhileReading());
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
        << "status " << program.status();
    Emulator vt(kColumns, kRows);
    vt.feed(program.output());
    for (int r = 0; r < kRows - 1; ++r) {
        char line[64];
        std::snprintf(line, sizeof line, "line %d of the scrolling text", 100000 - 24 + r);
        EXPECT_EQ(rowText(vt, r), line) << "row " << r;
    }
    EXPECT_EQ(rowText(vt, kRows - 1), "");
}

}  // namespace
