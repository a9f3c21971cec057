/*
 * Checks that kbhit answers 64 when a key waits and 0 otherwise, and that it leaves the key
 * queued.
 */
#include <gtest/gtest.h>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;
using Keyboard = test_support::ConsoleTest;

TEST_F(Keyboard, KbhitPeeksAndNeverConsumes) {
    EXPECT_EQ(kbhit(), 0);
    screen.pushKey('k');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kbhit(), 64);
    EXPECT_EQ(screen.keysWaiting(), 1u);
    device.scriptCodes("KbdPeek", {SERVICE_DEVICE_ERROR});
    EXPECT_EQ(kbhit(), 0) << "a failed peek reads as no key";
    // One peek on the empty queue, three with a key and one that failed: no call asks twice.
    EXPECT_EQ(device.calls, Calls(5, "KbdPeek(0)"));
}

TEST_F(Keyboard, KeyWaitingAfterScriptedPeeks) {
    device.keyAfterPeeks = 2;
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 64);
}

}  // namespace
