// A program's text on a pseudo-terminal, replayed through libvterm: UTF-8 shows as its
// characters and code page bytes as the code page's, in 437 and, chosen by CONIO_CODEPAGE, 866.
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

constexpr int kColumns = 40;
constexpr int kRows = 8;

pid_t startProbe(PseudoTerminal& pty, const char* codePage, const char* mode = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(120);
        dup2(pty.slave(), STDIN_FILENO);
        dup2(pty.slave(), STDOUT_FILENO);
        dup2(pty.slave(), STDERR_FILENO);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        if (codePage != nullptr) setenv("CONIO_CODEPAGE", codePage, 1);
        execl(TEXT_PROBE_PATH, TEXT_PROBE_PATH, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

std::u32string rowChars(const Emulator& terminal, int row, int count) {
    std::u32string text;
    for (int col = 0; col < count; ++col) {
        const uint32_t ch = terminal.cell(row, col).chars[0];
        text.push_back(ch == 0 ? U' ' : static_cast<char32_t>(ch));
    }
    return text;
}

struct PageCase {
    const char* setting;  // CONIO_CODEPAGE, or none
    std::u32string rows[5];
};

TEST(TextOnTheTerminal, BothEncodingsInTheChosenCodePage) {
    const PageCase cases[] = {
        {nullptr,
         {U"\u263A \u250C\u2500\u2510 caf\u00E9", U"\u2554\u2550\u2557 \u2554\u2550\u2557",
          // Cyrillic is not in 437: its bytes are 437's characters.
          U"\u2568\u0192\u2564\u00C7\u2568\u2555\u2568\u2593\u2568\u2561\u2564\u00E9",
          U"\u00E9\u263A", U"\u251C"}},
        {"866",
         {U"\u263A \u250C\u2500\u2510 caf\u251C\u0439", U"\u2554\u2550\u2557 \u2554\u2550\u2557",
          U"\u041F\u0440\u0438\u0432\u0435\u0442", U"\u251C\u0439\u263A", U"\u251C"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "437");
        PseudoTerminal pty(kColumns, kRows);
        const pid_t probe = startProbe(pty, c.setting);
        ASSERT_GT(probe, 0);
        Emulator terminal(kColumns, kRows);
        auto shown = [&](int row) {
            return rowChars(terminal, row, static_cast<int>(c.rows[row].size()) + 1);
        };
        // Replayed as it comes, until the screen shows all five rows (the last one only once
        // the program has ended).
        std::size_t fed = 0;
        pty.readUntil([&](const std::string& sent) {
            terminal.feed(sent.substr(fed));
            fed = sent.size();
            for (int row = 0; row < 5; ++row) {
                if (shown(row) != c.rows[row] + U" ") return false;
            }
            return true;
        });
        for (int row = 0; row < 5; ++row) EXPECT_EQ(shown(row), c.rows[row] + U" ") << row;
        int status = -1;
        EXPECT_TRUE(test_support::waitForChild(probe, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// A CONIO_CODEPAGE the console lacks is said on standard error, which is the console: the
// message stands whole at the cursor, and the program's text goes on below it.
TEST(TextOnTheTerminal, AnUnknownCodePageIsSaidAboveTheProgramsText) {
    const std::u32string said =
        U"text_probe: CONIO_CODEPAGE=1252 is not a code page of the console (437, 850, 852, "
        U"866); keeping 437";
    const int saidRows = static_cast<int>(said.size() + kColumns - 1) / kColumns;
    PseudoTerminal pty(kColumns, kRows);
    const pid_t probe = startProbe(pty, "1252", "below");
    ASSERT_GT(probe, 0);
    Emulator terminal(kColumns, kRows);
    std::size_t fed = 0;
    pty.readUntil([&](const std::string& sent) {
        terminal.feed(sent.substr(fed));
        fed = sent.size();
        return rowChars(terminal, saidRows, 6) == U"HELLO ";
    });
    std::u32string shown;
    for (int row = 0; row < saidRows; ++row) shown += rowChars(terminal, row, kColumns);
    EXPECT_EQ(shown.substr(0, said.size()), said);
    EXPECT_EQ(shown.find_first_not_of(U' ', said.size()), std::u32string::npos);
    EXPECT_EQ(rowChars(terminal, saidRows, 6), U"HELLO ");
    int status = -1;
    EXPECT_TRUE(test_support::waitForChild(probe, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
