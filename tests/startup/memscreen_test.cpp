// The C interface of the memory screen that users test their programs with.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "conio.h"
#include "conio_memscreen.h"
#include "console_fixture.h"

namespace {

// SetUp installs no screen, so a test can look at the state without one before it calls
// memscreen_install with the size it needs.
class Memscreen : public ::testing::Test {
  protected:
    void SetUp() override { test_support::resetConsoleState(); }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early, so neither the screen nor redirected
        // standard streams reach the next test.
        memscreen_remove();
        test_support::resetConsoleState();
    }
};

// Sizes are counts but positions start at 0: 43 rows make winBottom 42, and the last cell is (42,
// 131). Reading that corner shows the blanking covers the whole size asked for.
TEST_F(Memscreen, InstallRunsTheStartUpOnANewBlankScreen) {
    ASSERT_EQ(memscreen_install(132, 43), 0);
    EXPECT_EQ(memscreen_columns(), 132);
    EXPECT_EQ(memscreen_rows(), 43);
    EXPECT_EQ(_video.scrCols, 132);
    EXPECT_EQ(_video.winBottom, 42);
    EXPECT_EQ(_LastMode, MODE_STARTUP) << "132 columns are no table mode";
    EXPECT_EQ(memscreen_char(42, 131), ' ');
    EXPECT_EQ(memscreen_attr(42, 131), 0x07);
    EXPECT_EQ(memscreen_cursor_row(), 0);
    EXPECT_EQ(memscreen_cursor_column(), 0);
    EXPECT_EQ(memscreen_cursor_visible(), 1);
}

// Out-of-range sizes are adjusted, not refused: install still returns 0, with 0 columns raised to
// 1 and 300 rows lowered to 255.
TEST_F(Memscreen, SizeIsClampedToTheScreensLimits) {
    ASSERT_EQ(memscreen_install(0, 300), 0);
    EXPECT_EQ(memscreen_columns(), 1);
    EXPECT_EQ(memscreen_rows(), 255);
}

// gotoxy takes column then row, counted from 1, while the memscreen calls take row then column,
// counted from 0. So gotoxy(39, 2) puts 'a' at (1, 38) and 'b' at (1, 39), the last of 40 columns,
// and the cursor wraps to (2, 0). The '\a' adds a beep and takes no cell.
TEST_F(Memscreen, ReadsBackWhatTheConsoleWrote) {
    ASSERT_EQ(memscreen_install(40, 5), 0);
    textattr(0x1E);
    gotoxy(39, 2);
    cprintf("ab\a");
    _setcursortype(CURSOR_NONE);
    EXPECT_EQ(memscreen_char(1, 38), 'a');
    EXPECT_EQ(memscreen_char(1, 39), 'b');
    EXPECT_EQ(memscreen_attr(1, 39), 0x1E);
    EXPECT_EQ(memscreen_cursor_row(), 2) << "the line wrapped";
    EXPECT_EQ(memscreen_cursor_column(), 0);
    EXPECT_EQ(memscreen_cursor_visible(), 0);
    EXPECT_EQ(memscreen_beeps(), 1);
    char row[64];
    EXPECT_EQ(memscreen_row_text(1, row, sizeof row), 40u);
    EXPECT_EQ(std::string(row), std::string(38, ' ') + "ab");
}

// Without a screen, sizes and counts read 0 but cells and cursor read -1, which no real cell or
// position can be. A key pushed then is dropped.
TEST_F(Memscreen, OutsideTheScreenOrWithoutOneReadsAsNothing) {
    EXPECT_EQ(memscreen_columns(), 0);
    EXPECT_EQ(memscreen_char(0, 0), -1);
    EXPECT_EQ(memscreen_cursor_row(), -1);
    EXPECT_EQ(memscreen_cursor_visible(), -1);
    EXPECT_EQ(memscreen_picture(nullptr, 0), 0u);
    memscreen_push_key('x');
    EXPECT_EQ(memscreen_keys_waiting(), 0);

    ASSERT_EQ(memscreen_install(10, 3), 0);
    // One step outside each edge of the 10 by 3 screen: above, below, left and right.
    for (const auto& [row, col] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 10}}) {
        EXPECT_EQ(memscreen_char(row, col), -1) << row << ", " << col;
        EXPECT_EQ(memscreen_attr(row, col), -1) << row << ", " << col;
    }
    // Filled beforehand, so the empty string below proves that a row outside the screen still
    // writes the terminator.
    char text[4] = "abc";
    EXPECT_EQ(memscreen_row_text(3, text, sizeof text), 0u);
    EXPECT_EQ(std::string(text), "");
}

