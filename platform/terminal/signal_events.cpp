#include "signal_events.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tty.h"

namespace platform::terminal {

SignalFlags signalFlags;

namespace {

constexpr int kHandledSignals[] = {SIGALRM, SIGIO,   SIGWINCH, SIGCONT, SIGTSTP,
                                   SIGINT,  SIGTERM, SIGHUP,   SIGQUIT};
constexpr int kHandledCount = sizeof kHandledSignals / sizeof kHandledSignals[0];
// Signals a parent may have set to be ignored (nohup, a shell without job control); they stay
// ignored.
constexpr int kLeftIgnored[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP};
// How long a signal's restore waits for a terminal that reads nothing before giving up on the
// restore bytes: a slow reader gets them, one that has stopped does not hold the signal back.
constexpr int kRestoreWaitMillis = 1000;
constexpr long kMicrosPerFrame = 1000000 / kFramesPerSecond;
// The first tick comes soon after start-up, so the program's first drawing (start-up runs just
// before main) is on the screen within a couple of milliseconds instead of a frame's time.
constexpr long kMicrosToFirstFrame = 1000;

// What the fallback in the clock handler needs, fixed at installation.
struct Fallback {
    int inputFd = -1;
    // The terminal opened once more, non-blocking: a description of its own, so the flag
    // changes nobody else's writes. -1 when it cannot be opened; the restore then has the modes
    // only.
    int outputFd = -1;
    termios original{};
    char bytes[512];
    std::size_t size = 0;
    volatile sig_atomic_t waitingTicks = 0;
};
Fallback fallback;

struct sigaction previous[kHandledCount];
bool installed = false;
bool asyncInput = false;
int asyncFd = -1;

int openNonBlocking(int fd) {
    char path[PATH_MAX];
    if (ttyname_r(fd, path, sizeof path) != 0) return -1;
    int copy;
    do copy = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (copy == -1 && errno == EINTR);
    return copy;
}

long millisSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Writes the restore bytes without ever blocking in write, waiting for room at most
// kRestoreWaitMillis in all. The bytes start with ESC, which ends any escape sequence that an
// interrupted frame left unfinished.
void writeRestoreBytes() {
    const int fd = fallback.outputFd;
    if (fd < 0) return;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const char* data = fallback.bytes;
    std::size_t left = fallback.size;
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) return;
        const long wait = kRestoreWaitMillis - millisSince(start);
        if (wait <= 0) return;
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, static_cast<int>(wait));
    }
}

// In the clock handler, with every handled signal blocked: nothing here may block for long.
void restoreTerminalNow() {
    applyModes(fallback.inputFd, fallback.original);
    writeRestoreBytes();
}

void onClock(int) {
    const int saved = errno;
    signalFlags.frameDue = 1;
    signalFlags.checkInput = 1;
    signalFlags.pending = 1;
    const bool waiting = signalFlags.quitSignal || signalFlags.stopRequested;
    if (waiting) fallback.waitingTicks = fallback.waitingTicks + 1;
    if (waiting && fallback.waitingTicks >= kTicksBeforeFallback) {
        fallback.waitingTicks = 0;
        restoreTerminalNow();
        if (signalFlags.quitSignal) {
            actOnSignalByDefault(signalFlags.quitSignal);
        } else {
            signalFlags.stopRequested = 0;
            actOnSignalByDefault(SIGTSTP);
            // Continued, or never stopped: the next service call enters the modes again.
            signalFlags.resumed = 1;
        }
    }
    errno = saved;
}

void onInput(int) {
    signalFlags.checkInput = 1;
    signalFlags.pending = 1;
}

void onResize(int) {
    signalFlags.resized = 1;
    signalFlags.pending = 1;
}

void onContinue(int) {
    signalFlags.resumed = 1;
    signalFlags.pending = 1;
}

void onStop(int) {
    fallback.waitingTicks = 0;
    signalFlags.stopRequested = 1;
    signalFlags.pending = 1;
}

void onQuit(int sig) {
    if (!signalFlags.quitSignal) {
        fallback.waitingTicks = 0;
        signalFlags.quitSignal = sig;
    }
    signalFlags.pending = 1;
}

using Handler = void (*)(int);

Handler handlerFor(int sig) {
    switch (sig) {
        case SIGALRM:
            return onClock;
        case SIGIO:
            return onInput;
        case SIGWINCH:
            return onResize;
        case SIGCONT:
            return onContinue;
        case SIGTSTP:
            return onStop;
        default:
            return onQuit;
    }
}

