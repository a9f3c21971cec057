// The standard streams on the console: what a program writes with printf or std::cout lands at
// the cursor in order with the console's own output, and what it reads with scanf or std::cin
// is a line typed with echo.
#include "console_stdio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "conio.h"
#include "console_fixture.h"

namespace {

using console::kStderr;
using console::kStdin;
using console::kStdout;

// Most tests here queue keys, run a body through onConsole, and then read the result from the
// in-memory screen.
class StdioOnConsole : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
    void TearDown() override {
        // Needed when a test leaves early with the streams still on the console. After onConsole
        // it is a second call and must change nothing. It comes before the base class's TearDown
        // so that the streams stop using the console first.
        console::giveStreamsBack();
        ConsoleTest::TearDown();
    }
    // Runs body with those streams on the console, and gives them back before the test looks at
    // anything, so that a failure's message reaches the test's log.
    void onConsole(const std::function<void()>& body, int streams = kStdin | kStdout) {
        // The result is the set of streams now on the console. A failed ASSERT leaves this helper
        // without running body, but the calling test goes on.
        ASSERT_EQ(console::putStreamsOnConsole(streams), streams);
        body();
        console::giveStreamsBack();
    }
    // Queues one key per byte, before the body runs, because reads take their keys from this
    // queue. The cast keeps bytes above 127 from turning negative.
    void type(const std::string& keys) {
        for (char c : keys) screen.pushKey(static_cast<uint8_t>(c));
    }
};

