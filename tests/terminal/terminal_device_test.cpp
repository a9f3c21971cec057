#include "terminal/terminal_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "pseudo_terminal.h"

using platform::terminal::TerminalDevice;
using test_support::eventually;
using test_support::PseudoTerminal;
using test_support::sameModes;
using test_support::waitForChild;

namespace {

const char kTerm[] = "xterm-256color";
const std::string kHeart = "\xe2\x99\xa5";
const std::string kShowCursor = "\x1b[?25h";

std::unique_ptr<TerminalDevice> startOn(const PseudoTerminal& pty, const char* term = kTerm) {
    std::string error;
    auto device = TerminalDevice::start({pty.slave(), pty.slave(), term, 1}, &error);
    EXPECT_NE(device, nullptr) << error;
    return device;
}

void writeHeart(TerminalDevice& device, uint16_t row, uint16_t col) {
    const char heart = 3;
    const uint8_t attr = 0x0C;
    device.writeCharStrAttr(&heart, 1, row, col, &attr, 0);
}

bool keyWaiting(TerminalDevice& device) {
    KBDKEYINFO key{};
    return device.peekKey(&key, 0) == SERVICE_OK && (key.fbStatus & KEY_STATUS_WAITING) != 0;
}

TEST(TerminalDevice, RunsNonCanonicalWithoutEchoAndRestoresTheModes) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const termios running = pty.modes();
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(running.c_lflag & ISIG, 0u) << "^C and ^Z must still raise their signals";
    EXPECT_EQ(running.c_cc[VMIN], 1);
    device->finish();
    EXPECT_TRUE(sameModes(pty.modes(), before));
    const std::string sent = pty.readUntilContains(kShowCursor);
    EXPECT_NE(sent.find(kShowCursor), std::string::npos) << "the cursor is left hidden";
}

struct SizeCase {
    int windowColumns, windowRows;
    uint16_t columns, rows;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.windowColumns << " x " << c.windowRows;
}

class TerminalDeviceSize : public ::testing::TestWithParam<SizeCase> {};

// The screen takes the window's size, clamped to 1..255; a window that gives no size is 80 × 25.
TEST_P(TerminalDeviceSize, AnswersAColourTextModeOfTheWindowsSize) {
    const SizeCase& c = GetParam();
    PseudoTerminal pty(c.windowColumns, c.windowRows);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_QUERY_LENGTH;
    ASSERT_EQ(device->getMode(&mode, 0), SERVICE_OK);
    EXPECT_EQ(mode.fbType, MODE_TYPE_COLOR);
    EXPECT_EQ(mode.colorBits, 4);
    EXPECT_EQ(mode.col, c.columns);
    EXPECT_EQ(mode.row, c.rows);
    EXPECT_EQ(mode.vres, c.rows * 16);
}

INSTANTIATE_TEST_SUITE_P(Windows, TerminalDeviceSize,
                         ::testing::Values(SizeCase{30, 10, 30, 10}, SizeCase{1, 1, 1, 1},
                                           SizeCase{300, 400, 255, 255}, SizeCase{0, 0, 80, 25}));

TEST(TerminalDevice, CellUnderTheCursorReadsAttributeSevenAtStart) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    uint16_t row = 99, col = 99;
    ASSERT_EQ(device->getCurPos(&row, &col, 0), SERVICE_OK);
    uint8_t cell[2] = {};
    uint16_t length = sizeof cell;
    ASSERT_EQ(device->readCellStr(cell, &length, row, col, 0), SERVICE_OK);
    EXPECT_EQ(cell[1], 7);
}

TEST(TerminalDevice, PeekedKeyStaysWaitingAndReadable) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(keyWaiting(*device));
    pty.type("q");
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); }));
    EXPECT_TRUE(keyWaiting(*device)) << "a second peek must see the same key";
    device->finish();
    char key = 0;
    ASSERT_EQ(read(pty.slave(), &key, 1), 1);
    EXPECT_EQ(key, 'q');
}

