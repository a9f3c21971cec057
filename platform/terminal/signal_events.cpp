#include "signal_events.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "alt_stack.h"
#include "tty.h"

namespace platform::terminal {
namespace {

// Recorded by the handlers, taken by the frame thread. Lock-free, so safe in a handler.
// Constant-initialised, like everything here: the start-up installs the handlers from another
// unit's static initialiser, which may run before this unit's own.
constinit std::atomic<uint32_t> recordedEvents{0};
constinit std::atomic<int> recordedQuit{0};
constinit std::atomic<bool> handedBack{false};
constinit std::atomic<bool> blockShapeShown{false};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int kEventSignals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals a parent may have set to be ignored (nohup, a shell without job control); they stay
// ignored.
constexpr int kLeftIgnored[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP};
// The faults and abort(): caught whatever their disposition, which is then passed on to.
constexpr int kAlwaysFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Faults that happen again when the handler returns, now to the previous disposition. A trap
// is not one of them: the CPU reports it after the instruction, so it is raised again.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS};
// What the CPU may raise on the thread that caused it; a device thread never blocks these.
constexpr int kRaisedByTheCpu[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// Signals whose default action ends the process, caught where that is their disposition at
// installation; the real-time signals join them.
constexpr int kFatalByDefault[] = {SIGXCPU,   SIGXFSZ, SIGPIPE, SIGUSR1, SIGUSR2, SIGTRAP,  SIGSYS,
                                   SIGVTALRM, SIGPROF, SIGALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
// Of those, the ones the program's own instructions and calls raise (a breakpoint, a bad system
// call, a write to a closed pipe or past the file size limit), which may come at any moment:
// caught from the start. The others are sent, by another process or a timer, and are caught
// from the end of the start-up on.
constexpr int kRaisedByTheProgram[] = {SIGTRAP, SIGSYS, SIGPIPE, SIGXFSZ};

// What the handlers need, fixed at installation.
struct Prepared {
    pid_t owner = -1;  // a forked child is not the device's: its signals take their course
    int inputFd = -1;
    int restoreFd = -1;
    int wakeFd = -1;
    termios original{};
    // The restore bytes, and those for a terminal that shows the program's block cursor.
    char bytes[512] = {};
    std::size_t size = 0;
    char bytesAfterBlock[512] = {};
    std::size_t sizeAfterBlock = 0;
};
constinit Prepared prepared;

// The dispositions below are changed under this lock: the frame thread installs the remaining
// handlers while the program's thread may be uninstalling them all.
constinit std::mutex installing;
constinit struct sigaction previous[NSIG] = {};
constinit bool caught[NSIG] = {};
constinit bool installed = false;
constinit bool remainingInstalled = false;
// The program's thread's, where it has none of its own: enough for the restore, and for the
// handler that the signal is passed on to.
constinit AltStack programStack;

bool contains(const auto& list, int sig) {
    return std::find(std::begin(list), std::end(list), sig) != std::end(list);
}

// The restore bytes, those that end a block cursor where one is shown. They start with ESC,
// which ends any escape sequence that an interrupted frame left unfinished.
void writeRestoreBytes() {
    if (prepared.restoreFd < 0) return;
    if (blockShapeShown.load(std::memory_order_relaxed)) {
        writeBounded(prepared.restoreFd, prepared.bytesAfterBlock, prepared.sizeAfterBlock,
                     {.limitMillis = kRestoreWaitMillis});
    } else {
        writeBounded(prepared.restoreFd, prepared.bytes, prepared.size,
                     {.limitMillis = kRestoreWaitMillis});
    }
}

void ringDoorbell() {
    const uint64_t one = 1;
    // A full counter still wakes the reader; nothing to do about a failure in a handler.
    [[maybe_unused]] const ssize_t n = write(prepared.wakeFd, &one, sizeof one);
}

// In a process forked from the device's, which has no frame thread: as without the device.
void passOn(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    // Blocked while this handler runs: unblocked, it takes its default action at once (for the
    // signals whose default is to ignore, nothing happens, and the handler returns).
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

void onEvent(int sig) {
    const int saved = errno;
    if (getpid() != prepared.owner) {
        passOn(sig);
        errno = saved;
        return;
    }
    switch (sig) {
        case SIGWINCH:
            recordedEvents.fetch_or(kWindowResized);
            break;
        case SIGCONT:
            recordedEvents.fetch_or(kContinued);
            break;
        case SIGTSTP:
            recordedEvents.fetch_or(kStopRequested);
            break;
        default: {
            // The first quit wins; later ones end the process the same way.
            int none = 0;
            recordedQuit.compare_exchange_strong(none, sig);
            break;
        }
    }
    ringDoorbell();
    errno = saved;
}

void onFatal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    if (getpid() == prepared.owner && !handedBack.exchange(true)) {
        writeRestoreBytes();
        // SIGTTOU is blocked here, so a background process restores without being stopped.
        applyModes(prepared.inputFd, prepared.original);
    }
    sigaction(sig, &previous[sig], nullptr);
    // A fault raised by the kernel happens again on return, to the previous disposition, with
    // its own details; anything else is raised again.
    if (info != nullptr && info->si_code > 0 && contains(kFaults, sig)) {
        errno = saved;
        return;
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    errno = saved;
}

bool fatalByDefault(int sig) {
    return contains(kFatalByDefault, sig) || (sig >= SIGRTMIN && sig <= SIGRTMAX);
}

bool leftIgnored(int sig, const struct sigaction& old) {
    return old.sa_handler == SIG_IGN && contains(kLeftIgnored, sig);
}

void restorePrevious() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!caught[sig]) continue;
        caught[sig] = false;
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0) continue;
        const bool ours =
            (now.sa_flags & SA_SIGINFO) ? now.sa_sigaction == onFatal : now.sa_handler == onEvent;
        if (ours) sigaction(sig, &previous[sig], nullptr);
    }
}

// Restarted, so the program's own blocking calls see no EINTR; SIGTTOU blocked, so a mode
// change from a background process group never stops the process.
struct sigaction eventAction() {
    struct sigaction event {};
    event.sa_handler = onEvent;
    event.sa_flags = SA_RESTART;
    sigemptyset(&event.sa_mask);
    for (int sig : kEventSignals) sigaddset(&event.sa_mask, sig);
    sigaddset(&event.sa_mask, SIGTTOU);
    return event;
}

struct sigaction fatalAction() {
    struct sigaction fatal {};
    fatal.sa_sigaction = onFatal;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigfillset(&fatal.sa_mask);
    return fatal;
}

// Installs `action` for `sig`, keeping what was there in previous[sig]: one call, where a query
// and then an install would be two.
bool install(int sig, const struct sigaction& action, std::string* error) {
    if (sigaction(sig, &action, &previous[sig]) != 0) {
        *error = std::string("cannot install a handler for ") + strsignal(sig) + ": " +
                 std::strerror(errno);
        return false;
    }
    caught[sig] = true;
    return true;
}

}  // namespace

