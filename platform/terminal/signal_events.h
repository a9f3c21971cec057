// The signals the terminal device lives with.
//
// The handlers do no work of their own beyond recording the event and ringing the frame
// thread's doorbell (an eventfd); the frame thread acts on it:
//   SIGWINCH  the window changed size: repaint, clipped to the new size
//   SIGCONT   resumed: re-enter the terminal modes and repaint in full
//   SIGTSTP   restore the terminal, then stop (by SIGTSTP's default action)
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT   last frame, restore, then die by that signal
// Of the last five, a signal that was ignored at installation stays ignored.
//
// The fatal signals are handled where they happen, on an alternate signal stack: SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT always, and every other signal whose default action ends
// the process while that is its disposition at installation (SIGXCPU, SIGPIPE, SIGALRM, SIGUSR1,
// the real-time signals...). The handler restores the modes and sends the prepared restore bytes
// with async-signal-safe calls, puts the previous disposition back and lets the signal take
// its course: a fault happens again, any other signal is raised again.
//
// The start-up installs, before the terminal's modes change, the event signals' handlers and
// those of the signals the program's own instructions and calls raise: the faults, SIGABRT,
// SIGTRAP, SIGSYS, SIGPIPE and SIGXFSZ. The other fatal signals, some forty sent by another
// process or a timer (SIGUSR1, SIGALRM, SIGXCPU, the real-time signals...), are caught from the
// end of the start-up on (installRemainingSignalHandlers, which the frame thread calls once the
// program's first frame is out): one of them sent before that ends the process by its default
// action, leaving the terminal in the running modes.
//
// Each event is taken exactly once: the handlers set bits and the taker exchanges them for 0.
// No timer, no SIGALRM, no SIGIO. A handler that the program installs after start-up replaces
// the device's for good: uninstalling puts a previous handler back only where the device's is
// still there.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <string>

namespace platform::terminal {

// The events a handler records, as bits.
enum SignalEvent : uint32_t {
    kWindowResized = 1u << 0,
    kContinued = 1u << 1,
    kStopRequested = 1u << 2,
};

struct SignalSetup {
    pid_t owner = -1;          // the process whose signals these are (a fork's are passed on)
    int inputFd = -1;          // the keyboard, whose modes are restored
    int restoreFd = -1;        // a non-blocking descriptor of the terminal for the restore bytes
    int wakeFd = -1;           // an eventfd that each recorded event is written to
    termios original{};        // the modes to restore
    std::string restoreBytes;  // synchronized output ended, colours reset, cursor shown
    // The same where the terminal shows a block cursor the program asked for: its shape ended.
    std::string restoreBytesAfterBlock;
};

// Holds back, on the calling thread, every signal but the faults it may cause itself, from
// construction to destruction: what arrives meanwhile is delivered at the end, to the
// dispositions then in place. A device thread created meanwhile starts with them held.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t before_;
};

// Installs the handlers of the event signals and of the signals the program raises itself (and
// an alternate signal stack on this thread where it has none), while signals are held: a signal the
// parent left ignored gets its ignore back, and one of them that came meanwhile is dropped as the
// ignore would have. False with `error` set when that fails; nothing stays installed then.
bool installSignalHandlers(const SignalSetup& setup, const HeldSignals& held, std::string* error);

// Replaces the restore bytes (the start-up has learnt the user's cursor shape, or that Alt is to
// send ESC while the program runs), while signals are held, before any frame. False where they
// do not fit.
bool replaceRestoreBytes(const std::string& bytes, const std::string& bytesAfterBlock);

// Installs the handlers of the remaining fatal signals, each where its disposition is still the
// default, on any thread; nothing before installSignalHandlers, after uninstallSignalHandlers or
// a second time.
void installRemainingSignalHandlers();

// Puts the previous dispositions back where the device's handlers are still installed, and
// removes the alternate stack it gave this thread.
void uninstallSignalHandlers();

// The events recorded since the last call (SignalEvent bits), each returned once.
uint32_t takeSignalEvents();
// The first of SIGINT, SIGTERM, SIGHUP, SIGQUIT that arrived and has not been taken, or 0.
int takeQuitSignal();
// Whether a quit or stop waits to be taken: a write stuck on a terminal that reads nothing
// gives up for it.
bool quitOrStopPending();

// Whether the terminal shows a block cursor shape that a fatal signal's restore must end; set
// after each frame.
void noteBlockShapeShown(bool shown);
bool blockShapeNoted();

// Set once the terminal has been handed back by a fatal signal's handler: nothing may be sent
// after the restore bytes.
bool terminalHandedBack();

// Ends the process by `sig` with its default action (or, for SIGTSTP, stops it and returns
// once it is continued, or at once where the system drops the stop).
void actOnSignalByDefault(int sig);

// The signals that a thread of the device's own blocks: all but the faults it may cause itself.
void deviceThreadSignals(sigset_t* set);

}  // namespace platform::terminal
