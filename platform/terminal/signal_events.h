// The signals the terminal device lives with, turned into flags.
//
// Handlers only set flags; the device looks at them on its next service call (one load of
// `pending` on the hot path) and does the work there, where it may render and allocate:
//   SIGALRM   the frame clock, 60 times a second: a frame is due and the keyboard is checked
//   SIGIO     input arrived on the terminal (O_ASYNC): the keyboard is checked at once
//   SIGWINCH  the window changed size: repaint, clipped to the new size
//   SIGCONT   resumed: re-enter the terminal modes and repaint in full
//   SIGTSTP   restore the terminal, then stop (by SIGTSTP's default action)
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT   last frame, restore, then die by that signal
// Of these last five, a signal that was ignored at installation stays ignored.
// A program that stops calling services (or is blocked writing to a terminal that reads
// nothing) would never see a stop or a quit, so the clock handler does the async-signal-safe
// part itself when one has waited for kTicksBeforeFallback ticks: the modes, and the prepared
// restore bytes on a non-blocking description of the terminal, given up after a bounded wait.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace platform::terminal {

struct SignalFlags {
    volatile sig_atomic_t pending;  // any of the below
    volatile sig_atomic_t frameDue;
    volatile sig_atomic_t checkInput;
    volatile sig_atomic_t resized;
    volatile sig_atomic_t resumed;
    volatile sig_atomic_t stopRequested;
    volatile sig_atomic_t quitSignal;  // the terminating signal that arrived, or 0
};

extern SignalFlags signalFlags;

inline constexpr int kFramesPerSecond = 60;
inline constexpr int kTicksBeforeFallback = 6;

// Installs the handlers, the frame clock and input notification on `inputFd`. What the
// fallback needs (the original modes of `inputFd`, the bytes that reset `outputFd` and a
// non-blocking descriptor for it) is prepared now. False with `error` set when a handler or the
// clock cannot be installed; nothing stays installed then.
bool installSignalHandlers(int inputFd, int outputFd, const termios& original,
                           const std::string& restoreBytes, std::string* error);

// Stops the clock and input notification and puts the previous handlers back.
void uninstallSignalHandlers();

// Ends the process by `sig` with its default action (or, for SIGTSTP, stops it and returns
// once it is continued, or at once where the system drops the stop).
void actOnSignalByDefault(int sig);

}  // namespace platform::terminal