// The result is the full length, whatever fits: 5 bytes take "0123" and the terminator, yet 10
// comes back. A null buffer of size 0 only measures.
TEST_F(Memscreen, TextIsTruncatedAsSnprintfDoes) {
    ASSERT_EQ(memscreen_install(10, 2), 0);
    cprintf("0123456789");
    char small[5] = "....";
    EXPECT_EQ(memscreen_row_text(0, small, sizeof small), 10u);
    EXPECT_EQ(std::string(small), "0123");
    EXPECT_EQ(memscreen_row_text(0, nullptr, 0), 10u);

    // Measure first, then give one byte more for the terminator, which the resize cuts off again
    // before the comparison.
    const std::size_t length = memscreen_picture(nullptr, 0);
    std::string picture(length + 1, '\0');
    EXPECT_EQ(memscreen_picture(picture.data(), picture.size()), length);
    picture.resize(length);
    // Ten characters fill row 0, so the cursor has wrapped to row 1. Blank cells show as dots, and
    // each attribute takes two hex digits.
    EXPECT_EQ(picture,
              "10 x 2, cursor at row 1, column 0\n"
              "characters:\n0123456789\n..........\n"
              "attributes:\n07070707070707070707\n07070707070707070707\n");
}

// A failing test saves what the program drew; the file is the screen's SVG picture.
TEST_F(Memscreen, SavesTheScreenAsSvg) {
    const std::string path = testing::TempDir() + "memscreen_save_svg_test.svg";
    EXPECT_EQ(memscreen_save_svg(path.c_str()), -1) << "no screen installed";
    ASSERT_EQ(memscreen_install(10, 3), 0);
    textattr(0x1E);
    gotoxy(3, 2);
    cprintf("a<b");
    ASSERT_EQ(memscreen_save_svg(path.c_str()), 0);
    std::ifstream file(path);
    const std::string svg{std::istreambuf_iterator<char>(file), {}};
    std::remove(path.c_str());
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // The text starts at column 2, row 1, counted from 0. Cells are 9 wide and 16 high, so x runs
    // 18, 27, 36, and the baseline is 16 + 12 = 28. The low digit of 0x1E, 14, gives the yellow.
    EXPECT_NE(svg.find("<text x=\"18 27 36\" y=\"28\" fill=\"#FFFF55\">a&lt;b</text>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(memscreen_save_svg("/nonexistent-folder/screen.svg"), -1);
}

// Each kbhit is one poll: with a delay of 2, two calls answer 0 and the third sees the key. kbhit
// takes nothing from the queue, so the fourth sees it too.
TEST_F(Memscreen, ScheduledKeyArrivesAfterThePollsAndStaysWaiting) {
    ASSERT_EQ(memscreen_install(80, 25), 0);
    memscreen_schedule_key('q', 2);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), KEY_STATUS_WAITING);
    EXPECT_EQ(kbhit(), KEY_STATUS_WAITING);
    EXPECT_EQ(memscreen_keys_waiting(), 1);
    memscreen_push_key('r');
    EXPECT_EQ(memscreen_keys_waiting(), 2);
}

TEST_F(Memscreen, RemoveLeavesTheConsoleWithNoDevice) {
    ASSERT_EQ(memscreen_install(80, 25), 0);
    memscreen_push_key('q');
    memscreen_remove();
    EXPECT_EQ(memscreen_columns(), 0);
    EXPECT_EQ(kbhit(), 0) << "no device answers the peek";
}

// The second install comes without a remove between; text, queued keys and width must all be those
// of the new screen.
TEST_F(Memscreen, InstallingAgainReplacesTheScreen) {
    ASSERT_EQ(memscreen_install(80, 25), 0);
    cprintf("old");
    memscreen_push_key('q');
    ASSERT_EQ(memscreen_install(40, 25), 0);
    EXPECT_EQ(memscreen_char(0, 0), ' ');
    EXPECT_EQ(memscreen_keys_waiting(), 0);
    EXPECT_EQ(_video.scrCols, 40);
}