TEST_F(StdioOnConsole, OutputLandsInOrderAndInPlace) {
    textattr(0x1E);
    gotoxy(3, 2);
    // Direct console calls and stream writes alternate on purpose: text from printf still held in
    // a buffer when cputs("ef") runs would land after it, or in the wrong colour. The last printf
    // has no line feed, so giving the streams back must not lose it either.
    onConsole([] {
        cputs("ab");
        std::printf("cd%d", 5);
        textattr(0x2F);
        cputs("ef");
        std::cout << "gh" << 7;
        std::putchar('!');
        std::fputs("ij", stdout);
        std::puts("k");
        cprintf("l");
        std::cout << 'm' << std::endl;
        std::printf("%s", "n");
    });
    // gotoxy(3, 2) is row 1, column 2 counted from 0, hence the two leading blanks. The line feed
    // of puts comes after the k, so cprintf's l opens row 2; std::endl then moves n to row 3.
    EXPECT_EQ(screen.rowText(1).substr(0, 18), "  abcd5efgh7!ijk  ");
    EXPECT_EQ(screen.rowText(2).substr(0, 3), "lm ");
    EXPECT_EQ(screen.rowText(3).substr(0, 2), "n ");
    EXPECT_EQ(screen.attrAt(1, 4), 0x1E) << "printf writes in the current attribute";
    EXPECT_EQ(screen.attrAt(1, 8), 0x2F) << "std::cout too";
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

struct TextModeCase {
    const char* name;
    // Names the case in failure messages.
    friend void PrintTo(const TextModeCase& c, std::ostream* os) { *os << c.name; }
    int windowLeft;  // screen position from 1; the window runs to the screen's right edge
    int x;           // where the text starts, in the window
    const char* text;
    // Counted from 0, unlike windowLeft and x, and in screen rows.
    int row;  // the row the text ends on
    // Compared with the start of that row; a trailing space proves that nothing was written after
    // the text.
    std::string rowText;
    // Screen column from 0 where the cursor rests. With the window's left edge at 5, "a\tb" puts a
    // in screen column 4, the tab goes to window column 8, which is screen column 12, and b leaves
    // the cursor at 13. Counted from the screen's edge the tab would have stopped at 8.
    int endColumn;
};

class TextMode : public StdioOnConsole, public testing::WithParamInterface<TextModeCase> {};

TEST_P(TextMode, LineFeedIsCarriageReturnAndLineFeedTabsStopEveryEight) {
    const TextModeCase& c = GetParam();
    // The window comes first because gotoxy counts from its top left corner.
    window(c.windowLeft, 1, 80, 25);
    gotoxy(c.x, 1);
    onConsole([&] { std::fputs(c.text, stdout); });
    EXPECT_EQ(screen.rowText(c.row).substr(0, c.rowText.size()), c.rowText);
    EXPECT_EQ(screen.cursorRow(), c.row);
    EXPECT_EQ(screen.cursorColumn(), c.endColumn);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TextMode,
    testing::Values(
        TextModeCase{"TabFromTheLeftEdge", 1, 1, "a\tb", 0, "a       b ", 9},
        TextModeCase{"TabOnAStop", 1, 1, "abcdefgh\tx", 0, "abcdefgh        x", 17},
        TextModeCase{"TabJustBeforeAStop", 1, 8, "\tx", 0, "        x", 9},
        TextModeCase{"LineFeedReturnsToTheLeftEdge", 1, 6, "ab\ncd", 1, "cd ", 2},
        TextModeCase{"TabsCountFromTheWindowsEdge", 5, 1, "a\tb", 0, "    a       b", 13},
        TextModeCase{"LineFeedInAWindow", 5, 4, "a\nb", 1, "    b", 5}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StdioOnConsole, StandardErrorWhenAsked) {
    onConsole(
        [] {
            std::fputs("e\n", stderr);
            // std::cerr and std::clog continue the same row: f stays there without a line feed
            // until g follows it.
            std::cerr << "f";
            std::clog << "g\n";
            // Set right before perror, since the output calls above may change errno.
            errno = ENOENT;
            std::perror("p");
        },
        kStderr);
    EXPECT_EQ(screen.rowText(0).substr(0, 2), "e ");
    EXPECT_EQ(screen.rowText(1).substr(0, 3), "fg ");
    EXPECT_EQ(screen.rowText(2).substr(0, 29), "p: No such file or directory ");
}

TEST_F(StdioOnConsole, ScanfReadsATypedNumberWithEcho) {
    // The backspace takes back the x, so the line handed to scanf is "42" and a line feed.
    type("4x\b2\r");
    int number = 0, scanned = 0, next = 0;
    onConsole([&] {
        std::printf("n? ");
        scanned = std::scanf("%d", &number);
        // scanf stops at the first character that is not part of the number and leaves it unread,
        // so this gets the line's end without another key.
        next = std::getchar();
    });
    EXPECT_EQ(scanned, 1);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(next, '\n') << "the line ends in a line feed";
    // The prompt has no line feed, yet it must be on the screen before the echo of the typed keys.
    // The blank after 42 shows that the erased x left nothing behind.
    EXPECT_EQ(screen.rowText(0).substr(0, 7), "n? 42  ");
    EXPECT_EQ(screen.cursorRow(), 1) << "Enter echoes as a new line";
    EXPECT_EQ(screen.cursorColumn(), 0);
}

TEST_F(StdioOnConsole, FgetsAndCinReadLines) {
    // Both lines are queued at once but read through different streams, so the keys after the
    // first Enter must still reach std::cin.
    type("hello world\r7 apples\r");
    char line[32] = {};
    int number = 0;
    std::string word;
    onConsole([&] {
        // A failed ASSERT leaves the lambda alone, so onConsole still gives the streams back.
        ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
        std::cin >> number >> word;
    });
    EXPECT_STREQ(line, "hello world\n");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(word, "apples");
    EXPECT_EQ(screen.rowText(0).substr(0, 12), "hello world ");
    EXPECT_EQ(screen.rowText(1).substr(0, 9), "7 apples ");
}

TEST_F(StdioOnConsole, EndOfInput) {
    int scanned = 0, number = 0, atCtrlD = 0, afterIt = 0;
    char line[16] = {};
    // With no key queued the read has to end; waiting for one would hang the test.
    onConsole([&] { scanned = std::scanf("%d", &number); });
    EXPECT_EQ(scanned, EOF) << "no key can come";
    // The literal is split because b is a hexadecimal digit: "\x04b" would be the single character
    // 0x4B instead of Ctrl+D and b.
    type(
        "\x04x\ra\x04"
        "b\r");
    onConsole([&] {
        atCtrlD = std::getchar();
        // The end-of-file mark stays set on a stdio stream, and while it is set getchar may return
        // EOF without asking for more input.
        std::clearerr(stdin);
        afterIt = std::getchar();
        // Takes the line feed left after x; otherwise fgets would return that empty line instead
        // of "ab".
        std::getchar();
        std::fgets(line, sizeof line, stdin);
    });
    EXPECT_EQ(atCtrlD, EOF) << "Ctrl+D on an empty line";
    EXPECT_EQ(afterIt, 'x') << "the next line";
    EXPECT_STREQ(line, "ab\n") << "Ctrl+D inside a line is ignored";
}

TEST_F(StdioOnConsole, GivenBackAsTheyWere) {
    std::FILE* const in = stdin;
    std::FILE* const out = stdout;
    std::FILE* const err = stderr;
    std::streambuf* const cout = std::cout.rdbuf();
    std::streambuf* const cin = std::cin.rdbuf();
    std::streambuf* const cerr = std::cerr.rdbuf();
    std::streambuf* const clog = std::clog.rdbuf();
    // The comparisons are made while the streams are replaced, but the result is checked after
    // they are back, so a failure's message can be seen.
    bool replaced = false;
    onConsole(
        [&] {
            // std::clog has no stream of its own in the set: kStderr puts it on the same buffer as
            // std::cerr.
            replaced = stdin != in && stdout != out && stderr != err && std::cout.rdbuf() != cout &&
                       std::cin.rdbuf() != cin && std::cerr.rdbuf() != cerr &&
                       std::clog.rdbuf() == std::cerr.rdbuf();
            // The result names the streams already in place, not the one asked for here.
            EXPECT_EQ(console::putStreamsOnConsole(kStdout), kStdin | kStdout | kStderr)
                << "a second installation changes nothing";
        },
        kStdin | kStdout | kStderr);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(stdin, in);
    EXPECT_EQ(stdout, out);
    EXPECT_EQ(stderr, err);
    EXPECT_EQ(std::cout.rdbuf(), cout);
    EXPECT_EQ(std::cin.rdbuf(), cin);
    EXPECT_EQ(std::cerr.rdbuf(), cerr);
    EXPECT_EQ(std::clog.rdbuf(), clog);
}

TEST_F(StdioOnConsole, AProgramThatClosesStdoutItself) {
    std::FILE* const out = stdout;
    int closed = -1;
    onConsole([&] {
        std::puts("bye");
        // This closes the console's stream, not the saved one, and has to deliver "bye" if it is
        // still buffered.
        closed = std::fclose(stdout);
    });
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(stdout, out) << "given back all the same, and not closed twice";
    EXPECT_EQ(screen.rowText(0).substr(0, 4), "bye ");
}

// In a child process with a controlling terminal: which standard descriptors are that terminal.
int streamsInChild(const std::function<void(int slave, int otherSlave)>& arrange) {
    // Two pseudo-terminals: the first becomes the child's controlling terminal, the second is a
    // terminal that must not be mistaken for it.
    int master, slave, otherMaster, otherSlave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
        openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only a session leader without a controlling terminal can take one, so setsid must come
        // before TIOCSCTTY. From then on /dev/tty in the child means the first pseudo-terminal.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        const int terminal = open("/dev/tty", O_RDWR);
        if (terminal < 0) _exit(100);
        // Runs after terminal is open, so replacing descriptors 0 to 2 does not disturb how it was
        // found.
        arrange(slave, otherSlave);
        // The stream set travels back as the exit status and so must fit in 8 bits; 100 above
        // means there was no /dev/tty. _exit skips exit handlers and stdio buffers copied from the
        // parent, which would otherwise be run or written twice.
        _exit(console::streamsOnTerminal(terminal));
    }
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {master, slave, otherMaster, otherSlave}) close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StreamsOnTerminal, TheSameTerminalByAnyNameOnly) {
    EXPECT_EQ(streamsInChild([](int slave, int otherSlave) {
                  // None of the three descriptors can be left as inherited, or the result would
                  // depend on how the tests were started. The second terminal on stderr shows that
                  // being a terminal is not enough.
                  dup2(open("/dev/null", O_RDWR), STDIN_FILENO);
                  dup2(slave, STDOUT_FILENO);
                  dup2(otherSlave, STDERR_FILENO);
              }),
              kStdout)
        << "stdout is the terminal's own device, /dev/tty another name for it";
    EXPECT_EQ(streamsInChild([](int slave, int) {
                  const int byName = open("/dev/tty", O_RDWR);
                  dup2(byName, STDIN_FILENO);
                  dup2(slave, STDERR_FILENO);
                  int pipeEnds[2];
                  if (pipe(pipeEnds) == 0) dup2(pipeEnds[1], STDOUT_FILENO);
              }),
              kStdin | kStderr);
}

}  // namespace

