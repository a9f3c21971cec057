/*
 * Runs a command in its own pseudo-terminal and acts as the terminal for it. The constructor forks
 * and opens a pidfd; readSome is the one place that takes output, and both readUntilQuiet and
 * finish go through it, so byte counts, bursts, cursor answers and the drained flag are kept up
 * whichever is used. finish waits on the terminal and the pidfd together and reaps the child,
 * which leaves the destructor only descriptors to close. Failures are left in error_ rather than
 * thrown.
 */
#include "spawned_program.h"

#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace bench {
namespace {

int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    // The added millisecond makes up for the cut: 0.4 ms left gives 1, where 0 would have finish
    // polling in a busy loop.
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& command, int columns, int rows) {
    // Made before the fork: the child only execs.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char all[] = "LC_ALL=C.UTF-8";
    char* const envp[] = {term, lang, all, nullptr};
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);

    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        error_ = std::string("forkpty: ") + std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    exitFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (exitFd_ < 0) error_ = std::string("pidfd_open: ") + std::strerror(errno);
}

SpawnedProgram::~SpawnedProgram() {
    // Once the child is reaped its pid may belong to another process, so it must not be signalled
    // again.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (exitFd_ >= 0) close(exitFd_);
    if (master_ >= 0) close(master_);
}

bool SpawnedProgram::readSome(int milliseconds, std::string* got) {
    if (drained_ || master_ < 0) return false;
    pollfd fd{master_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&fd, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        // EIO: every descriptor of the terminal's other end is closed.
        if (n == 0 || errno != EINTR) drained_ = true;
        return false;
    }
    bytesRead_ += static_cast<uint64_t>(n);
    answerer_.feed(master_, buffer, static_cast<std::size_t>(n));
    const Clock::time_point now = Clock::now();
    // The gap runs from the previous read, not from the burst's start: reads at 0, 3, 6 and 20 ms
    // make two bursts, as only the last gap, 14 ms, exceeds 4.
    if (bursts_ == 0 || now - lastRead_ > std::chrono::milliseconds(kBurstGapMilliseconds)) {
        ++bursts_;
    }
    lastRead_ = now;
    got->append(buffer, static_cast<std::size_t>(n));
    return true;
}

void SpawnedProgram::readUntilQuiet(int quietMilliseconds, double giveUpSeconds) {
    // The limit is looked at between reads, so the whole can overrun it by about one quiet wait.
    const Clock::time_point giveUpAt = after(giveUpSeconds);
    std::string ignored;
    while (Clock::now() < giveUpAt && readSome(quietMilliseconds, &ignored)) ignored.clear();
}

void SpawnedProgram::type(const std::string& keys) {
    if (master_ < 0) return;
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        error_ = std::string("typing: ") + std::strerror(errno);
    }
}

bool SpawnedProgram::finish(double giveUpSeconds) {
    if (pid_ <= 0 || exitFd_ < 0) return false;
    const Clock::time_point giveUpAt = after(giveUpSeconds);
    bool gone = false;
    while (!(drained_ && gone) && Clock::now() < giveUpAt) {
        // A negative descriptor is left out: the output may end before or after the exit.
        pollfd fds[2] = {{drained_ ? -1 : master_, POLLIN, 0}, {gone ? -1 : exitFd_, POLLIN, 0}};
        const int ready = poll(fds, 2, millisecondsUntil(giveUpAt));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        // Looked at before the output so that reading does not delay the exit's time stamp.
        if (fds[1].revents != 0) {
            gone = true;
            exited_ = Clock::now();
        }
        if (fds[0].revents != 0) {
            std::string ignored;
            // Poll has just reported an event, so no wait is needed; this call also sets drained_,
            // without which the loop would run to the limit.
            readSome(0, &ignored);
        }
    }
    if (!gone) {
        // SIGKILL cannot be caught, so the blocking waitpid below returns.
        kill(pid_, SIGKILL);
        error_ = "no exit within the time allowed";
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (gone && exitStatus_ != 0) error_ = "exit status " + std::to_string(exitStatus_);
    return gone && exitStatus_ == 0;
}

std::string besideBenchmark(const std::string& name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    // readlink adds no terminator, so the string is built from the length it returned.
    std::string path(self, static_cast<std::size_t>(n));
    // The last slash is kept: /build/glyphs-bench and the name hello give /build/hello.
    path = path.substr(0, path.rfind('/') + 1) + name;
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

}  // namespace bench
