#include "signal_events.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tty.h"

namespace platform::terminal {

SignalFlags signalFlags;

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHandledSignals[] = {SIGALRM, SIGIO,   SIGWINCH, SIGCONT, SIGTSTP,
                                   SIGINT,  SIGTERM, SIGHUP,   SIGQUIT};
constexpr int kHandledCount = sizeof kHandledSignals / sizeof kHandledSignals[0];
constexpr long kMicrosPerFrame = 1000000 / kFramesPerSecond;
// The first tick comes soon after start-up, so the program's first drawing (start-up runs just
// before main) is on the screen within a couple of milliseconds instead of a frame's time.
constexpr long kMicrosToFirstFrame = 1000;

// What the fallback in the clock handler needs, fixed at installation.
struct Fallback {
    int inputFd = -1;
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

void restoreTerminalNow() {
    applyModes(fallback.inputFd, fallback.original);
    writeAll(fallback.outputFd, fallback.bytes, fallback.size);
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
    fallback.outputFd = outputFd;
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
        action.sa_handler = handlerFor(kHandledSignals[i]);
        if (sigaction(kHandledSignals[i], &action, &previous[i]) != 0) {
            *error = std::string("cannot install a signal handler: ") + std::strerror(errno);
            restorePrevious(i);
            return false;
        }
    }
    if (int rc = setClock(kMicrosToFirstFrame, kMicrosPerFrame)) {
        *error = std::string("cannot start the frame clock: ") + std::strerror(rc);
        restorePrevious(kHandledCount);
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
    installed = false;
}

void actOnSignalByDefault(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    const bool stop = sig == SIGTSTP;
    // A stop always stops, even in an orphaned process group, where SIGTSTP would be dropped.
    const int raised = stop ? SIGSTOP : sig;
    if (!stop) sigaction(sig, &action, &old);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, raised);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(raised);
    if (!stop) sigaction(sig, &old, nullptr);
}

}  // namespace platform::terminal
