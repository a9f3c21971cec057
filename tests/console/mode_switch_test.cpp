/*
 * Checks how _crtinit turns a mode number into a VioSetMode call and then updates _LastMode and
 * _video. The table cases start the console on a given display answer, switch once and compare the
 * call and the state. What start-up recorded steers the switch, since -1, 64, 65 and MODE_STARTUP
 * all refer back to it, so the device has to be given its answers before start-up runs. Further
 * tests make the query or the switch fail.
 */
#include <gtest/gtest.h>

#include "conio.h"
#include "console_fixture.h"
#include "state.h"

namespace {

using test_support::Calls;
using test_support::modeRecord;

struct SwitchCase {
    const char* name;
    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
    VIOMODEINFO startup;  // what the display answers at start-up
    int mode;
    const char* setMode;  // the VioSetMode call, or nullptr for none
    // Expected state after the call. A number that matches nothing leaves what start-up recorded,
    // here mode 3 with 80 by 25.
    int lastMode, cols, rows;
};

const VIOMODEINFO kColour80x25 = modeRecord(VIOMODEINFO_QUERY_LENGTH, 1, 4, 80, 25, 400);
const VIOMODEINFO kColour80x50 = modeRecord(VIOMODEINFO_QUERY_LENGTH, 1, 4, 80, 50, 400);
const VIOMODEINFO kColour132x25 = modeRecord(VIOMODEINFO_QUERY_LENGTH, 1, 4, 132, 25, 400);

class ModeSwitch : public test_support::ConsoleTest,
                   public testing::WithParamInterface<SwitchCase> {};

TEST_P(ModeSwitch, WalksTheTableAndResetsTheWindow) {
    const SwitchCase& c = GetParam();
    // Has to come before startUp, which queries the display and records the mode and size.
    device.modeAnswer = c.startup;
    startUp();
    // Planted after start-up, so that a reset of the attribute by the switch would show.
    _video.curAttr = 0x5A;
    _crtinit(c.mode);
    EXPECT_EQ(device.calls, c.setMode ? Calls{c.setMode} : Calls{});
    EXPECT_EQ(_LastMode, c.lastMode);
    EXPECT_EQ(_video.modeNum, static_cast<unsigned char>(c.lastMode));
    EXPECT_EQ(_video.scrCols, c.cols);
    EXPECT_EQ(_video.scrRows, c.rows);
    EXPECT_EQ(_video.winLeft, 0);
    EXPECT_EQ(_video.winTop, 0);
    EXPECT_EQ(_video.winRight, c.cols - 1);
    EXPECT_EQ(_video.winBottom, c.rows - 1);
    EXPECT_EQ(_video.curAttr, 0x5A) << "the attribute is left alone";
}

// Mode -1 repeats the recorded mode, and 65 stands for a start-up size outside the table, such as
// 132 by 25. Mode 259 is 256 + 3: cut to one byte it would pass for mode 3, so the lookup has to
// use the whole number.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeSwitch,
    testing::Values(
        SwitchCase{"Colour3", kColour80x25, 3, "VioSetMode(8, 1, 4, 80, 25, 0)", 3, 80, 25},
        SwitchCase{"Colour40x25", kColour80x25, 1, "VioSetMode(8, 1, 4, 40, 25, 0)", 1, 40, 25},
        SwitchCase{"Monochrome7", kColour80x25, 7, "VioSetMode(8, 0, 0, 80, 25, 0)", 7, 80, 25},
        SwitchCase{"BurstDisabled0", kColour80x25, 0, "VioSetMode(8, 5, 2, 40, 25, 0)", 0, 40, 25},
        SwitchCase{"Mono36Is80x50", kColour80x25, 36, "VioSetMode(8, 0, 0, 80, 50, 0)", 36, 80, 50},
        SwitchCase{"Mono37Is80x60", kColour80x25, 37, "VioSetMode(8, 0, 0, 80, 60, 0)", 37, 80, 60},
        SwitchCase{"Mode64Through4350", kColour80x25, 64, "VioSetMode(8, 1, 4, 80, 50, 0)", 64, 80,
                   50},
        SwitchCase{"LastAfterColourStartup", kColour80x25, -1, "VioSetMode(8, 1, 4, 80, 25, 0)", 3,
                   80, 25},
        SwitchCase{"LastAfter4350Startup", kColour80x50, -1, "VioSetMode(8, 1, 4, 80, 50, 0)", 64,
                   80, 50},
        SwitchCase{"Startup65", kColour132x25, 65, "VioSetMode(8, 1, 4, 132, 25, 0)", 65, 132, 25},
        SwitchCase{"LastAfter65Startup", kColour132x25, -1, "VioSetMode(8, 1, 4, 132, 25, 0)", 65,
                   132, 25},
        SwitchCase{"Mode100MatchesNothing", kColour80x25, 100, nullptr, 3, 80, 25},
        SwitchCase{"Mode259MatchesNothing", kColour80x25, 259, nullptr, 3, 80, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// After a failed query both _LastMode and _C4350Mode are 0, so -1 and 64 both end at the entry for
// mode 0, 40 by 25 of type 5.
TEST(ModeSwitchAfterFailedQuery, LastAnd4350BothLookFor0) {
    for (int mode : {-1, 64}) {
        SCOPED_TRACE(mode);
        platform::MemoryScreen screen;
        test_support::RecordingDevice device(screen);
        test_support::resetConsoleState();
        platform::installDevice(&device);
        device.scriptCodes("VioGetMode", {SERVICE_DEVICE_ERROR});
        videoStartup();
        device.clearCalls();
        _crtinit(mode);
        // The device is local to the loop body, so it is uninstalled before it is destroyed.
        platform::installDevice(nullptr);
        EXPECT_EQ(device.calls, (Calls{"VioSetMode(8, 5, 2, 40, 25, 0)"}));
        // 64 is recorded as it was asked for, while -1 is replaced by the mode it stood for.
        EXPECT_EQ(_LastMode, mode == -1 ? 0 : 64);
        EXPECT_EQ(_video.scrCols, 40);
    }
}

class ModeSwitchFromStartup : public test_support::ConsoleTest {};

TEST_F(ModeSwitchFromStartup, FailedSwitchChangesNothing) {
    startUp();
    // Scripted after start-up, so that the refusal meets the switch. Mode 18 would have given 50
    // rows, but the state follows only a mode the device accepted.
    device.scriptCodes("VioSetMode", {SERVICE_BAD_MODE});
    _crtinit(18);
    EXPECT_EQ(device.calls, (Calls{"VioSetMode(8, 1, 4, 80, 50, 0)"}));
    EXPECT_EQ(_LastMode, 3);
    EXPECT_EQ(_video.scrRows, 25);
    EXPECT_EQ(_video.winBottom, 24);
}

TEST_F(ModeSwitchFromStartup, StartupModeAfterGraphicsSetsGraphicsAgain) {
    // Type 3 has the graphics bit. Start-up first asks for a text mode of the same size, is
    // refused, and then gets 80 by 25.
    device.modeAnswer = modeRecord(VIOMODEINFO_QUERY_LENGTH, 3, 4, 80, 30, 480);
    device.scriptCodes("VioSetMode",
                       {SERVICE_BAD_MODE, SERVICE_OK});  // start-up falls back to 80 × 25
    startUp();
    ASSERT_EQ(_LastMode, 3);
    device.scriptCodes("VioSetMode", {SERVICE_OK});  // a display that takes the graphics mode
    // Replays the mode recorded at start-up, graphics bit included, not the 80 by 25 mode the
    // console fell back to. Its 30 rows are not in the table, hence 65.
    _crtinit(MODE_STARTUP);
    EXPECT_EQ(device.calls, (Calls{"VioSetMode(8, 3, 4, 80, 30, 0)"}));
    EXPECT_EQ(_LastMode, 65);
    EXPECT_EQ(_video.scrRows, 30);
    EXPECT_EQ(_video.winBottom, 29);
}

TEST_F(ModeSwitchFromStartup, SwitchBlanksTheMemoryScreenButKeepsState) {
    startUp();
    screen.putCell(3, 3, 'z', 0x70);
    _crtinit(1);
    EXPECT_EQ(screen.columns(), 40);
    EXPECT_EQ(screen.charAt(3, 3), ' ');
    // Compared after the change of size, so the address has to be that of the present cells.
    EXPECT_EQ(_video.bufAddr, screen.cells());
}

}  // namespace
