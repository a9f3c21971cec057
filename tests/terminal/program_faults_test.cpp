// The glyph painter on a pseudo-terminal under faults: the terminal hung up while painting, a
// reader that stops reading, the ending signals, stop and continue, a storm of resizes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "program_on_terminal.h"
#include "pseudo_terminal.h"

using test_support::eventually;
using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;
using test_support::sameModes;
using namespace std::chrono_literals;

namespace {

constexpr const char* kGlyph = "\xe2\x99\xa6";  // ♦, one of the four glyphs
constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kFrameEnd = "\x1b[?2026l";
constexpr int kColumns = 80;
constexpr int kRows = 25;

std::vector<std::string> glyphs() { return {GLYPHS_PATH}; }

// The cursor was hidden and is visible again at the end: the last show comes after the last hide.
bool cursorShownAtTheEnd(const std::string& out) {
    const auto shown = out.rfind(kShowCursor);
    return shown != std::string::npos && shown > out.rfind(kHideCursor);
}

// Bytes the terminal holds that the program has sent and the reader has not read.
int unread(const PseudoTerminal& pty) {
    int n = 0;
    ioctl(pty.master(), FIONREAD, &n);
    return n;
}

// The program's writes are blocked: output waits unread and grows no more.
bool outputBufferFull(const PseudoTerminal& pty) {
    return eventually([&] {
        const int before = unread(pty);
        std::this_thread::sleep_for(200ms);
        return before > 0 && unread(pty) == before;
    });
}

// How many of the top-left 79 × 24 cells show a glyph once `bytes` are replayed on a blank
// 80 × 25 terminal.
int glyphCellsAfter(const std::string& bytes) {
    VTerm* vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    int painted = 0;
    for (int r = 0; r < kRows - 1; ++r) {
        for (int c = 0; c < kColumns - 1; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            const uint32_t ch = cell.chars[0];
            if (ch == 0x263A || ch == 0x263B || ch == 0x2665 || ch == 0x2666) ++painted;
        }
    }
    vterm_free(vt);
    return painted;
}

TEST(ProgramFaults, HangupWhilePaintingEndsTheProgramCleanly) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, glyphs());
    ASSERT_TRUE(program.readUntilContains(kGlyph)) << "no glyph painted";
    pty.closeMaster();
    ASSERT_TRUE(program.waitWhileReading()) << "the program went on after the hang-up";
    const int status = program.status();
    // The hang-up signal and the failing write race; either ends the program on purpose.
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(program.errors().find("gone away"), std::string::npos);
    }
}

