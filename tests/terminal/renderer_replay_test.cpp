// The renderer's bytes replayed into libvterm, an independent terminal emulator: after every
// frame the emulator's screen must show exactly the written cells, in their glyphs and colours,
// and, where the program never wrote, what the terminal showed before it started (the shell's
// text), moved up where the whole screen scrolled.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "emulator.h"
#include "expected_cell.h"
#include "platform/change_notice.h"
#include "platform/screen_buffer.h"
#include "screen_under_test.h"
#include "terminal/capabilities.h"
#include "terminal/renderer.h"

using platform::terminal::Capabilities;
using platform::terminal::Renderer;
using platform::terminal::ScreenCopy;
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

namespace {

class QuietNotice final : public platform::ChangeNotice {
  public:
    QuietNotice() { attention_ = 0; }

  private:
    void attend(bool) override {}
};

// A program that prints numbered lines in its normal screen as a console program does, where
// the shell left the cursor below three lines of its own: at the bottom row the whole screen
// scrolls up a line, and the copies go to the renderer as the terminal device takes them. Its
// bytes go into libvterm, whose scrollback must then hold what left the top, as it was.
class PrintingProgram {
  public:
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 5;
    static constexpr int kShellLines = 3;

    explicit PrintingProgram(const Capabilities& caps)
        : screen_(kWidth, kHeight), renderer_(caps, true), vt_(kWidth, kHeight) {
        screen_.watchWrites(notice_);
        shown_.take(screen_, false);
        vt_.feed("$ ls\r\nnotes.txt\r\n$ ./prog\r\n");
        row_ = kShellLines;
    }

    static std::string line(int n) { return "hello " + std::to_string(n); }
    // Line n's colours: plain, yellow on blue, white on red in turn.
    static uint8_t attrOf(int n) {
        static const uint8_t attrs[] = {0x07, 0x1E, 0x4F};
        return attrs[n % 3];
    }

    void print(int n) {
        if (row_ == kHeight) {
            const uint8_t blank[2] = {' ', 0x07};
            screen_.scrollUp(0, 0, kHeight - 1, kWidth - 1, 1, blank, 0);
            row_ = kHeight - 1;
        }
        std::string text = line(n);
        text.resize(kWidth, ' ');
        const uint8_t attr = attrOf(n);
        screen_.writeCharStrAttr(text.data(), kWidth, static_cast<uint16_t>(row_), 0, &attr, 0);
        ++row_;
        screen_.setCurPos(static_cast<uint16_t>(std::min(row_, kHeight - 1)), 0, 0);
    }

    void write(int row, const std::string& text, uint8_t attr) {
        screen_.writeCharStrAttr(text.data(), static_cast<uint16_t>(text.size()),
                                 static_cast<uint16_t>(row), 0, &attr, 0);
    }
    void scroll() {
        const uint8_t blank[2] = {' ', 0x07};
        screen_.scrollUp(0, 0, kHeight - 1, kWidth - 1, 1, blank, 0);
    }

    // A frame, as the device sends one: the copy with the lines scrolled off since the shown one.
    void frame() {
        ScreenCopy copy;
        copy.take(screen_, false, shown_.screenScrollLines);
        copy.scrolledSince(shown_);
        std::string out;
        renderer_.renderFrame(copy, kWidth, kHeight, out);
        vt_.feed(out);
        shown_ = std::move(copy);
    }

    const Emulator& vt() const { return vt_; }
    const platform::ScreenBuffer& screen() const { return screen_; }

  private:
    QuietNotice notice_;
    platform::ScreenBuffer screen_;
    ScreenCopy shown_;
    Renderer renderer_;
    Emulator vt_;
    int row_ = 0;
};

// The scrollback holds `lines` in order, each in its colours where it is a printed line.
void expectScrollback(const PrintingProgram& p, const std::vector<std::string>& lines,
                      const LookRules& rules) {
    ASSERT_EQ(p.vt().scrollback().size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "scrollback line " << i);
        EXPECT_EQ(p.vt().scrollbackText(i), lines[i]);
        if (lines[i].rfind("hello ", 0) != 0) continue;
        const int n = std::stoi(lines[i].substr(6));
        std::string text = PrintingProgram::line(n);
        text.resize(PrintingProgram::kWidth, ' ');
        for (int c = 0; c < PrintingProgram::kWidth; ++c) {
            const char* wrong =
                test_support::mismatch(p.vt().scrollback()[i][c], static_cast<uint8_t>(text[c]),
                                       PrintingProgram::attrOf(n), rules);
            EXPECT_EQ(wrong, nullptr) << wrong << " at column " << c;
        }
    }
}

