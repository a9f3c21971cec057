// The programs' start-up on the controlling terminal, run as separate processes: the glyph
// painter itself, and a probe that links the same start-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The glyph painter keeps its refusal without a terminal: it would only fill standard output
// with glyph bytes. One line on standard error, status 1.
TEST(Startup, GlyphsWithoutATerminalSaysSoAndExitsWithOne) {
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const pid_t child = startInNewSession(GLYPHS_PATH, nullptr, errors[1]);
    close(errors[1]);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the program ran on without a terminal";
    const std::string message = readAll(errors[0]);
    close(errors[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(message.find("terminal"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
}

struct PlainRun {
    int status = -1;
    std::string output;  // standard output
    std::string errors;
};

// Runs `program` as `setsid program < input > output` would, with `environment` added (and, with
// `terminal`, that pty as its controlling terminal all the same).
PlainRun runWithoutTheTerminal(const char* program, const std::string& input,
                               const std::vector<std::string>& environment,
                               const PseudoTerminal* terminal = nullptr) {
    PlainRun run;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipes";
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (terminal && ioctl(terminal->slave(), TIOCSCTTY, 0) != 0) _exit(120);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Small enough for the pipe's buffer: written whole, then the end of the input.
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    EXPECT_TRUE(waitForChild(child, &run.status)) << "it did not end";
    run.output = readAll(out[0]);
    run.errors = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    return run;
}

// No controlling terminal, or one that cannot address the cursor: the program runs on a screen
// in memory of COLUMNS x LINES, its console text and its printf in standard output in the order
// written, as plain text; its keys are the bytes scanf left, then EOF, after which kbhit is true.
TEST(Startup, WithoutATerminalTheProgramRunsOnPlainText) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        bool dumbTerminal;
        const char* size;
    };
    const Case cases[] = {
        {"NoTerminal", {}, false, "80x25"},
        {"ScreenFromColumnsAndLines", {"COLUMNS=132", "LINES=43"}, false, "132x43"},
        {"SizesThatAreNoNumbers", {"COLUMNS=wide", "LINES=-3"}, false, "80x25"},
        {"SizeAboveTheLargest", {"COLUMNS=1000"}, false, "255x25"},
        {"DumbTerminal", {"TERM=dumb"}, true, "80x25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty(80, 25);
        const termios before = pty.modes();
        const PlainRun run = runWithoutTheTerminal(PLAIN_TEXT_PROBE_PATH, "Ada\nxy", c.environment,
                                                   c.dumbTerminal ? &pty : nullptr);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
        EXPECT_EQ(run.output, std::string("hello 42\r\nprinted\nred\nxy|Ada|kbhit 1|") + c.size +
                                  "|terminal 0\r\n");
        EXPECT_EQ(run.errors, "");
        if (c.dumbTerminal) {
            EXPECT_TRUE(sameModes(pty.modes(), before)) << "the terminal's modes were changed";
        }
    }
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