HeldSignals::HeldSignals() {
    sigset_t held;
    deviceThreadSignals(&held);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

bool replaceRestoreBytes(const std::string& bytes, const std::string& bytesAfterBlock) {
    std::lock_guard lock(installing);
    if (bytes.size() > sizeof prepared.bytes ||
        bytesAfterBlock.size() > sizeof prepared.bytesAfterBlock) {
        return false;
    }
    std::memcpy(prepared.bytes, bytes.data(), bytes.size());
    prepared.size = bytes.size();
    std::memcpy(prepared.bytesAfterBlock, bytesAfterBlock.data(), bytesAfterBlock.size());
    prepared.sizeAfterBlock = bytesAfterBlock.size();
    return true;
}

bool installSignalHandlers(const SignalSetup& setup, const HeldSignals&, std::string* error) {
    std::lock_guard lock(installing);
    if (installed) {
        *error = "the terminal device is already running";
        return false;
    }
    if (setup.restoreBytes.size() > sizeof prepared.bytes ||
        setup.restoreBytesAfterBlock.size() > sizeof prepared.bytesAfterBlock) {
        *error = "the terminal's reset sequence is too long";
        return false;
    }
    prepared.owner = setup.owner;
    prepared.inputFd = setup.inputFd;
    prepared.restoreFd = setup.restoreFd;
    prepared.wakeFd = setup.wakeFd;
    prepared.original = setup.original;
    std::memcpy(prepared.bytes, setup.restoreBytes.data(), setup.restoreBytes.size());
    prepared.size = setup.restoreBytes.size();
    std::memcpy(prepared.bytesAfterBlock, setup.restoreBytesAfterBlock.data(),
                setup.restoreBytesAfterBlock.size());
    prepared.sizeAfterBlock = setup.restoreBytesAfterBlock.size();
    blockShapeShown.store(false);
    recordedEvents.store(0);
    recordedQuit.store(0);
    handedBack.store(false);

    const struct sigaction event = eventAction();
    const struct sigaction fatal = fatalAction();
    const auto installOrUndo = [&](int sig, const struct sigaction& action) {
        if (install(sig, action, error)) return true;
        restorePrevious();
        return false;
    };
    for (int sig : kEventSignals) {
        if (!installOrUndo(sig, event)) return false;
        // Ignored by the parent: ignored again before any of it is delivered, which drops what
        // came meanwhile, so it is never caught.
        if (leftIgnored(sig, previous[sig])) {
            sigaction(sig, &previous[sig], nullptr);
            caught[sig] = false;
        }
    }
    for (int sig : kAlwaysFatal) {
        if (!installOrUndo(sig, fatal)) return false;
    }
    for (int sig : kRaisedByTheProgram) {
        // Like the others that only end the process by default, left alone where the system
        // keeps it for itself.
        if (sigaction(sig, &fatal, &previous[sig]) != 0) continue;
        caught[sig] = true;
        // Left to a handler or an ignore the program already had.
        if (previous[sig].sa_handler != SIG_DFL) {
            sigaction(sig, &previous[sig], nullptr);
            caught[sig] = false;
        }
    }
    // A stack overflow on the program's thread is restored too.
    programStack.use();
    installed = true;
    remainingInstalled = false;
    return true;
}

void installRemainingSignalHandlers() {
    std::lock_guard lock(installing);
    if (!installed || remainingInstalled) return;
    remainingInstalled = true;
    const struct sigaction fatal = fatalAction();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (contains(kEventSignals, sig) || contains(kAlwaysFatal, sig) ||
            contains(kRaisedByTheProgram, sig) || !fatalByDefault(sig)) {
            continue;
        }
        // A signal that only ends the process by default is left to a handler or an ignore that
        // is already there. Looked at first, off the program's way, so that an ignore is never
        // replaced even for a moment.
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        // A signal the system keeps for itself (a debugger's or valgrind's real-time ones)
        // cannot be caught and is left alone.
        if (sigaction(sig, &fatal, &previous[sig]) != 0) continue;
        caught[sig] = true;
        // The program set one of its own in between: it stays.
        if (previous[sig].sa_handler != SIG_DFL) {
            sigaction(sig, &previous[sig], nullptr);
            caught[sig] = false;
        }
    }
}

