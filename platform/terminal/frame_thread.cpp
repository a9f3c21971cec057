#include "frame_thread.h"

#include <linux/membarrier.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "signal_events.h"

namespace platform::terminal {
namespace {

// Without membarrier, how often the idle thread looks for a change it was not woken for.
constexpr int kIdleRecheckMillis = 100;
// After a frame that could not go out because another thread was sending, the next try.
constexpr int kBusyRetryMillis = 1;
// How long the start watches for the new thread before it sleeps on the semaphore: longer than
// a thread's creation takes on an idle processor.
constexpr int64_t kReadySpinMicros = 2000;

int membarrier(int command) { return static_cast<int>(syscall(SYS_membarrier, command, 0, 0)); }

// One read takes the whole count; a ring after it wakes the next poll.
void drain(int fd) {
    uint64_t count;
    [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
}

int64_t nowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

bool FrameThread::open() {
    doorbell_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (doorbell_ < 0) return false;
    barrier_ = membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return true;
}

bool FrameThread::start(Client& client, int keyboardFd, KeyReadiness& keys) {
    client_ = &client;
    keyboard_ = keyboardFd;
    keys_ = &keys;
    owner_ = getpid();
    // The program's first poll hands over its first frame.
    keys_->set(KeyReadiness::kFrameWanted);
    threadReady_.store(false, std::memory_order_relaxed);
    if (sem_init(&ready_, 0, 0) != 0) return false;
    startUpChanges_ = changes_.load(std::memory_order_relaxed);
    startUpEndMicros_ = nowMicros() + int64_t{kStartUpMillis} * 1000;
    startUpFinished_ = false;
    // The thread starts with every signal blocked but the faults it may cause itself, so none is
    // ever delivered to it that the program's own threads would take (or wait for with sigwait).
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    sigset_t blocked;
    deviceThreadSignals(&blocked);
    running_ = pthread_attr_setsigmask_np(&attributes, &blocked) == 0 &&
               pthread_create(
                   &thread_, &attributes,
                   [](void* self) -> void* {
                       static_cast<FrameThread*>(self)->run();
                       return nullptr;
                   },
                   this) == 0;
    pthread_attr_destroy(&attributes);
    // Back only once the thread waits for changes: the program's first change then wakes a
    // sleeping thread, which the scheduler runs at once, rather than racing a thread still
    // being created, which a busy machine may run only after several milliseconds.
    // Watched for a while first, and only then waited for on the semaphore: this thread, woken
    // by the post, would often be put on the new thread's processor and take it, and the new
    // thread, not yet asleep in its poll, then waited 4 to 6 ms for it while the program
    // painted. No system call while the thread comes within the bound.
    if (running_) {
        const int64_t until = nowMicros() + kReadySpinMicros;
        while (!threadReady_.load(std::memory_order_acquire) && nowMicros() < until) {
        }
        if (!threadReady_.load(std::memory_order_acquire)) {
            while (sem_wait(&ready_) != 0 && errno == EINTR) {
            }
        }
    }
    sem_destroy(&ready_);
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
    // Only the thread's own writes give up for the stop; the ending's come after it.
    stopRequested_.store(false, std::memory_order_release);
}

FrameThread::~FrameThread() {
    stop();
    if (doorbell_ >= 0) close(doorbell_);
}

void FrameThread::ring() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(doorbell_, &one, sizeof one);
}

void FrameThread::attend(bool callEnds) {
    const uint8_t attention = attention_.load(std::memory_order_relaxed);
    // One ring per quiet spell: whoever clears the flag rings. The thread went idle with all
    // shown, so this is the start of a new picture: the program's next poll hands it over as
    // drawn by then, whether or not this thread gets a processor in time to ask for it.
    if ((attention & kIdle) &&
        (attention_.fetch_and(static_cast<uint8_t>(~kIdle), std::memory_order_relaxed) & kIdle)) {
        if (keys_ != nullptr) keys_->set(KeyReadiness::kFrameWanted);
        ring();
    }
    if (callEnds && (attention & kCopyWanted)) client_->handCopy();
}

void FrameThread::askForCopy(CopyRequest request) {
    // The next poll is always asked; the end of any call only once the program has drawn for a
    // frame's time without a pause.
    if (request == CopyRequest::kAtCallEnd)
        attention_.fetch_or(kCopyWanted, std::memory_order_relaxed);
    keys_->set(KeyReadiness::kFrameWanted);
}

void FrameThread::takeCopyRequest() {
    attention_.fetch_and(static_cast<uint8_t>(~kCopyWanted), std::memory_order_relaxed);
    keys_->clear(KeyReadiness::kFrameWanted);
}

void FrameThread::copyHanded() {
    copyHanded_.store(true, std::memory_order_release);
    ring();
}

void FrameThread::bufferHandedOut() {
    if (!bufferHandedOut_.exchange(true, std::memory_order_relaxed)) ring();
}

void FrameThread::requestBell() {
    bellDue_.store(true, std::memory_order_release);
    ring();
}

bool FrameThread::goIdle() {
    attention_.fetch_or(kIdle, std::memory_order_relaxed);
    // After this barrier the program's next change sees the flag, or this load sees the change.
    if (barrier_) membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (changes_.load(std::memory_order_acquire) == shown_.load(std::memory_order_relaxed) &&
        !copyHanded_.load(std::memory_order_acquire)) {
        return false;
    }
    attention_.fetch_and(static_cast<uint8_t>(~kIdle), std::memory_order_relaxed);
    return true;
}

FrameMoment FrameThread::look(bool repaint, bool bell) {
    FrameMoment m;
    m.nowMicros = nowMicros();
    m.changes = changes_.load(std::memory_order_acquire);
    m.shown = shown_.load(std::memory_order_relaxed);
    m.copyHanded = copyHanded_.exchange(false, std::memory_order_acq_rel);
    m.repaint = repaint;
    m.bell = bell;
    m.programWaiting = programWaiting_.load(std::memory_order_relaxed);
    m.bufferHandedOut = bufferHandedOut_.load(std::memory_order_relaxed);
    return m;
}

int FrameThread::finishStartUp(const FrameMoment& moment, bool programFrameSent, int timeout) {
    if (startUpFinished_) return timeout;
    const int64_t left = startUpEndMicros_ - moment.nowMicros;
    const bool waitsWithNothingToShow =
        moment.programWaiting && moment.changes == moment.shown && !moment.copyHanded;
    if (!programFrameSent && !waitsWithNothingToShow && left > 0) {
        // Woken by then at the latest.
        const int leftMillis = static_cast<int>((left + 999) / 1000);
        return timeout < 0 || timeout > leftMillis ? leftMillis : timeout;
    }
    startUpFinished_ = true;
    // Off the way to the first frame. Until now a stack overflow on this thread, which has no
    // frames that deep, would have ended the process unrestored: no stack to handle it on.
    altStack_.useOnNewThread();
    client_->startUpFinished();
    return timeout;
}

void FrameThread::run() {
    threadReady_.store(true, std::memory_order_release);
    sem_post(&ready_);
    // Woken by the start-up's bound at the latest.
    int timeout = kStartUpMillis;
    bool repaint = false;  // a repaint the signal events asked for, not yet done
    for (;;) {
        pollfd fds[2] = {{doorbell_, POLLIN, 0}, {keyboard_, POLLIN, 0}};
        const bool watchKeys = keyboard_ >= 0 && !keys_->keyMayWait();
        if (timeout < 0 && !barrier_) timeout = kIdleRecheckMillis;
        if (poll(fds, watchKeys ? 2 : 1, timeout) < 0 && errno != EINTR) {
            // Nothing more could be shown: ended as a hang-up is, never a silent stop.
            client_->terminalHungUp();
            break;
        }
        if (fds[0].revents & POLLIN) drain(doorbell_);
        if (watchKeys && fds[1].revents != 0) {
            // A hang-up is not a key: the keyboard is not watched again.
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                keyboard_ = -1;
                hungUp_ = true;
            } else {
                keys_->set(KeyReadiness::kBytesWaiting);
            }
        }
        if (stopRequested_.load(std::memory_order_acquire)) break;

        repaint |= client_->handleSignalEvents();
        const bool bell = bellDue_.exchange(false, std::memory_order_acquire);
        const FrameMoment moment = look(repaint, bell);
        if (hungUp_ && moment.changes != moment.shown) client_->terminalHungUp();
        const FramePlan plan = policy_.decide(moment);
        if (plan.request != CopyRequest::kNone) askForCopy(plan.request);
        timeout = plan.sleepMillis;
        if (plan.action != FrameAction::kNone) {
            attention_.fetch_and(static_cast<uint8_t>(~kIdle), std::memory_order_relaxed);
            const FrameResult result = client_->sendFrame(plan.action, bell);
            const bool programFrameSent =
                (result == FrameResult::kSent || result == FrameResult::kFailed) &&
                moment.changes != startUpChanges_;
            if (result == FrameResult::kChanged) {
                policy_.changedWhileCopied(moment.nowMicros, changeCount());
            } else {
                policy_.frameSent(nowMicros(), result == FrameResult::kSent);
                if (result == FrameResult::kSent) takeCopyRequest();
            }
            if (plan.action == FrameAction::kRepaint && result == FrameResult::kSent) {
                repaint = false;
            }
            if (result == FrameResult::kBusy) {
                // The handed copy and the bell wait for the next try.
                if (plan.action == FrameAction::kSendHanded) copyHanded_.store(true);
                if (bell) bellDue_.store(true, std::memory_order_relaxed);
                timeout = kBusyRetryMillis;
            } else if (result == FrameResult::kFailed && bell) {
                // A bell after a frame that could not go out still rings, after the repaint.
                bellDue_.store(true, std::memory_order_relaxed);
                timeout = 0;
            } else {
                // Look again at once: the plan for what comes next.
                timeout = 0;
            }
            timeout = finishStartUp(moment, programFrameSent, timeout);
            continue;
        }
        // With nothing to wait for, the thread sleeps until it is rung, so it must be seen idle
        // first; so too with nothing unshown while it sleeps only until its next look at the
        // buffer, or the program's next change would wait for that look.
        if ((timeout < 0 || moment.changes == moment.shown) && goIdle()) timeout = 0;
        timeout = finishStartUp(moment, false, timeout);
    }
    altStack_.stopUsing();
}

}  // namespace platform::terminal