namespace {

// The output stream hands the writer runs of at most 128 bytes (a line feed takes two, as
// carriage return and line feed): lines at that length and past it, then more text, and a UTF-8
// character cut between two runs.
class StdioRunBuffer : public test_support::ConsoleTest {
  protected:
    // 255 columns hold the longest line, 250, and also "more" with that line after it, 254 cells,
    // so nothing wraps or scrolls.
    StdioRunBuffer() : ConsoleTest(255, 6) {}
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
    void TearDown() override {
        console::giveStreamsBack();
        ConsoleTest::TearDown();
    }
};

TEST_F(StdioRunBuffer, LinesAtAndPastTheRunsLengthThenMoreText) {
    // With two bytes for the line feed, 126 fills a run of 128 exactly, 127 leaves room for half
    // of the pair and 128 for none.
    for (const std::size_t length : {126u, 127u, 128u, 129u, 200u, 250u}) {
        SCOPED_TRACE(length);
        // Removes the previous length's text and brings the cursor home, as the checks count from
        // the top left.
        clrscr();
        const std::string line(length, 'x');
        ASSERT_EQ(console::putStreamsOnConsole(console::kStdout), console::kStdout);
        std::printf("%s\nmore", line.c_str());
        std::fputs(line.c_str(), stdout);
        console::giveStreamsBack();
        EXPECT_EQ(screen.rowText(0), line + std::string(255 - length, ' '));
        EXPECT_EQ(screen.rowText(1).substr(0, 4 + length + 1), "more" + line + " ");
        EXPECT_EQ(screen.cursorRow(), 1);
        EXPECT_EQ(screen.cursorColumn(), 4 + length);
    }
}

TEST_F(StdioRunBuffer, ACharacterCutBetweenRunsIsOneCell) {
    // The first character takes three bytes in UTF-8: after 125 it ends at byte 128, after 126 its
    // last byte falls into the next run, and after 127 its last two do.
    for (const std::size_t before : {125u, 126u, 127u}) {
        SCOPED_TRACE(before);
        clrscr();
        const std::string line = std::string(before, 'x') + "\u2500\u00E9\n";
        ASSERT_EQ(console::putStreamsOnConsole(console::kStdout), console::kStdout);
        std::fputs(line.c_str(), stdout);
        console::giveStreamsBack();
        // The screen holds one byte per cell in code page 437, where the two characters are 0xC4
        // and 0x82. A cut character decoded in halves would give other cells and shift the rest.
        EXPECT_EQ(screen.rowText(0).substr(0, before + 3), std::string(before, 'x') + "\xC4\x82 ");
        EXPECT_EQ(screen.cursorRow(), 1);
        EXPECT_EQ(screen.cursorColumn(), 0);
    }
}

}  // namespace
