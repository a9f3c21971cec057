/*
 * A background thread polls the master end of a pseudo-terminal, feeds what it reads to a frame
 * parser and writes a space once a requested time has passed. The caller's thread hands over that
 * time through an atomic and takes copies of the parser and frame clock under the mutex that the
 * reader holds from read to feed. A measurement sets the key time, waits in settle(), takes its
 * figures, then calls reset() before the next.
 */
#include "terminal_drain.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

constexpr int kIdlePollMilliseconds = 50;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "glyphs-bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

}  // namespace

TerminalDrain::TerminalDrain(int master) : master_(master) {
    int fds[2];
    if (pipe(fds) != 0) fail("pipe");
    stopRead_ = fds[0];
    stopWrite_ = fds[1];
    // Signals blocked while the thread is made are blocked in it from its first instruction.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    // Started once the pipe exists, because run() polls stopRead_ from its first pass.
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TerminalDrain::~TerminalDrain() {
    // With no writer left, poll reports a hang-up on the read end, which ends run(). That end
    // stays open until the join, as the thread may still be polling it.
    close(stopWrite_);
    thread_.join();
    close(stopRead_);
}

void TerminalDrain::typeKeyAt(Clock::time_point when) {
    keyAt_.store(when.time_since_epoch().count(), std::memory_order_release);
}

FrameStream TerminalDrain::settle() {
    for (;;) {
        int waiting = 0;
        if (ioctl(master_, FIONREAD, &waiting) != 0) fail("FIONREAD on the pseudo-terminal");
        if (waiting == 0) break;
        usleep(1000);
    }
    // A read that emptied the buffer may still be being fed; the lock waits for it.
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_;
}

FrameClock TerminalDrain::frameClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_;
}

// Leaves keyTyped_ alone, so once a key has been typed only reset() lets frames be counted again.
void TerminalDrain::restartFrameClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = FrameClock{};
}

void TerminalDrain::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = FrameStream{};
    clock_ = FrameClock{};
    keyTyped_ = false;
}

double TerminalDrain::cpuSeconds() const {
    clockid_t clock;
    timespec used{};
    // native_handle() is not a const member, hence the cast.
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0) {
        fail("the drain thread's CPU clock");
    }
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

void TerminalDrain::run() {
    char buffer[65536];
    for (;;) {
        int timeout = kIdlePollMilliseconds;
        const Clock::rep keyAt = keyAt_.load(std::memory_order_acquire);
        if (keyAt != 0) {
            const auto left = Clock::time_point(Clock::duration(keyAt)) - Clock::now();
            // A key due in 120 ms gives waits of 50, 50 and 20 ms if no output arrives; an overdue
            // one gives 0. The 50 ms cap also bounds how long a newly set time goes unnoticed.
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count(), 0,
                kIdlePollMilliseconds));
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) fail("poll");
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
            // Locked before the read, so that settle() cannot find the buffer empty and copy the
            // stream before these bytes are in it.
            std::lock_guard<std::mutex> lock(mutex_);
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                const uint64_t closedBefore = stream_.framesClosed();
                stream_.feed(buffer, static_cast<std::size_t>(n));
                if (!keyTyped_ && stream_.framesClosed() > closedBefore) {
                    const auto now = Clock::now();
                    if (clock_.frames == 0) clock_.first = now;
                    clock_.last = now;
                    // One read can close several frames, which then share one time: going from 5
                    // closed to 7 adds 2.
                    clock_.frames += stream_.framesClosed() - closedBefore;
                }
            }
        }
        if (keyAt != 0 && Clock::now().time_since_epoch().count() >= keyAt) {
            keyAt_.store(0, std::memory_order_relaxed);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                keyTyped_ = true;
            }
            if (write(master_, " ", 1) != 1) fail("typing a key");
        }
    }
}

}  // namespace bench
