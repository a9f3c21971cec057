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
    int inputFd = -1;          // the keyboard, whose modes are restored
    int restoreFd = -1;        // a non-blocking descriptor of the terminal for the restore bytes
    int wakeFd = -1;           // an eventfd that each recorded event is written to
    termios original{};        // the modes to restore
    std::string restoreBytes;  // synchronized output ended, colours reset, cursor shown
    // The same where the terminal shows a block cursor the program asked for: its shape ended.
    std::string restoreBytesAfterBlock;
};

// Installs the handlers (and an alternate signal stack on this thread where it has none). False
// with `error` set when that fails; nothing stays installed then.
bool installSignalHandlers(const SignalSetup& setup, std::string* error);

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
void blockSignalsForDeviceThread();

}  // namespace platform::terminal
