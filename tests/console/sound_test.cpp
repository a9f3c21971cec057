// Tones through the beep service: sound and nosound neither wait, so a tune's notes last as
// long as the program's delays between them, and the memory screen records each.
#include <gtest/gtest.h>

#include <chrono>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;

class Sound : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
};

using Clock = std::chrono::steady_clock;

uint32_t millisecondsSince(Clock::time_point start) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST_F(Sound, ATuneIsRecordedNoteByNote) {
    struct Note {
        unsigned hz;
        unsigned ms;
    };
    const Note tune[] = {{440, 40}, {660, 10}, {880, 25}};
    uint32_t longest[3];
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        sound(tune[i].hz);
        delay(tune[i].ms);
        nosound();
        // The time the test saw bounds the note from above, the delay from below.
        longest[i] = millisecondsSince(start);
    }
    nosound();  // with no tone sounding: nothing
    const auto& beeps = screen.beeps();
    ASSERT_EQ(beeps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beeps[i].frequency, tune[i].hz);
        EXPECT_GE(beeps[i].milliseconds, tune[i].ms);
        EXPECT_LE(beeps[i].milliseconds, longest[i]);
    }
    const Calls expected{"DosToneOn(440)", "DosSleep(40)", "DosToneOff()",   "DosToneOn(660)",
                         "DosSleep(10)",   "DosToneOff()", "DosToneOn(880)", "DosSleep(25)",
                         "DosToneOff()",   "DosToneOff()"};
    EXPECT_EQ(device.calls, expected);
}

TEST_F(Sound, ANewToneEndsTheOneSoundingAndABellIsABeepOfItsOwn) {
    sound(300);
    sound(500);
    putch('\a');
    nosound();
    const auto& beeps = screen.beeps();
    ASSERT_EQ(beeps.size(), 3u);
    EXPECT_EQ(beeps[0].frequency, 300u);
    EXPECT_EQ(beeps[1].frequency, 3000u);
    EXPECT_EQ(beeps[1].milliseconds, 100u);
    EXPECT_EQ(beeps[2].frequency, 500u);
}

}  // namespace
