// system() in a program on the real start-up: the command gets the terminal in the user's modes
// and the screen is drawn again after it; the old console's screen commands run without a shell;
// the status is the C library's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "emulator.h"
#include "program_on_terminal.h"
#include "pseudo_terminal.h"

using test_support::Emulator;
using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;
using test_support::sameModes;
using namespace std::chrono_literals;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

std::string rowText(const Emulator& vt, int row) {
    std::string text;
    for (int col = 0; col < kColumns; ++col) {
        const uint32_t c = vt.cell(row, col).chars[0];
        text.push_back(c == 0 ? ' ' : c < 128 ? static_cast<char>(c) : '?');
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct SystemRun {
    std::string output;
    std::string errors;
    std::string rows[3];
};

// The probe writes HELLO, runs the command, writes HELLO again and the status (or, as
// "waiting", HELLO and a byte left waiting, the command and the status).
SystemRun runSystem(const std::string& command, const char* mode = "system") {
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, {GUEST_PROBE_PATH, mode, command});
    SystemRun run;
    EXPECT_TRUE(program.waitWhileReading()) << "it did not end";
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
        << "status " << program.status();
    EXPECT_TRUE(sameModes(pty.modes(), before)) << "the modes were not given back";
    run.output = program.output();
    run.errors = program.errors();
    Emulator vt(kColumns, kRows);
    vt.feed(run.output);
    for (int r = 0; r < 3; ++r) run.rows[r] = rowText(vt, r);
    return run;
}

// The screen after a child that clears it: what the program draws again is there, however the
// child cleared it (with the shell's clear, or the old console's cls and clear without one).
TEST(ProgramSystem, TextDrawnAgainAfterAClearShows) {
    for (const char* command : {"clear", "cls", "CLS ", "tput clear </dev/tty >/dev/tty"}) {
        SCOPED_TRACE(command);
        const SystemRun run = runSystem(command);
        EXPECT_EQ(run.rows[0], "HELLO");
        EXPECT_EQ(run.rows[1], "");
        EXPECT_EQ(run.rows[2], "status 0");
        EXPECT_EQ(run.output.find("not found"), std::string::npos) << "a shell ran it";
        EXPECT_EQ(run.errors, "");
    }
}

// The child gets the terminal as the user has it: the program's last frame is out, then the
// colours are reset and the cursor shown, all before the child's first byte.
TEST(ProgramSystem, ChildComesAfterTheLastFrameAndTheRestore) {
    const SystemRun run = runSystem("echo CHILD >/dev/tty");
    const auto child = run.output.find("CHILD");
    ASSERT_NE(child, std::string::npos) << run.output;
    const auto hello = run.output.find("HELLO");
    ASSERT_LT(hello, child) << "the program's frame came after the child";
    const std::string between = run.output.substr(hello, child - hello);
    const auto reset = between.find("\x1b[m");
    EXPECT_NE(reset, std::string::npos) << "colours not reset for the child";
    EXPECT_NE(between.find("\x1b[?25h", reset), std::string::npos) << "cursor not shown";
}

// The child runs in the user's modes (line editing and echo), not the console's.
TEST(ProgramSystem, ChildSeesTheUsersModes) {
    const SystemRun run = runSystem("stty -a </dev/tty >/dev/tty");
    EXPECT_NE(run.output.find(" icanon "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" echo "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("-icanon"), std::string::npos);
    EXPECT_EQ(run.output.find("-echo "), std::string::npos);
    // The rest of the row is what stty left there.
    EXPECT_EQ(run.rows[2].substr(0, 8), "status 0");
}

// A command's status is what the C library's system gives for it; the caller ignores SIGINT and
// SIGQUIT while the command runs (here sent to it by the command), as the C library's does.
TEST(ProgramSystem, StatusIsTheCLibrarys) {
    for (const char* command : {"exit 3", "kill -TERM $$", "no-such-command-here 2>/dev/null",
                                "kill -INT $PPID; kill -QUIT $PPID; exit 4"}) {
        SCOPED_TRACE(command);
        const int expected = std::system(command);
        const SystemRun run = runSystem(command);
        EXPECT_EQ(run.rows[2], "status " + std::to_string(expected));
    }
}

// The child is a pause: a byte left waiting for the rest of a UTF-8 character shows where it
// was written before the child runs, not where the child leaves the cursor.
TEST(ProgramSystem, AByteLeftWaitingShowsBeforeTheChild) {
    const SystemRun run = runSystem("echo", "waiting");
    EXPECT_EQ(run.rows[0], "HELLO?");
    Emulator vt(kColumns, kRows);
    vt.feed(run.output);
    EXPECT_EQ(vt.cell(0, 5).chars[0], 0x251Cu) << "0xC3 as 437's character";
    EXPECT_EQ(run.rows[1], "");
    EXPECT_EQ(run.rows[2], "status 0");
}

// pause asks for a key and waits for it; the key ends the wait, not the program's next getch.
TEST(ProgramSystem, PauseWaitsForAKey) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {GUEST_PROBE_PATH, "system", "pause"});
    ASSERT_TRUE(program.readUntilContains("Press any key to continue . . . "));
    program.readUntilQuiet(300ms);
    EXPECT_EQ(waitpid(program.pid(), nullptr, WNOHANG), 0) << "it did not wait for the key";
    pty.type("x");
    ASSERT_TRUE(program.waitWhileReading());
    Emulator vt(kColumns, kRows);
    vt.feed(program.output());
    EXPECT_EQ(rowText(vt, 2), "status 0");
    EXPECT_EQ(program.output().find("not found"), std::string::npos);
}

}  // namespace