// Ended by a key or a signal, with the reader reading all along or stalled until the program has
// blocked on a full output buffer: once the reader reads again the last frame and the restore
// come, the modes are back and the cursor is visible.
struct Ending {
    const char* name;
    int signal;  // 0: a key
    bool readerStalls;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class ProgramEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(ProgramEnding, RestoresTheTerminal) {
    const Ending& e = GetParam();
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, glyphs());
    ASSERT_TRUE(program.readUntilContains(kGlyph)) << "no glyph painted";
    if (e.readerStalls) {
        ASSERT_TRUE(outputBufferFull(pty)) << "the output never filled up";
    }
    if (e.signal != 0) {
        kill(program.pid(), e.signal);
    } else {
        pty.type("q");
    }
    ASSERT_TRUE(program.waitWhileReading()) << "the program did not end";
    const int status = program.status();
    if (e.signal != 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), e.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // The screen is cleared at the end: nothing of the glyphs is left.
        EXPECT_EQ(glyphCellsAfter(program.output()), 0);
        char key = 0;
        EXPECT_EQ(read(pty.slave(), &key, 1), 1);
        EXPECT_EQ(key, 'q') << "the key was not left for the shell";
    }
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_TRUE(cursorShownAtTheEnd(program.output()));
    EXPECT_EQ(program.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ProgramEnding,
    ::testing::Values(Ending{"Key", 0, false}, Ending{"KeyAfterAFullBuffer", 0, true},
                      Ending{"Int", SIGINT, false}, Ending{"Term", SIGTERM, false},
                      Ending{"Hup", SIGHUP, false}, Ending{"Quit", SIGQUIT, false},
                      Ending{"IntAfterAFullBuffer", SIGINT, true},
                      Ending{"TermAfterAFullBuffer", SIGTERM, true},
                      Ending{"HupAfterAFullBuffer", SIGHUP, true},
                      Ending{"QuitAfterAFullBuffer", SIGQUIT, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Run as a shell runs a job: stopped, the terminal is the shell's again; continued, the first
// frame repaints every cell the program has painted, even on a terminal cleared meanwhile.
TEST(ProgramFaults, StopThenContinueResumesWithAFullRepaint) {
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, glyphs(), true);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(program.readUntil([](const std::string& out) {
        return glyphCellsAfter(out) == 79 * 24;
    })) << "the top-left 79 x 24 cells were never all painted";

    kill(program.pid(), SIGTSTP);
    ASSERT_TRUE(program.waitUntilStopped()) << "the program did not stop";
    EXPECT_TRUE(sameModes(pty.modes(), before));
    program.readUntilQuiet();
    EXPECT_TRUE(cursorShownAtTheEnd(program.output()));

    const std::size_t resumedAt = program.output().size();
    kill(program.pid(), SIGCONT);
    ASSERT_TRUE(program.readUntilContains(kFrameEnd, resumedAt)) << "no frame after continuing";
    EXPECT_TRUE(eventually([&] { return (pty.modes().c_lflag & ICANON) == 0; }));
    const std::string& out = program.output();
    const std::string firstFrame =
        out.substr(resumedAt, out.find(kFrameEnd, resumedAt) + 8 - resumedAt);
    EXPECT_EQ(glyphCellsAfter(firstFrame), 79 * 24) << "the first frame did not repaint";
    EXPECT_NE(firstFrame.find(kHideCursor), std::string::npos) << "the cursor stays visible";

    pty.type("q");
    ASSERT_TRUE(program.waitWhileReading());
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
    EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

// Hundreds of window sizes from 1 × 1 to 300 × 120 in quick succession, each with its SIGWINCH;
// then back to 80 × 25, where the program paints on and a key ends it as usual.
TEST(ProgramFaults, ResizeStormBreaksNothing) {
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, glyphs());
    ASSERT_TRUE(program.readUntilContains(kGlyph)) << "no glyph painted";
    std::mt19937 random(7);
    auto resize = [&](int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(ioctl(pty.master(), TIOCSWINSZ, &size), 0);
    };
    // Each new size is answered with a frame clipped to it.
    int columns = kColumns, rows = kRows;
    for (int i = 0; i < 300; ++i) {
        const int newColumns = i % 50 == 0 ? 1 : 1 + static_cast<int>(random() % 300);
        const int newRows = i % 50 == 0 ? 1 : 1 + static_cast<int>(random() % 120);
        if (newColumns == columns && newRows == rows) continue;
        const std::size_t sent = program.output().size();
        resize(columns = newColumns, rows = newRows);
        // A frame is one write, and a short one comes without synchronized output.
        ASSERT_TRUE(program.readUntil([&](const std::string& out) { return out.size() > sent; }))
            << "no frame at size " << i;
    }
    // And a burst of them with no wait at all.
    for (int i = 0; i < 300; ++i) {
        resize(1 + static_cast<int>(random() % 300), 1 + static_cast<int>(random() % 120));
    }
    resize(300, 120);
    resize(kColumns, kRows);
    const std::size_t afterStorm = program.output().size();
    ASSERT_TRUE(program.readUntilContains(kGlyph, afterStorm)) << "no painting after the storm";
    pty.type("q");
    ASSERT_TRUE(program.waitWhileReading()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
    EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_TRUE(cursorShownAtTheEnd(program.output()));
    EXPECT_EQ(program.errors(), "");
}

}  // namespace
