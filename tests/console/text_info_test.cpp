/*
 * Checks what gettextinfo reports, how textmode resets the window and the mode, the numeric values
 * of the classic names, and how long delay waits. The fixture colours the top-left cell before
 * start-up, and that attribute is later expected as the normal one. The delay test reads both the
 * device's call log and a steady clock, since a failed device sleep must not shorten the wait.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "conio.h"
#include "console_fixture.h"

namespace {

class TextInfo : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Must come before startUp(), which takes the starting attribute from the screen; normattr
        // is expected to be 0x1E below.
        screen.putCell(0, 0, ' ', 0x1E);
        startUp();
    }
};

TEST_F(TextInfo, DescribesWindowAttributesModeAndCursor) {
    window(11, 3, 70, 20);
    gotoxy(5, 7);
    textcolor(YELLOW);
    textbackground(RED);
    text_info info{};
    gettextinfo(&info);
    EXPECT_EQ(info.winleft, 11);
    EXPECT_EQ(info.wintop, 3);
    EXPECT_EQ(info.winright, 70);
    EXPECT_EQ(info.winbottom, 20);
    // RED (4) in the high four bits and YELLOW (14) in the low four.
    EXPECT_EQ(info.attribute, 0x4E);
    EXPECT_EQ(info.normattr, 0x1E);
    EXPECT_EQ(info.currmode, C80);
    EXPECT_EQ(info.screenheight, 25);
    EXPECT_EQ(info.screenwidth, 80);
    // Relative to the window, as gotoxy took it, not to the screen.
    EXPECT_EQ(info.curx, 5);
    EXPECT_EQ(info.cury, 7);
}

TEST_F(TextInfo, TextmodeSwitchesAsCrtinit) {
    window(2, 2, 10, 10);
    textmode(C40);
    EXPECT_EQ(screen.columns(), 40);
    EXPECT_EQ(_video.winRight, 39);
    EXPECT_EQ(_video.winTop, 0) << "the window is the whole screen again";
    textmode(MONO);
    EXPECT_EQ(_video.modeNum, MONO);
    EXPECT_EQ(screen.mode().fbType, 0);
    textmode(LASTMODE);
    // MONO was the mode in force just before the LASTMODE call.
    EXPECT_EQ(_LastMode, MONO);
    textmode(C4350);
    EXPECT_EQ(screen.rows(), 50) << "an 80 x 25 screen of 16-line cells: the 50-line mode";
    EXPECT_EQ(_video.modeNum, C4350);
}

TEST_F(TextInfo, NamesHaveTheirClassicValues) {
    const int colours[] = {BLACK,    BLUE,         GREEN,    CYAN,      RED,        MAGENTA,
                           BROWN,    LIGHTGRAY,    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN,
                           LIGHTRED, LIGHTMAGENTA, YELLOW,   WHITE};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colours[i], i);
    EXPECT_EQ(BLINK, 128);
    // Clears the background, so the result is the colour alone: 12 + 128 = 0x8C.
    textattr(0);
    textcolor(LIGHTRED + BLINK);
    EXPECT_EQ(_video.curAttr, 0x8C);
    _setcursortype(_NOCURSOR);
    EXPECT_EQ(screen.cursorShape().attr, CURSOR_ATTR_HIDDEN);
    _setcursortype(_SOLIDCURSOR);
    EXPECT_EQ(screen.cursorShape().yStart, 0);
    _setcursortype(_NORMALCURSOR);
    EXPECT_EQ(screen.cursorShape().yStart, 14);
    EXPECT_EQ(LASTMODE, -1);
    EXPECT_EQ(BW40, 0);
    EXPECT_EQ(C40, 1);
    EXPECT_EQ(BW80, 2);
    EXPECT_EQ(C80, 3);
    EXPECT_EQ(MONO, 7);
    EXPECT_EQ(C4350, 64);
}

TEST_F(TextInfo, DelaySleepsAtLeastThatLong) {
    device.clearCalls();
    auto start = std::chrono::steady_clock::now();
    delay(30);
    // Only a lower bound, as a sleep may overrun on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    delay(0);
    EXPECT_EQ(device.calls, (test_support::Calls{"DosSleep(30)", "DosSleep(0)"}));
    // A device that cannot sleep: delay still waits the whole time.
    device.scriptCodes("DosSleep", {SERVICE_DEVICE_ERROR});
    // Restarted, or the time already spent above would count towards this wait.
    start = std::chrono::steady_clock::now();
    delay(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // Past a whole second, the device sleeping or not: the seconds and the milliseconds both
    // count.
    for (const bool deviceSleeps : {true, false}) {
        SCOPED_TRACE(deviceSleeps ? "the device sleeps" : "the device cannot sleep");
        if (!deviceSleeps) device.scriptCodes("DosSleep", {SERVICE_DEVICE_ERROR});
        const auto longStart = std::chrono::steady_clock::now();
        delay(1500);
        // Losing the seconds would leave about 500 ms and losing the milliseconds about 1000, both
        // short of the bound.
        EXPECT_GE(std::chrono::steady_clock::now() - longStart, std::chrono::milliseconds(1500));
    }
}

}  // namespace
