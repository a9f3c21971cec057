/*
 * Parses the terminal's answer out of raw keyboard bytes and runs the timed exchange that obtains
 * it. The exchange collects input in one buffer and scans the whole of it again after each read,
 * so an answer split over several reads is still found. What is not the answer goes back to the
 * caller once the exchange ends.
 */
#include "cursor_query.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "tty.h"

namespace platform::terminal {
namespace {

constexpr char kEscape = '\x1b';
// Rows and columns of a real terminal have a few digits; longer runs are no answer.
constexpr std::size_t kMaxDigits = 5;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The answer at `at`, whole, cut short by the end of the bytes, or not there.
CursorReport reportAt(std::string_view bytes, std::size_t at) {
    CursorReport report;
    report.start = at;
    std::size_t i = at + 1;
    const auto partial = [&] {
        report.found = CursorReport::kPartial;
        return report;
    };
    if (i == bytes.size()) return partial();
    if (bytes[i++] != '[') return report;
    int numbers[2] = {0, 0};
    for (int n = 0; n < 2; ++n) {
        std::size_t digits = 0;
        while (i < bytes.size() && isDigit(bytes[i])) {
            // A sixth digit rules the answer out, which also keeps the number at 99999 or less,
            // well inside an int.
            if (++digits > kMaxDigits) return report;
            numbers[n] = numbers[n] * 10 + (bytes[i++] - '0');
        }
        if (i == bytes.size()) return partial();
        if (digits == 0) return report;
        // ESC [ 12;40R passes ';' after 12 and 'R' after 40, giving row 12, column 40 and length
        // 8.
        if (bytes[i++] != (n == 0 ? ';' : 'R')) return report;
    }
    report.found = CursorReport::kWhole;
    report.row = numbers[0];
    report.column = numbers[1];
    report.length = i - at;
    return report;
}

}  // namespace

CursorReport findCursorReport(std::string_view bytes) {
    for (std::size_t at = bytes.find(kEscape); at != std::string_view::npos;
         at = bytes.find(kEscape, at + 1)) {
        const CursorReport report = reportAt(bytes, at);
        // A partial match runs to the end of the bytes with no other escape in it, so stopping
        // here cannot hide a whole answer further on.
        if (report.found != CursorReport::kNone) return report;
    }
    return {};
}

bool askCursorPosition(int inputFd, int outputFd, int waitMillis, int* row, int* column,
                       std::string* typed, std::string_view askedFirst) {
    WriteWait wait;
    wait.limitMillis = waitMillis;
    std::string questions(askedFirst);
    questions += kCursorQuery;
    if (writeBounded(outputFd, questions.data(), questions.size(), wait) != 0) return false;
    // Started after the write, so time spent sending is not taken from the wait for the answer.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::string read;
    for (;;) {
        const CursorReport report = findCursorReport(read);
        if (report.found == CursorReport::kWhole) {
            typed->append(read, 0, report.start);
            typed->append(read, report.start + report.length);
            *row = std::max(report.row, 1) - 1;
            *column = std::max(report.column, 1) - 1;
            return true;
        }
        // Worked out anew each round, so signals and typed keys cannot prolong the wait.
        const long left = waitMillis - millisSince(start);
        if (left <= 0) break;
        pollfd ready{inputFd, POLLIN, 0};
        const int rc = poll(&ready, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0 || !(ready.revents & POLLIN)) break;
        char bytes[256];
        const ssize_t n = ::read(inputFd, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        read.append(bytes, static_cast<std::size_t>(n));
    }
    // Without a whole answer, everything read is handed over as typed, a partial answer included.
    typed->append(read);
    return false;
}

}  // namespace platform::terminal
