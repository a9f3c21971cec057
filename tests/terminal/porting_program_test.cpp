// A ported program on the terminal device: keys, standard input and output, and a window, with
// the pty as its controlling terminal and its standard input and output. libvterm plays the
// terminal and shows where everything landed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "emulator.h"
#include "pseudo_terminal.h"

using test_support::Emulator;
using test_support::PseudoTerminal;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The probe in a session of its own on the pty, its standard input and output the terminal and
// its standard error a pipe.
pid_t startProbe(PseudoTerminal& pty, int* errors) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(120);
        dup2(pty.slave(), STDIN_FILENO);
        dup2(pty.slave(), STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(PORTING_PROBE_PATH, PORTING_PROBE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    *errors = pipeEnds[0];
    return child;
}

std::string rowText(const Emulator& terminal, int row, int from, int count) {
    std::string text;
    for (int col = from; col < from + count; ++col) {
        const uint32_t ch = terminal.cell(row, col).chars[0];
        text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    }
    return text;
}

// Reads what the probe sends, replaying it on the terminal, until `row` shows `text` from the
// window's left edge, column 10.
bool waitFor(PseudoTerminal& pty, Emulator& terminal, int row, const std::string& text) {
    const int width = static_cast<int>(text.size());
    std::size_t fed = 0;
    pty.readUntil([&](const std::string& sent) {
        terminal.feed(sent.substr(fed));
        fed = sent.size();
        return rowText(terminal, row, 10, width) == text;
    });
    return rowText(terminal, row, 10, width) == text;
}

TEST(PortedProgram, KeysStandardStreamsAndAWindowOnTheTerminal) {
    PseudoTerminal pty(kColumns, kRows);
    Emulator terminal(kColumns, kRows);
    int errors = -1;
    const pid_t probe = startProbe(pty, &errors);
    ASSERT_GT(probe, 0);

    ASSERT_TRUE(waitFor(pty, terminal, 2, "Name? ")) << "printf at the window's top-left";
    pty.type(
        "Adx\x7f"
        "a\r");
    ASSERT_TRUE(waitFor(pty, terminal, 3, "Press an arrow: "));
    EXPECT_EQ(rowText(terminal, 2, 10, 10), "Name? Ada ") << "scanf's line echoed as edited";
    pty.type("\x1b[A");
    ASSERT_TRUE(waitFor(pty, terminal, 5, "at 1,4 "));
    EXPECT_EQ(rowText(terminal, 4, 10, 25), "Hello Ada,      key 0 72 ")
        << "Up is 0 then 72; the tab stops at the window's column 16";
    EXPECT_EQ(rowText(terminal, 4, 0, 10), std::string(10, ' ')) << "nothing left of the window";
    EXPECT_EQ(Emulator::indexOf(terminal.cell(4, 10).bg), 4) << "printed on the blue background";

    pty.type("q");
    int status = -1;
    EXPECT_TRUE(test_support::waitForChild(probe, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    char message[256] = {};
    fcntl(errors, F_SETFL, O_NONBLOCK);
    EXPECT_LE(read(errors, message, sizeof message - 1), 0) << "standard error: " << message;
    close(errors);
}

}  // namespace
