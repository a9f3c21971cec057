// The system calls on the terminal, each checked and retried on EINTR on the spot. Everything
// here is async-signal-safe, so the signal handlers may use it too.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

namespace platform::terminal {

// The write call; tests script it.
using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);

inline constexpr int kWriteGaveUp = -1;

// How a write waits for a terminal that takes nothing. Every function given must be
// async-signal-safe.
struct WriteWait {
    int limitMillis = -1;  // in all; -1: as long as it takes
    // Asked before each write and while waiting: true stops the write.
    bool (*giveUp)(void* context) = nullptr;
    // While it waits: a descriptor watched for input, and what is told (once) when some comes.
    int inputFd = -1;
    void (*inputReady)(void* context) = nullptr;
    void* context = nullptr;
};

// Writes all `size` bytes to the non-blocking `fd`, carrying on after partial writes and EINTR
// and waiting in poll() while the terminal takes nothing, as `wait` says. 0; the errno that
// stopped it (EIO when the terminal has gone away, or when a write takes nothing); or
// kWriteGaveUp when the wait ran out or `giveUp` said so. Async-signal-safe: the device's
// threads and the signal handlers all write through it.
int writeBounded(int fd, const char* data, std::size_t size, const WriteWait& wait = {},
                 WriteFunction write = ::write);

// tcgetattr / tcsetattr(TCSANOW); 0 or errno.
int readModes(int fd, termios* modes);
int applyModes(int fd, const termios& modes);
// applyModes with SIGTTOU blocked on this thread: from a background process group the modes
// change instead of the process being stopped (which would keep a stopped job from ever
// acting on SIGTERM). Not for signal handlers, which block SIGTTOU themselves.
int applyModesFromAnyGroup(int fd, const termios& modes);

// Started in a background process group of the terminal `fd` (`prog &`), stops the process
// group as the terminal would stop a full-screen program that changes its modes (SIGTTOU), and
// returns once the group is in the foreground. Returns at once where `fd` is not this process's
// controlling terminal, where SIGTTOU is ignored or blocked (the parent wants it to run there),
// and where the stop does not happen (an orphaned process group). Call it before any handler
// for SIGTERM or SIGHUP is installed, so that those end a waiting process at once.
void waitForForeground(int fd);

// Throws away what the terminal `fd` has not yet taken of its output (tcflush), with SIGTTOU
// blocked as applyModesFromAnyGroup does; 0 or errno.
int discardOutput(int fd);

// The terminal of `fd` opened once more, for writing, non-blocking: a description of its own,
// so the flag changes nobody else's writes. `path` is where `fd` was opened, where the caller
// knows it (nullptr: the name is looked up). -1 when it cannot be opened.
int openNonBlockingWriter(int fd, const char* path);

// The modes the device runs in: non-canonical (every byte readable at once), no echo, no output
// flow control (^S). Signals from the keyboard (^C, ^Z) stay on, and output processing is left
// as it was.
termios runningModes(const termios& original);

// The window size in columns and rows; false when the terminal does not say.
bool windowSize(int fd, int* columns, int* rows);

// How long a restore after a signal waits for a terminal that reads nothing (for the last frame
// and for the restore bytes each): a slow reader gets them, one that has stopped does not hold
// the signal back.
inline constexpr int kRestoreWaitMillis = 1000;

// Milliseconds on the monotonic clock since `start`.
long millisSince(const timespec& start);

}  // namespace platform::terminal
