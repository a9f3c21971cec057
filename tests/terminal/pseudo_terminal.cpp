/*
 * Opens a pseudo-terminal and plays the terminal's side of it for a test: bytes written to the
 * master arrive as typed keys, and bytes read from it are what a program drew. The slave stays
 * open here too, so modes can be read after a program has ended. Terminal queries found in the
 * output are answered on the master, since a program may wait for the reply. The waits at the end
 * poll a condition against a steady clock.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace test_support {

using Clock = std::chrono::steady_clock;

PseudoTerminal::PseudoTerminal(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    // The test's ends: a program it starts gets the terminal as its controlling one, not these.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    close(slave_);
}

void PseudoTerminal::closeMaster() {
    if (master_ >= 0) close(master_);
    // The -1 makes a second call, such as the destructor's after a test has hung up early, do
    // nothing instead of closing a reused descriptor.
    master_ = -1;
}

termios PseudoTerminal::modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

void PseudoTerminal::type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error(std::string("typing: ") + std::strerror(errno));
    }
}

// Returns whatever has come, even when the deadline passes or the read fails, so the caller must
// check the result itself.
std::string PseudoTerminal::readUntil(const std::function<bool(const std::string&)>& done,
                                      std::chrono::milliseconds deadline) {
    std::string got;
    const auto end = Clock::now() + deadline;
    while (!done(got)) {
        const auto now = Clock::now();
        if (now >= end) break;
        // Rounded up: 0.4 ms left polls for 1 ms, where rounding down to 0 would give up before
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        pollfd p{master_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (answering_) answerer_.feed(master_, buffer, static_cast<std::size_t>(n));
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Reads on the slave, as a program would, and gives 0 to 255, or -1 for no byte. In canonical mode
// a byte is readable only once its line is complete.
int PseudoTerminal::readTypedByte(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{slave_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        unsigned char byte = 0;
        const ssize_t n = read(slave_, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? byte : -1;
    }
}

void CursorQueryAnswerer::feed(int master, const char* data, std::size_t size) {
    static constexpr std::string_view kQuery = "\x1b[6n";
    static constexpr std::string_view kAnswer = "\x1b[1;1R";
    static constexpr std::string_view kShapeQuery = "\x1bP$q q\x1b\\";
    static constexpr std::string_view kAltEscapeQuery = "\x1b[?1036$p";
    tail_.append(data, size);
    for (std::size_t at = tail_.find(kQuery); at != std::string::npos; at = tail_.find(kQuery)) {
        const bool shapeAsked =
            !shape_.empty() && tail_.rfind(kShapeQuery, at) != std::string::npos;
        const bool altAsked =
            !altEscape_.empty() && tail_.rfind(kAltEscapeQuery, at) != std::string::npos;
        // Erasing through the query means each one is answered once, and the next pass looks only
        // at what followed it.
        tail_.erase(0, at + kQuery.size());
        std::string answer;
        if (shapeAsked) answer += "\x1bP1$r" + shape_ + " q\x1b\\";
        if (altAsked) answer += "\x1b[?1036;" + altEscape_ + "$y";
        answer += kAnswer;
        if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
            throw std::runtime_error(std::string("answering a cursor query: ") +
                                     std::strerror(errno));
        }
    }
    // What may be the start of a query that the next output completes.
    if (tail_.size() >= kQuery.size()) tail_.erase(0, tail_.size() - (kQuery.size() - 1));
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The condition is tested before the clock, so it runs at least once even with a zero deadline,
// and not again after it holds; a waitpid inside it may reap the child only once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool waitForChild(pid_t child, int* status, bool untraced, std::chrono::milliseconds deadline) {
    const bool ended = eventually(
        [&] { return waitpid(child, status, WNOHANG | (untraced ? WUNTRACED : 0)) == child; },
        deadline);
    // SIGKILL ends even a stopped child, so the blocking wait returns and leaves no zombie; status
    // then tells of the kill.
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, status, 0);
    }
    return ended;
}

}  // namespace test_support
