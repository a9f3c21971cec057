// Capabilities from terminfo, as the renderer sends them.
#include "terminal/capabilities.h"

#include <gtest/gtest.h>

#include "terminal/terminfo.h"

namespace {

using platform::terminal::Capabilities;
using platform::terminal::expandCapability;

// vt100's entry asks for padding delays ("cup=\E[%i%p1%d;%p2%dH$<5>"); sent as they stand they
// would show on the screen as "$<5>".
TEST(Capabilities, PaddingIsDroppedFromWhatIsSent) {
    Capabilities caps;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadTerminfo("vt100", -1)) << "terminfo has no vt100 entry";
    platform::terminal::unloadTerminfo();
    ASSERT_TRUE(platform::terminal::loadCapabilities("vt100", -1, &caps, &error)) << error;
    EXPECT_EQ(expandCapability(caps.cursorAddress, 2, 4), "\033[3;5H");
    EXPECT_EQ(caps.bold, "\033[1m");
    EXPECT_EQ(caps.blink, "\033[5m");
    EXPECT_EQ(caps.clearScreen, "\033[H\033[J");
    for (const std::string* sent : {&caps.resetAttributes, &caps.hideCursor, &caps.normalCursor,
                                    &caps.blockCursor, &caps.bell}) {
        EXPECT_EQ(sent->find("$<"), std::string::npos) << *sent;
    }
}

// xterm's Se is a steady block, not the user's own shape: the normal cursor carries no shape,
// and Se is kept for ending a block the program asked for.
TEST(Capabilities, NormalCursorSendsNoShape) {
    Capabilities caps;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadCapabilities("xterm-256color", -1, &caps, &error)) << error;
    EXPECT_EQ(caps.normalCursor, "\033[?12l\033[?25h");
    EXPECT_EQ(caps.blockCursor, "\033[?12l\033[?25h\033[2 q");
    EXPECT_EQ(caps.blockCursorEnd, "\033[2 q");
    const Capabilities ansi = platform::terminal::ansiCapabilities();
    EXPECT_EQ(ansi.normalCursor, "\033[?25h");
    EXPECT_EQ(ansi.blockCursorEnd, "\033[0 q");
}

}  // namespace