// A keystroke with character 0 counts as one waiting key but takes two getch calls, 0 and then the
// scan code. So 4 keys give 5 values, the '\n' arrives as '\r', and the empty queue then gives
// EOF.
TEST_F(Memscreen, QueuesKeystrokesWithScanCodesAndStrings) {
    ASSERT_EQ(memscreen_install(40, 5), 0);
    memscreen_push_keystroke(0, 72);
    memscreen_push_string("ok\n");
    EXPECT_EQ(memscreen_keys_waiting(), 4);
    for (int expected : {0, 72, int{'o'}, int{'k'}, int{'\r'}, EOF}) EXPECT_EQ(getch(), expected);
    // Reading only the 0 leaves scan code 80 held back in the console, outside the screen's own
    // queue, when the next install runs.
    memscreen_push_keystroke(0, 80);
    EXPECT_EQ(getch(), 0);
    ASSERT_EQ(memscreen_install(40, 5), 0);
    EXPECT_EQ(kbhit(), 0) << "a new screen holds back no scan code of the last one";
}

// The typed 17 is echoed after "n=", and its Enter moves the output to row 1, where std::cout
// continues.
TEST_F(Memscreen, PutsStandardInputAndOutputOnTheScreen) {
    EXPECT_EQ(memscreen_install_stdio(), -1) << "no screen";
    std::FILE* const out = stdout;
    std::FILE* const err = stderr;
    ASSERT_EQ(memscreen_install(40, 5), 0);
    memscreen_push_string("17\n");
    int number = 0, scanned = 0;
    bool errorLeftAlone = false;
    ASSERT_EQ(memscreen_install_stdio(), 0);
    std::printf("n=");
    scanned = std::scanf("%d", &number);
    std::cout << "got " << number;
    // Only noted here and checked after the streams are back, because the test framework reports
    // failures on stdout, which is the screen at this point.
    errorLeftAlone = stderr == err;
    memscreen_remove_stdio();
    EXPECT_EQ(stdout, out);
    EXPECT_TRUE(errorLeftAlone);
    EXPECT_EQ(scanned, 1);
    char row[41];
    memscreen_row_text(0, row, sizeof row);
    EXPECT_EQ(std::string(row).substr(0, 5), "n=17 ");
    memscreen_row_text(1, row, sizeof row);
    EXPECT_EQ(std::string(row).substr(0, 7), "got 17 ");

    ASSERT_EQ(memscreen_install_stdio(), 0);
    memscreen_remove();
    EXPECT_EQ(stdout, out) << "removing the screen gives the streams back too";
}

}  // namespace

namespace {

// CONIO_CODEPAGE chooses the page at start-up; one the console lacks keeps 437 and says so.
TEST_F(Memscreen, CodePageFromTheEnvironment) {
    ASSERT_EQ(setenv("CONIO_CODEPAGE", "866", 1), 0);
    ASSERT_EQ(memscreen_install(10, 2), 0);
    cputs("\u0416");
    EXPECT_EQ(memscreen_char(0, 0), 0x86);
    // A page the console lacks, a number with trailing text, and a negative number; each must be
    // named in the message on stderr.
    for (const char* setting : {"1252", "866x", "-1"}) {
        SCOPED_TRACE(setting);
        ASSERT_EQ(setenv("CONIO_CODEPAGE", setting, 1), 0);
        testing::internal::CaptureStderr();
        ASSERT_EQ(memscreen_install(10, 2), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("CONIO_CODEPAGE=") + setting), std::string::npos) << said;
        cputs("\u00E9");
        EXPECT_EQ(memscreen_char(0, 0), 130) << "a new screen is in 437 again";
    }
    // The environment belongs to the process, so a value left set would reach the installs of
    // later tests.
    unsetenv("CONIO_CODEPAGE");
}

// Both '\a' and sound add to the same list, numbered from 0. Either output pointer may be null, as
// ms is for the second beep, and an index outside 0 to 1 gives -1.
TEST_F(Memscreen, BeepsWithTheirFrequencyAndLength) {
    ASSERT_EQ(memscreen_install(10, 2), 0);
    putch('\a');
    sound(523);
    nosound();
    unsigned hz = 0, ms = 0;
    ASSERT_EQ(memscreen_beeps(), 2);
    ASSERT_EQ(memscreen_beep(0, &hz, &ms), 0);
    EXPECT_EQ(hz, 3000u);
    EXPECT_EQ(ms, 100u);
    ASSERT_EQ(memscreen_beep(1, &hz, nullptr), 0);
    EXPECT_EQ(hz, 523u);
    EXPECT_EQ(memscreen_beep(2, &hz, &ms), -1);
    EXPECT_EQ(memscreen_beep(-1, &hz, &ms), -1);
}

}  // namespace
