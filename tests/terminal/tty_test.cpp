// Writing to the terminal through a scripted write call: partial writes and EINTR are carried
// on, a write that takes nothing or fails ends with an error instead of looping.
#include "terminal/tty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using platform::terminal::writeAll;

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

class WriteAll : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAll, CarriesOnOrStopsWithTheError) {
    const WriteCase& c = GetParam();
    script = c.steps;
    calls = 0;
    received.clear();
    EXPECT_EQ(writeAll(3, "abcdef", 6, scriptedWrite), c.result);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(calls, c.steps.size()) << "calls after the write had ended";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WriteAll,
    ::testing::Values(WriteCase{"AllAtOnce", {{6, 0}}, 0, "abcdef"},
                      WriteCase{"PartialsAndInterruptions",
                                {{2, 0}, {-1, EINTR}, {1, 0}, {-1, EINTR}, {3, 0}},
                                0,
                                "abcdef"},
                      WriteCase{"TerminalGone", {{2, 0}, {-1, EIO}}, EIO, "ab"},
                      WriteCase{"NothingTakenIsAnError", {{1, 0}, {0, 0}}, EIO, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
