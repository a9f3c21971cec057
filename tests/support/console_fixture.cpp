/*
 * Puts the console library's globals back before the device goes in and takes the device out
 * afterwards, so no test starts with a key, code page or half-read text left by another.
 */
#include "console_fixture.h"

#include "conio.h"
#include "platform/device.h"
#include "state.h"
#include "text_encoding.h"

namespace test_support {

void resetConsoleState() {
    _video = VideoState{};
    _LastMode = 0;
    _C4350Mode = 0;
    startupMode = VIOMODEINFO{};
    _wscroll = 1;
    console::heldKey = {};
    console::codePage = &platform::kCodePage437;
    console::pendingText = {};
}

void ConsoleTest::SetUp() {
    resetConsoleState();
    platform::installDevice(&device);
}

void ConsoleTest::TearDown() { platform::installDevice(nullptr); }

void ConsoleTest::startUp() {
    videoStartup();
    device.clearCalls();
}

}  // namespace test_support