void uninstallSignalHandlers() {
    std::lock_guard lock(installing);
    if (!installed) return;
    restorePrevious();
    programStack.stopUsing();
    installed = false;
}

uint32_t takeSignalEvents() { return recordedEvents.exchange(0); }

int takeQuitSignal() { return recordedQuit.exchange(0); }

bool quitOrStopPending() {
    return recordedQuit.load(std::memory_order_relaxed) != 0 ||
           (recordedEvents.load(std::memory_order_relaxed) & kStopRequested) != 0;
}

void noteBlockShapeShown(bool shown) { blockShapeShown.store(shown, std::memory_order_relaxed); }

bool blockShapeNoted() { return blockShapeShown.load(std::memory_order_relaxed); }

bool terminalHandedBack() { return handedBack.load(std::memory_order_relaxed); }

void actOnSignalByDefault(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    sigaction(sig, &action, &old);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigset_t mask;
    pthread_sigmask(SIG_UNBLOCK, &set, &mask);
    // A quit signal ends the process here. SIGTSTP stops it until SIGCONT; in an orphaned
    // process group, which nobody could continue, the system drops it and it returns at once.
    raise(sig);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    // Back to the device's handler, unless the program has put its own meanwhile.
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_DFL) sigaction(sig, &old, nullptr);
}

void deviceThreadSignals(sigset_t* set) {
    sigfillset(set);
    for (int sig : kRaisedByTheCpu) sigdelset(set, sig);
}

}  // namespace platform::terminal