std::vector<std::string> shellThenLines(int from, int to) {
    std::vector<std::string> lines = {"$ ls", "notes.txt", "$ ./prog"};
    for (int n = from; n <= to; ++n) lines.push_back(PrintingProgram::line(n));
    return lines;
}

TEST(RendererScrollback, LinesScrolledOffReachTheScrollbackAsTheyWere) {
    for (const bool useXterm : {false, true}) {
        SCOPED_TRACE(useXterm ? "xterm-256color" : "ANSI");
        const Capabilities caps = useXterm ? xterm() : platform::terminal::ansiCapabilities();
        const LookRules rules{true, caps.colors >= 16, 0x07};
        {
            SCOPED_TRACE("twelve lines in one burst");
            PrintingProgram p(caps);
            for (int n = 1; n <= 12; ++n) p.print(n);
            p.frame();
            expectScrollback(p, shellThenLines(1, 7), rules);
        }
        {
            SCOPED_TRACE("a frame every three lines");
            PrintingProgram p(caps);
            for (int n = 1; n <= 40; ++n) {
                p.print(n);
                if (n % 3 == 0) p.frame();
            }
            p.frame();
            expectScrollback(p, shellThenLines(1, 35), rules);
        }
        {
            SCOPED_TRACE("more lines than are kept");
            PrintingProgram p(caps);
            const int printed = 1500;
            for (int n = 1; n <= printed; ++n) p.print(n);
            p.frame();
            // The most recent lines that left the top; the older ones are dropped, not blank.
            const int last = printed - PrintingProgram::kHeight;
            std::vector<std::string> lines;
            for (int n = last - platform::ScreenBuffer::kScrolledOffKept + 1; n <= last; ++n) {
                lines.push_back(PrintingProgram::line(n));
            }
            expectScrollback(p, lines, rules);
            for (int r = 0; r < PrintingProgram::kHeight; ++r) {
                EXPECT_EQ(p.screen().rowText(r).substr(0, 10), PrintingProgram::line(last + 1 + r));
            }
        }
        {
            SCOPED_TRACE("rewritten after the frame, then scrolled off");
            PrintingProgram p(caps);
            for (int n = 1; n <= 6; ++n) p.print(n);
            p.frame();
            p.write(0, "changed", 0x1E);
            p.scroll();
            p.frame();
            // hello 2 stood on the top row; it left the screen as the program changed it.
            std::vector<std::string> lines = shellThenLines(1, 1);
            lines.push_back("changed");
            EXPECT_EQ(p.vt().scrollback().size(), lines.size());
            for (std::size_t i = 0; i < std::min(lines.size(), p.vt().scrollback().size()); ++i) {
                EXPECT_EQ(p.vt().scrollbackText(i), lines[i]);
            }
        }
        {
            SCOPED_TRACE("a short line over blanks");
            // Scrolling costs more bytes than redrawing the one short line, but only the scroll
            // keeps it.
            PrintingProgram p(caps);
            for (int n = 1; n <= 6; ++n) p.print(n);
            for (int r = 0; r < PrintingProgram::kHeight; ++r) {
                p.write(r, std::string(PrintingProgram::kWidth, ' '), 0x07);
            }
            p.write(0, "x", 0x07);
            p.frame();
            p.scroll();
            p.frame();
            const std::size_t pushed = p.vt().scrollback().size();
            EXPECT_TRUE(pushed > 0 && p.vt().scrollbackText(pushed - 1) == "x")
                << "the short line did not reach the scrollback";
        }
        if (HasFailure()) return;
    }
}

}  // namespace
