// Writing to the terminal through a scripted write call: partial writes and EINTR are carried
// on, a write that takes nothing or fails ends with an error instead of looping; on a pipe that
// nobody reads, the wait for room ends at its limit or when asked to give up.
#include "terminal/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

using platform::terminal::kWriteGaveUp;
using platform::terminal::writeBounded;

namespace {

// What each call of the scripted write does: take `accepted` bytes, or fail with `error`.
struct Step {
    ssize_t accepted;
    int error;
};

std::vector<Step> script;
std::size_t calls;
std::string received;

ssize_t scriptedWrite(int, const void* data, std::size_t size) {
    // Past the script, or looping where it should have stopped: fail so the test ends.
    if (calls >= script.size() || calls > 100) {
        errno = ENOSPC;
        return -1;
    }
    const Step step = script[calls++];
    if (step.accepted < 0) {
        errno = step.error;
        return -1;
    }
    const std::size_t n = std::min(size, static_cast<std::size_t>(step.accepted));
    received.append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
}

struct WriteCase {
    const char* name;
    std::vector<Step> steps;
    int result;
    const char* received;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteBounded : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBounded, CarriesOnOrStopsWithTheError) {
    const WriteCase& c = GetParam();
    script = c.steps;
    calls = 0;
    received.clear();
    EXPECT_EQ(writeBounded(3, "abcdef", 6, {}, scriptedWrite), c.result);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(calls, c.steps.size()) << "calls after the write had ended";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WriteBounded,
    ::testing::Values(WriteCase{"AllAtOnce", {{6, 0}}, 0, "abcdef"},
                      WriteCase{"PartialsAndInterruptions",
                                {{2, 0}, {-1, EINTR}, {1, 0}, {-1, EINTR}, {3, 0}},
                                0,
                                "abcdef"},
                      WriteCase{"TerminalGone", {{2, 0}, {-1, EIO}}, EIO, "ab"},
                      WriteCase{"NothingTakenIsAnError", {{1, 0}, {0, 0}}, EIO, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe that nobody reads, full to the last byte: every write would block.
struct StalledPipe {
    StalledPipe() {
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
        const std::string chunk(4096, 'x');
        while (ends[1] >= 0 && write(ends[1], chunk.data(), chunk.size()) > 0) {
        }
        while (ends[1] >= 0 && write(ends[1], "x", 1) > 0) {
        }
    }
    ~StalledPipe() {
        close(ends[0]);
        close(ends[1]);
    }
    int ends[2];
};

TEST(WriteBounded, AWaitForRoomEndsAtItsLimit) {
    StalledPipe pipe;
    ASSERT_GE(pipe.ends[1], 0);
    EXPECT_EQ(writeBounded(pipe.ends[1], "abc", 3, {.limitMillis = 30}), kWriteGaveUp);
}

std::atomic<bool> giveUpNow{false};
bool askedToGiveUp(void*) { return giveUpNow.load(); }

TEST(WriteBounded, AWaitWithoutLimitEndsWhenToldToGiveUp) {
    StalledPipe pipe;
    ASSERT_GE(pipe.ends[1], 0);
    giveUpNow = false;
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        giveUpNow = true;
    });
    EXPECT_EQ(writeBounded(pipe.ends[1], "abc", 3, {.giveUp = askedToGiveUp}), kWriteGaveUp);
    later.join();
}

void noteInput(void* context) { ++*static_cast<int*>(context); }

// Input that comes while the write waits is told once, and the wait goes on.
TEST(WriteBounded, InputWhileWaitingIsToldOnce) {
    StalledPipe pipe;
    ASSERT_GE(pipe.ends[1], 0);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(write(input[1], "k", 1), 1);
    int told = 0;
    EXPECT_EQ(
        writeBounded(
            pipe.ends[1], "abc", 3,
            {.limitMillis = 250, .inputFd = input[0], .inputReady = noteInput, .context = &told}),
        kWriteGaveUp);
    EXPECT_EQ(told, 1);
    close(input[0]);
    close(input[1]);
}

TEST(WriteBounded, ARoomThatOpensMidWayTakesTheRest) {
    StalledPipe pipe;
    ASSERT_GE(pipe.ends[1], 0);
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        char drained[65536];
        while (read(pipe.ends[0], drained, sizeof drained) > 0) {
        }
    });
    EXPECT_EQ(writeBounded(pipe.ends[1], "abc", 3, {.limitMillis = 5000}), 0);
    reader.join();
}

}  // namespace