// Ticks first after `firstMicros`, then every `intervalMicros`; 0 for the first stops the clock.
int setClock(long firstMicros, long intervalMicros) {
    itimerval clock{};
    clock.it_value.tv_usec = firstMicros;
    clock.it_interval.tv_usec = intervalMicros;
    return setitimer(ITIMER_REAL, &clock, nullptr) == 0 ? 0 : errno;
}

int fcntlRetried(int fd, int command, long argument) {
    int rc;
    do rc = fcntl(fd, command, argument);
    while (rc == -1 && errno == EINTR);
    return rc;
}

// SIGIO on input, so a key is seen within microseconds instead of at the next clock tick. When
// the terminal refuses, the clock's check is the fallback.
void enableAsyncInput(int fd) {
    const int flags = fcntlRetried(fd, F_GETFL, 0);
    if (flags == -1 || fcntlRetried(fd, F_SETOWN, getpid()) == -1) return;
    if (fcntlRetried(fd, F_SETFL, flags | O_ASYNC) == -1) return;
    asyncInput = true;
    asyncFd = fd;
}

void disableAsyncInput() {
    if (!asyncInput) return;
    const int flags = fcntlRetried(asyncFd, F_GETFL, 0);
    if (flags != -1) fcntlRetried(asyncFd, F_SETFL, flags & ~O_ASYNC);
    asyncInput = false;
    asyncFd = -1;
}

void restorePrevious(int count) {
    for (int i = 0; i < count; ++i) sigaction(kHandledSignals[i], &previous[i], nullptr);
}

bool leftIgnored(int sig, const struct sigaction& old) {
    if (old.sa_handler != SIG_IGN) return false;
    for (int ignorable : kLeftIgnored) {
        if (sig == ignorable) return true;
    }
    return false;
}

void closeFallbackOutput() {
    if (fallback.outputFd >= 0) close(fallback.outputFd);
    fallback.outputFd = -1;
}

}  // namespace

bool installSignalHandlers(int inputFd, int outputFd, const termios& original,
                           const std::string& restoreBytes, std::string* error) {
    if (installed) {
        *error = "the terminal device is already running";
        return false;
    }
    if (restoreBytes.size() > sizeof fallback.bytes) {
        *error = "the terminal's reset sequence is too long";
        return false;
    }
    fallback.inputFd = inputFd;
    fallback.outputFd = openNonBlocking(outputFd);
    fallback.original = original;
    std::memcpy(fallback.bytes, restoreBytes.data(), restoreBytes.size());
    fallback.size = restoreBytes.size();
    fallback.waitingTicks = 0;
    signalFlags = SignalFlags{};
    // Keys typed before the start are waiting already.
    signalFlags.checkInput = 1;
    signalFlags.pending = 1;

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int sig : kHandledSignals) sigaddset(&action.sa_mask, sig);
    // Restarted, so the program's own blocking calls do not see EINTR 60 times a second.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kHandledCount; ++i) {
        const int sig = kHandledSignals[i];
        action.sa_handler = handlerFor(sig);
        const bool ok = sigaction(sig, nullptr, &previous[i]) == 0 &&
                        (leftIgnored(sig, previous[i]) || sigaction(sig, &action, nullptr) == 0);
        if (!ok) {
            *error = std::string("cannot install a signal handler: ") + std::strerror(errno);
            restorePrevious(i);
            closeFallbackOutput();
            return false;
        }
    }
    if (int rc = setClock(kMicrosToFirstFrame, kMicrosPerFrame)) {
        *error = std::string("cannot start the frame clock: ") + std::strerror(rc);
        restorePrevious(kHandledCount);
        closeFallbackOutput();
        return false;
    }
    enableAsyncInput(inputFd);
    installed = true;
    return true;
}

void uninstallSignalHandlers() {
    if (!installed) return;
    setClock(0, 0);
    // Before SIGIO's default action (terminate) comes back.
    disableAsyncInput();
    restorePrevious(kHandledCount);
    closeFallbackOutput();
    installed = false;
}

void actOnSignalByDefault(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    sigaction(sig, &action, &old);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // A quit signal ends the process here. SIGTSTP stops it until SIGCONT; in an orphaned
    // process group, which nobody could continue, the system drops it and it returns at once.
    raise(sig);
    sigaction(sig, &old, nullptr);
}

}  // namespace platform::terminal
