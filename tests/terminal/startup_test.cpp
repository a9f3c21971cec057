// The programs' start-up on the controlling terminal, run as separate processes: the glyph
// painter itself, and a probe that links the same start-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "pseudo_terminal.h"

using test_support::PseudoTerminal;
using test_support::sameModes;
using test_support::waitForChild;

namespace {

// Starts `program` in a new session, so it has no controlling terminal unless `terminal` is
// given: then that pty becomes it. Standard input and output go to /dev/null, standard error to
// `errors`.
pid_t startInNewSession(const char* program, const PseudoTerminal* terminal, int errors) {
    const pid_t child = fork();
    if (child != 0) return child;
    setsid();
    if (terminal) {
        close(terminal->master());
        if (ioctl(terminal->slave(), TIOCSCTTY, 0) != 0) _exit(120);
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}

TEST(Startup, WithoutAControllingTerminalSaysSoAndExitsWithOne) {
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const pid_t child = startInNewSession(TERMINAL_PROBE_PATH, nullptr, errors[1]);
    close(errors[1]);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the program ran on without a terminal";
    const std::string message = readAll(errors[0]);
    close(errors[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(message.find("/dev/tty"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
}

// Standard input and output lead nowhere; the program still paints on its terminal, a key ends
// it with status 0, the modes come back and the key is still there to read.
TEST(Startup, GlyphsPaintsOnTheControllingTerminalWhateverStdioIs) {
    PseudoTerminal pty(80, 25);
    const termios before = pty.modes();
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const pid_t child = startInNewSession(GLYPHS_PATH, &pty, errors[1]);
    close(errors[1]);
    const std::string painted = pty.readUntilContains("\xe2\x99\xa6");
    ASSERT_NE(painted.find("\xe2\x99\xa6"), std::string::npos) << "no glyph painted";
    pty.type("k");
    int status = 0;
    // A terminal reads all the time; unread output would block the program's writes.
    const bool ended = test_support::eventually([&] {
        pty.readUntil([](const std::string&) { return false; }, std::chrono::milliseconds(1));
        return waitpid(child, &status, WNOHANG) == child;
    });
    if (!ended) kill(child, SIGKILL);
    ASSERT_TRUE(ended) << "a key did not end the program";
    close(errors[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(pty.readTypedByte(), 'k') << "the key was not left for the shell";
}

}  // namespace
