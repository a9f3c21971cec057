#include "frame_thread.h"

#include <linux/membarrier.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "signal_events.h"

namespace platform::terminal {
namespace {

constexpr long kFramesPerSecond = 60;
constexpr long kNanosPerFrame = 1000000000L / kFramesPerSecond;
// Without membarrier, how often the idle thread looks for a change it was not woken for.
constexpr int kIdleRecheckMillis = 100;

int membarrier(int command) { return static_cast<int>(syscall(SYS_membarrier, command, 0, 0)); }

void drain(int fd) {
    uint64_t count;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

bool FrameThread::open() {
    doorbell_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (doorbell_ < 0) return false;
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer_ < 0) return false;
    barrier_ = membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return true;
}

bool FrameThread::start(Client& client, int keyboardFd, KeyReadiness& keys) {
    client_ = &client;
    keyboard_ = keyboardFd;
    keys_ = &keys;
    owner_ = getpid();
    // Mapped here, so the thread allocates nothing (no heap arena of its own on its way to its
    // first frame).
    if (!altStack_.allocate()) return false;
    ready_.store(false, std::memory_order_relaxed);
    // The thread starts with every signal blocked, so none is ever delivered to it that the
    // program's own threads would take (or wait for with sigwait).
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    running_ = pthread_create(
                   &thread_, nullptr,
                   [](void* self) -> void* {
                       static_cast<FrameThread*>(self)->run();
                       return nullptr;
                   },
                   this) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    // Back only once the thread waits for changes: the program's first change then wakes a
    // sleeping thread, which the scheduler runs at once, rather than racing a thread still
    // being created, which a busy machine may run only after several milliseconds.
    if (running_) ready_.wait(false, std::memory_order_acquire);
    return running_;
}

void FrameThread::stop() {
    if (!running_) return;
    running_ = false;
    // In a process forked from the one that started it, the thread does not exist.
    if (getpid() != owner_) return;
    stopRequested_.store(true, std::memory_order_release);
    ring();
    pthread_join(thread_, nullptr);
}

FrameThread::~FrameThread() {
    stop();
    if (doorbell_ >= 0) close(doorbell_);
    if (timer_ >= 0) close(timer_);
}

void FrameThread::ring() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(doorbell_, &one, sizeof one);
}

void FrameThread::wakeFromIdle() {
    // One ring per quiet spell: whoever clears the flag rings.
    if (idle_.exchange(false, std::memory_order_relaxed)) ring();
}

void FrameThread::requestBell() {
    bellDue_.store(true, std::memory_order_release);
    ring();
}

void FrameThread::armTimer(bool on) {
    itimerspec timing{};
    if (on) timing.it_value.tv_nsec = timing.it_interval.tv_nsec = kNanosPerFrame;
    timerfd_settime(timer_, 0, &timing, nullptr);
}

bool FrameThread::goIdle() {
    idle_.store(true, std::memory_order_relaxed);
    // After this barrier the program's next change sees the flag, or this load sees the change.
    if (barrier_) membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (changes_.load(std::memory_order_acquire) == shown_.load(std::memory_order_relaxed)) {
        return false;
    }
    idle_.store(false, std::memory_order_relaxed);
    return true;
}

void FrameThread::run() {
    blockSignalsForDeviceThread();
    altStack_.use();
    ready_.store(true, std::memory_order_release);
    ready_.notify_one();
    bool ticking = false;  // the timer is armed: a frame went out within the last tick
    bool owed = false;     // a frame that could not go out, or a change seen on going idle
    for (;;) {
        pollfd fds[3] = {{doorbell_, POLLIN, 0}, {timer_, POLLIN, 0}, {keyboard_, POLLIN, 0}};
        const bool watchKeys = keyboard_ >= 0 && !keys_->keyMayWait();
        int timeout = -1;
        if (!ticking && !barrier_) timeout = kIdleRecheckMillis;
        if (owed && !ticking) timeout = 0;
        if (poll(fds, watchKeys ? 3 : 2, timeout) < 0 && errno != EINTR) {
            // Nothing more could be shown: ended as a hang-up is, never a silent stop.
            client_->terminalHungUp();
            break;
        }
        if (fds[0].revents & POLLIN) drain(doorbell_);
        bool tick = false;
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            tick = read(timer_, &expirations, sizeof expirations) > 0;
        }
        if (watchKeys && fds[2].revents != 0) {
            // A hang-up is not a key: the keyboard is not watched again.
            if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                keyboard_ = -1;
                hungUp_ = true;
            } else {
                keys_->set(KeyReadiness::kBytesWaiting);
            }
        }
        if (stopRequested_.load(std::memory_order_acquire)) break;

        bool now = client_->handleSignalEvents();
        const bool bell = bellDue_.exchange(false, std::memory_order_acquire);
        const bool unshown =
            changes_.load(std::memory_order_acquire) != shown_.load(std::memory_order_relaxed);
        const bool changed = unshown || owed;
        if (hungUp_ && unshown) client_->terminalHungUp();
        // At most one frame a tick: a change waits for the tick unless the thread was idle,
        // when the last frame is at least a tick old.
        if (bell || now || (changed && (tick || !ticking))) {
            idle_.store(false, std::memory_order_relaxed);
            owed = !client_->sendFrame(bell);
            if (owed && bell) bellDue_.store(true, std::memory_order_relaxed);
            if (!ticking) armTimer(true);
            ticking = true;
        } else if (tick) {
            // A whole tick without a change: quiet until the program changes something.
            armTimer(false);
            ticking = false;
        }
        // Not ticking, the thread sleeps until it is rung, so it must be seen idle first.
        if (!ticking) owed = goIdle();
    }
    altStack_.stopUsing();
}

}  // namespace platform::terminal
