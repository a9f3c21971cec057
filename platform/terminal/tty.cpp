#include "tty.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::terminal {

namespace {

// A wait for room looks at `giveUp` this often.
constexpr int kWaitSliceMillis = 100;

}  // namespace

int writeBounded(int fd, const char* data, std::size_t size, const WriteWait& wait,
                 WriteFunction write) {
    timespec start{};
    if (wait.limitMillis >= 0) clock_gettime(CLOCK_MONOTONIC, &start);
    bool watchInput = wait.inputFd >= 0 && wait.inputReady != nullptr;
    while (size > 0) {
        if (wait.giveUp != nullptr && wait.giveUp(wait.context)) return kWriteGaveUp;
        const ssize_t n = write(fd, data, size);
        if (n > 0) [[likely]] {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing taken and no error: it would take nothing next time either.
        if (n == 0) return EIO;
        if (errno != EAGAIN) return errno;
        int slice = kWaitSliceMillis;
        if (wait.limitMillis >= 0) {
            const long left = wait.limitMillis - millisSince(start);
            if (left <= 0) return kWriteGaveUp;
            slice = static_cast<int>(left < slice ? left : slice);
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wait.inputFd, POLLIN, 0}};
        poll(fds, watchInput ? 2 : 1, slice);
        if (watchInput && fds[1].revents != 0) {
            // Told once: the input stays readable until it is read, which is not done here.
            wait.inputReady(wait.context);
            watchInput = false;
        }
    }
    return 0;
}

int readModes(int fd, termios* modes) {
    int rc;
    do rc = tcgetattr(fd, modes);
    while (rc == -1 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int applyModes(int fd, const termios& modes) {
    int rc;
    do rc = tcsetattr(fd, TCSANOW, &modes);
    while (rc == -1 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int applyModesFromAnyGroup(int fd, const termios& modes) {
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &saved);
    const int rc = applyModes(fd, modes);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return rc;
}

namespace {

constinit volatile sig_atomic_t continuedWhileWaiting = 0;

void noteContinued(int) { continuedWhileWaiting = 1; }

// Whether the terminal stops this process when it changes the modes from the background.
bool stoppedByTerminalOutput() {
    struct sigaction disposition {};
    sigset_t blocked;
    if (sigaction(SIGTTOU, nullptr, &disposition) != 0 ||
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) {
        return false;
    }
    return disposition.sa_handler != SIG_IGN && !sigismember(&blocked, SIGTTOU);
}

}  // namespace

void waitForForeground(int fd) {
    for (;;) {
        const pid_t foreground = tcgetpgrp(fd);
        if (foreground == -1 || foreground == getpgrp()) return;
        // In the background: it waits only where the terminal would stop it.
        if (!stoppedByTerminalOutput()) return;
        // The stop comes as the terminal's own would; SIGCONT says it happened.
        struct sigaction onContinue {
        }, previous{};
        onContinue.sa_handler = noteContinued;
        sigemptyset(&onContinue.sa_mask);
        continuedWhileWaiting = 0;
        sigaction(SIGCONT, &onContinue, &previous);
        kill(0, SIGTTOU);
        sigaction(SIGCONT, &previous, nullptr);
        // Not stopped: the system drops the stop for an orphaned group, which nobody could
        // bring to the foreground. It goes on in the background, as it did before.
        if (!continuedWhileWaiting) return;
    }
}

int discardOutput(int fd) {
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &saved);
    int rc;
    do rc = tcflush(fd, TCOFLUSH);
    while (rc == -1 && errno == EINTR);
    const int error = rc == 0 ? 0 : errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return error;
}

int openNonBlockingWriter(int fd, const char* path) {
    char name[PATH_MAX];
    if (path == nullptr) {
        if (ttyname_r(fd, name, sizeof name) != 0) return -1;
        path = name;
    }
    int copy;
    do copy = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (copy == -1 && errno == EINTR);
    return copy;
}

termios runningModes(const termios& original) {
    termios modes = original;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    // ^S and ^Q are keys: output flow control would block the painter's writes after ^S.
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

bool windowSize(int fd, int* columns, int* rows) {
    winsize size{};
    int rc;
    do rc = ioctl(fd, TIOCGWINSZ, &size);
    while (rc == -1 && errno == EINTR);
    if (rc != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

long millisSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace platform::terminal
