/*
 * Measures one start of a program in a pseudo-terminal: forks it there, then runs a single poll
 * loop over the terminal's master end and a pidfd for the child. The loop feeds the output to a
 * FrameStream, notes when the first frame closes, types one space after the paint time and notes
 * the exit. It ends once the output is drained and the child is gone, and kills the child at the
 * time limit. After a successful fork the child is always reaped, and the first error found is the
 * one reported.
 */
#include "program_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "clock.h"
#include "frame_stream.h"

namespace bench {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr double kGiveUpSeconds = 10;

// The high-water mark of the process's resident set, in KiB; 0 when it cannot be read.
long residentHighWaterKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // What follows the six characters of the label is blanks and a number; strtol skips the
        // blanks and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    // One is added because the cast cuts fractions, so that poll does not wake just short of the
    // moment: 2.7 ms left is cut to 2 and returned as 3. A time past by a millisecond or more
    // gives 0.
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

ProgramRun runProgram(const std::string& program, double paintSeconds) {
    ProgramRun run;
    // Made before the fork: the child only execs.
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char all[] = "LC_ALL=C.UTF-8";
    char* const envp[] = {term, lang, all, nullptr};
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;

    int master = -1;
    const auto start = Clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        run.error = std::string("forkpty: ") + std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        execve(argv[0], argv, envp);
        // Reached only when execve fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (exited < 0) {
        run.error = std::string("pidfd_open: ") + std::strerror(errno);
        // Without the pidfd the loop below is skipped, so the child is ended here for wait4 to
        // return.
        kill(pid, SIGKILL);
    }

    FrameStream stream;
    Clock::time_point keyAt{}, keySent{};
    const Clock::time_point giveUpAt = start + seconds(kGiveUpSeconds);
    bool keyWritten = false, gone = false, drained = false, killed = false;
    while (exited >= 0 && !(drained && gone)) {
        // After the kill each wait gets a fresh second, since giveUpAt has passed and would make
        // poll return at once.
        int timeout = millisecondsUntil(killed ? Clock::now() + seconds(1) : giveUpAt);
        if (!gone && !keyWritten && stream.framesClosed() > 0) timeout = millisecondsUntil(keyAt);
        // A negative descriptor is left out: the output may end before or after the exit.
        pollfd fds[2] = {{drained ? -1 : master, POLLIN, 0}, {gone ? -1 : exited, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (ready == 0 && killed)) break;
        if (fds[0].revents != 0) {
            char buffer[65536];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                const bool first = stream.framesClosed() == 0;
                stream.feed(buffer, static_cast<std::size_t>(n));
                if (first && stream.framesClosed() > 0) {
                    run.startToFirstFrame = secondsSince(start);
                    keyAt = Clock::now() + seconds(paintSeconds);
                }
            } else if (n == 0 || errno != EINTR) {
                drained = true;  // EIO: every descriptor of the terminal's other end is closed
            }
        }
        if (!gone && fds[1].revents != 0) {
            gone = true;
            if (keyWritten) run.keyToExit = secondsSince(keySent);
        }
        if (!gone && !keyWritten && stream.framesClosed() > 0 && Clock::now() >= keyAt) {
            // Read before the key is sent, because /proc no longer gives the figure once the
            // program has exited.
            run.residentHighWaterKiB = residentHighWaterKiB(pid);
            keySent = Clock::now();
            keyWritten = write(master, " ", 1) == 1;
        }
        if (!gone && !killed && Clock::now() >= giveUpAt) {
            run.error = "no exit within " + std::to_string(static_cast<int>(kGiveUpSeconds)) + " s";
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (exited >= 0) close(exited);
    close(master);

    run.peakResidentKiB = usage.ru_maxrss;
    run.frames = stream.framesClosed();
    run.largestFrame = stream.largestFrame();
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A failed exec ends here too: the child exits with 127 having sent no frame, and this message
    // is kept over the status.
    if (run.error.empty() && !keyWritten) run.error = "no frame came before the program ended";
    if (run.error.empty() && run.exitStatus != 0) {
        run.error = "exit status " + std::to_string(run.exitStatus);
    }
    return run;
}

}  // namespace bench