// A key typed before the start is seen too.
TEST(TerminalDevice, KeyTypedBeforeTheStartIsWaiting) {
    PseudoTerminal pty;
    pty.type("x");
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); }));
}

TEST(TerminalDevice, FrameClockSendsWrittenCellsWithoutAFlush) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 2, 3);
    // The frame goes out from a later service call once the clock has ticked.
    std::string sent;
    EXPECT_TRUE(eventually([&] {
        KBDKEYINFO key{};
        device->peekKey(&key, 0);
        sent += pty.readUntil([](const std::string& s) { return !s.empty(); },
                              std::chrono::milliseconds(5));
        return sent.find(kHeart) != std::string::npos;
    }));
    EXPECT_NE(sent.find("\x1b[3;4H"), std::string::npos) << "the cell was not addressed";
}

TEST(TerminalDevice, BeepSendsTheFrameThenTheBell) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 0);
    device->beep(3000, 1);
    const std::string sent = pty.readUntilContains("\a");
    const auto heart = sent.find(kHeart);
    ASSERT_NE(heart, std::string::npos);
    EXPECT_GT(sent.find('\a', heart), heart);
}

TEST(TerminalDevice, UnknownTerminalTypeFallsBackToAnsi) {
    PseudoTerminal pty;
    auto device = startOn(pty, "no-such-terminal-type");
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 1);
    device->flush();
    EXPECT_NE(
        pty.readUntilContains(kHeart).find("\x1b[1;2H\x1b[0m\x1b[1m\x1b[31m\x1b[40m" + kHeart),
        std::string::npos);
}

TEST(TerminalDevice, TerminalThatCannotMoveTheCursorIsRefused) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    std::string error;
    auto device = TerminalDevice::start({pty.slave(), pty.slave(), "dumb", 1}, &error);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(error.find("cannot move the cursor"), std::string::npos) << error;
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

TEST(TerminalDevice, KeyboardThatIsNotATerminalIsRefused) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::string error;
    auto device = TerminalDevice::start({pipeFds[0], pipeFds[1], kTerm, 1}, &error);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// After a resize every written cell inside the new window is sent again, and none outside it;
// shrinking to a single cell and growing past 255 columns are just more of the same.
TEST(TerminalDevice, ResizeRepaintsClippedToTheNewWindow) {
    PseudoTerminal pty(30, 10);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 0);
    writeHeart(*device, 8, 25);
    device->flush();
    pty.readUntilContains("\x1b[9;26H");
    struct Step {
        unsigned short columns, rows;
        bool farCellShown;
    };
    for (const Step step : {Step{10, 3, false}, Step{1, 1, false}, Step{300, 300, true}}) {
        SCOPED_TRACE(::testing::Message() << step.columns << " x " << step.rows);
        winsize size{};
        size.ws_col = step.columns;
        size.ws_row = step.rows;
        ASSERT_EQ(ioctl(pty.master(), TIOCSWINSZ, &size), 0);
        raise(SIGWINCH);
        KBDKEYINFO key{};
        device->peekKey(&key, 0);
        EXPECT_EQ(device->windowColumns(), step.columns);
        const std::string sent = pty.readUntil(
            [](const std::string& s) { return s.find("\x1b[?2026l") != std::string::npos; });
        EXPECT_NE(sent.find("\x1b[1;1H"), std::string::npos) << "the cell at the top left";
        EXPECT_EQ(sent.find("\x1b[9;26H") != std::string::npos, step.farCellShown);
    }
}

