// The renderer's bytes replayed into libvterm, an independent terminal emulator: after every
// frame the emulator's screen must show exactly the written cells, in their glyphs and colours,
// and, where the program never wrote, what the terminal showed before it started (the shell's
// text), moved up where the whole screen scrolled.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "emulator.h"
#include "expected_cell.h"
#include "screen_under_test.h"
#include "terminal/capabilities.h"
#include "terminal/renderer.h"

using platform::terminal::Capabilities;
using platform::terminal::Renderer;
using test_support::Emulator;
using test_support::LookRules;
using test_support::ScreenUnderTest;

namespace {

constexpr int kColumns = 12;
constexpr int kRows = 5;

// What the terminal showed before the program: a prompt and a listing on the first rows.
const char* const kShellRows[kRows] = {"$ ls", "notes.txt  a.out", "$ ./prog", "", ""};

struct ShellText {
    std::vector<std::string> rows;
    ShellText() : rows(kShellRows, kShellRows + kRows) {
        for (std::string& row : rows) row.resize(kColumns, ' ');
    }
    void scrollUp(int lines) {
        rows.erase(rows.begin(), rows.begin() + std::min(lines, kRows));
        rows.resize(kRows, std::string(kColumns, ' '));
    }
};

void expectSameScreen(const ScreenUnderTest& s, const ShellText& shell, const Emulator& vt,
                      const LookRules& rules, int frame) {
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const VTermScreenCell cell = vt.cell(r, c);
            const std::size_t i = static_cast<std::size_t>(r) * kColumns + c;
            SCOPED_TRACE(::testing::Message() << "frame " << frame << " row " << r << " col " << c);
            if (!s.written[i]) {
                const char shown = cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
                EXPECT_EQ(shown, shell.rows[r][c]) << "a cell never written was changed";
                continue;
            }
            const char* wrong =
                test_support::mismatch(cell, s.screen.charAt(r, c), s.screen.attrAt(r, c), rules);
            EXPECT_EQ(wrong, nullptr) << wrong;
        }
    }
}

Capabilities xterm() {
    Capabilities caps;
    std::string error;
    EXPECT_TRUE(platform::terminal::loadCapabilities("xterm-256color", &caps, &error)) << error;
    return caps;
}

// Random runs of cells (some across the end of a row, some rewriting what is there, some blanks
// to the row's end), whole-screen scrolls and now and then a clear, a frame after each round.
TEST(RendererReplay, EmulatorShowsTheCopyAfterEveryFrame) {
    for (const bool useXterm : {false, true}) {
        SCOPED_TRACE(useXterm ? "xterm-256color" : "ANSI");
        const Capabilities caps = useXterm ? xterm() : platform::terminal::ansiCapabilities();
        const LookRules rules{true, caps.colors >= 16, 0x07};
        ScreenUnderTest s(kColumns, kRows);
        Renderer renderer(caps, true);
        Emulator vt(kColumns, kRows);
        ShellText shell;
        for (const std::string& row : shell.rows) vt.feed(row);
        vt.feed("\x1b[H");
        std::mt19937 random(5);
        const uint8_t attrs[] = {0x07, 0x07, 0x17, 0x1E, 0x70, 0x8C, 0x0F};
        for (int frame = 0; frame < 80; ++frame) {
            for (int w = 0; w < 4; ++w) {
                const int row = static_cast<int>(random() % kRows);
                const int col = static_cast<int>(random() % kColumns);
                const uint8_t attr = attrs[random() % std::size(attrs)];
                std::string text;
                if (random() % 3 == 0) {
                    text.assign(static_cast<std::size_t>(kColumns - col), ' ');
                } else {
                    const int length = 1 + static_cast<int>(random() % 8);
                    for (int k = 0; k < length; ++k) {
                        text.push_back(
                            static_cast<char>(random() % 4 ? 'a' + random() % 26 : random() % 256));
                    }
                }
                s.write(row, col, text, attr);
            }
            if (random() % 4 == 0) {
                const int lines = 1 + static_cast<int>(random() % 2);
                s.scrollUp(lines, random() % 2 ? 0x07 : 0x17);
                shell.scrollUp(lines);
            }
            if (random() % 40 == 0) s.fill(' ', 0x07);
            s.cursor(static_cast<int>(random() % kRows), static_cast<int>(random() % kColumns), 14);
            std::string out;
            renderer.renderFrame(s.copy(), kColumns, kRows, out);
            vt.feed(out);
            expectSameScreen(s, shell, vt, rules, frame);
            EXPECT_EQ(vt.cursor().row, s.screen.cursorRow());
            EXPECT_EQ(vt.cursor().col, s.screen.cursorColumn());
            if (HasFailure()) return;
        }
    }
}

}  // namespace
