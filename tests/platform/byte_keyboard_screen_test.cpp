// Keys from a byte stream: one keystroke a byte, peeks that leave the byte for the stream's own
// readers, and the end of the input as EOF for reads and a waiting key for peeks.
#include "platform/byte_keyboard_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using platform::ByteKeyboardScreen;

// Each test builds its screen over the read end of a pipe and plays the typist at the write end.
// The fixture owns both ends and closes them in TearDown, after the test's screen has gone out of
// scope.
class ByteKeyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        input_ = fdopen(fds[0], "r");
        writeEnd_ = fds[1];
        ASSERT_NE(input_, nullptr);
    }
    void TearDown() override {
        // After endInput the descriptor is already closed and writeEnd_ is -1; closing the old
        // number again could hit a descriptor opened since.
        if (writeEnd_ >= 0) close(writeEnd_);
        std::fclose(input_);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(writeEnd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // This is the only write end, so closing it is what makes the reader see the end of the input
    // rather than an empty pipe.
    void endInput() {
        close(writeEnd_);
        writeEnd_ = -1;
    }
    // The peek's answer: -1 for none waiting, else the character (the end: 256).
    int peek(ByteKeyboardScreen& screen) {
        KBDKEYINFO key{};
        EXPECT_EQ(screen.peekKey(&key, 0), SERVICE_OK);
        if (!(key.fbStatus & KEY_STATUS_WAITING)) return -1;
        return key.character;
    }

    std::FILE* input_ = nullptr;
    int writeEnd_ = -1;
};

TEST_F(ByteKeyboard, PeekLeavesTheByteForTheStreamAndReadTakesTheNext) {
    ByteKeyboardScreen screen(input_, 80, 25);
    EXPECT_EQ(peek(screen), -1) << "nothing typed yet";
    type("ab");
    EXPECT_EQ(peek(screen), 'a');
    EXPECT_EQ(peek(screen), 'a') << "a second peek sees the same byte";
    EXPECT_EQ(std::fgetc(input_), 'a') << "the program's own read gets the peeked byte";
    KBDKEYINFO key{};
    ASSERT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_OK);
    EXPECT_EQ(key.character, 'b');
    EXPECT_EQ(key.scanCode, 0);
    EXPECT_TRUE(key.fbStatus & KEY_STATUS_WAITING);
    // The pipe is empty but still open here, so a KBD_WAIT read would block; only KBD_NOWAIT can
    // show that nothing is left.
    ASSERT_EQ(screen.readKey(&key, KBD_NOWAIT, 0), SERVICE_OK);
    EXPECT_FALSE(key.fbStatus & KEY_STATUS_WAITING) << "nothing more typed";
}

TEST_F(ByteKeyboard, AtTheEndReadsGiveNoKeyAndPeeksSayWaiting) {
    ByteKeyboardScreen screen(input_, 80, 25);
    type("\n");
    endInput();
    KBDKEYINFO key{};
    ASSERT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_OK);
    EXPECT_EQ(key.character, '\n') << "bytes are keys as they are";
    EXPECT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_NO_KEY);
    EXPECT_EQ(screen.readKey(&key, KBD_WAIT, 0), SERVICE_NO_KEY) << "and stays at the end";
    EXPECT_EQ(screen.readKey(&key, KBD_NOWAIT, 0), SERVICE_OK);
    EXPECT_FALSE(key.fbStatus & KEY_STATUS_WAITING);
    // The read before reports no key at the end while a peek reports one waiting, so a loop that
    // polls until a key comes does finish.
    EXPECT_NE(peek(screen), -1);
}

TEST_F(ByteKeyboard, RefusesWhatTheServicesRefuse) {
    ByteKeyboardScreen screen(input_, 80, 25);
    KBDKEYINFO key{};
    EXPECT_EQ(screen.peekKey(&key, 1), SERVICE_BAD_HANDLE);
    // Nothing is typed in this test and the pipe stays open, so a refusal has to come before any
    // attempt to read, or the test would hang.
    EXPECT_EQ(screen.readKey(&key, KBD_WAIT, 1), SERVICE_BAD_HANDLE);
    EXPECT_EQ(screen.readKey(nullptr, KBD_WAIT, 0), SERVICE_BAD_ARGUMENT);
    EXPECT_EQ(screen.readKey(&key, 7, 0), SERVICE_BAD_ARGUMENT);
}

}  // namespace