// Runs `body` in a child that has the device on the pty, and returns the child's pid once the
// device is running there.
pid_t childWithDevice(PseudoTerminal& pty, const std::function<void(TerminalDevice&)>& body) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        close(ready[0]);
        // The master is the test's alone, so closing it there hangs the terminal up.
        close(pty.master());
        std::string error;
        auto device = TerminalDevice::start({pty.slave(), pty.slave(), kTerm, 1}, &error);
        if (!device) _exit(100);
        writeHeart(*device, 1, 1);
        device->flush();
        if (write(ready[1], "r", 1) != 1) _exit(101);
        body(*device);
        _exit(0);
    }
    close(ready[1]);
    char c;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
}

void busyWithServices(TerminalDevice& device) {
    for (;;) {
        writeHeart(device, 0, 0);
        KBDKEYINFO key{};
        device.peekKey(&key, 0);
    }
}

void stuckOutsideTheServices(TerminalDevice&) {
    for (;;) pause();
}

struct SignalCase {
    const char* name;
    int sig;
    void (*body)(TerminalDevice&);
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class TerminalDeviceSignal : public ::testing::TestWithParam<SignalCase> {};

// Each of these signals restores the terminal and then ends the process by that signal, both
// when the program keeps calling the services and when it never calls them again.
TEST_P(TerminalDeviceSignal, RestoresTheTerminalThenDiesByTheSignal) {
    const SignalCase& c = GetParam();
    PseudoTerminal pty;
    const termios before = pty.modes();
    const pid_t child = childWithDevice(pty, c.body);
    ASSERT_GT(child, 0);
    pty.readUntilContains(kHeart);
    kill(child, c.sig);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the child did not end";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    const std::string rest = pty.readUntilContains(kShowCursor);
    EXPECT_NE(rest.find(kShowCursor), std::string::npos) << "the cursor was not shown again";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalDeviceSignal,
                         ::testing::Values(SignalCase{"IntBusy", SIGINT, busyWithServices},
                                           SignalCase{"TermBusy", SIGTERM, busyWithServices},
                                           SignalCase{"HupBusy", SIGHUP, busyWithServices},
                                           SignalCase{"QuitBusy", SIGQUIT, busyWithServices},
                                           SignalCase{"TermStuck", SIGTERM,
                                                      stuckOutsideTheServices},
                                           SignalCase{"IntStuck", SIGINT, stuckOutsideTheServices}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopping restores the modes; continuing enters them again and repaints every written cell.
TEST(TerminalDevice, StopRestoresAndContinueRepaints) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    const pid_t child = childWithDevice(pty, busyWithServices);
    ASSERT_GT(child, 0);
    pty.readUntilContains(kHeart);
    kill(child, SIGTSTP);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status, true));
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_TRUE(sameModes(pty.modes(), before));
    pty.readUntil([](const std::string&) { return false; }, std::chrono::milliseconds(50));

    kill(child, SIGCONT);
    EXPECT_TRUE(eventually([&] { return (pty.modes().c_lflag & ICANON) == 0; }));
    // Both written cells come again, though neither changed.
    const std::string repaint = pty.readUntil([](const std::string& s) {
        return s.find("\x1b[1;1H") != std::string::npos && s.find("\x1b[2;2H") != std::string::npos;
    });
    EXPECT_NE(repaint.find("\x1b[2;2H"), std::string::npos) << "no full repaint after SIGCONT";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

// When the terminal goes away, the program ends with a message instead of writing on forever.
TEST(TerminalDevice, TerminalGoneEndsTheProgram) {
    PseudoTerminal pty;
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = childWithDevice(pty, [&](TerminalDevice& device) {
        dup2(errors[1], STDERR_FILENO);
        for (uint16_t i = 0;; ++i) {
            writeHeart(device, 0, static_cast<uint16_t>(i % 2));
            device.flush();
        }
    });
    ASSERT_GT(child, 0);
    close(errors[1]);
    pty.closeMaster();
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the child wrote on to a terminal that was gone";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    char message[256] = {};
    const ssize_t n = read(errors[0], message, sizeof message - 1);
    close(errors[0]);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::string(message).find("gone away"), std::string::npos) << message;
}

}  // namespace
