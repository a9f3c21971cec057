#include "program_figures.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "frame_stream.h"
#include "printed_text.h"
#include "pseudo_terminal.h"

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
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// Whether a read holds nothing but the start-up's questions of where the cursor is (and of its
// shape and the Alt key's mode, asked with it): that is no frame, though no frame is open after
// it.
bool onlyCursorQueries(const char* data, std::size_t size) {
    static constexpr std::string_view kQueries[] = {"\x1b[6n", "\x1bP$q q\x1b\\", "\x1b[?1036$p"};
    std::string_view rest(data, size);
    for (bool found = true; found;) {
        found = false;
        for (const std::string_view query : kQueries) {
            if (rest.starts_with(query)) {
                rest.remove_prefix(query.size());
                found = true;
            }
        }
    }
    return rest.empty();
}

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

struct ProgramRun {
    std::string error;              // empty when the run went as planned
    double startToFirstFrame = 0;   // seconds from fork to the close of the first frame
    double startToFirstGlyph = -1;  // seconds from fork to the read that printed a glyph; -1: none
    double keyToExit = 0;           // seconds from writing the key to the process's exit
    long peakResidentKiB = 0;       // ru_maxrss from wait4
    long residentHighWaterKiB = 0;  // VmHWM from /proc just before the key, as a cross-check
    uint64_t frames = 0;
    uint64_t largestFrame = 0;  // bytes
    int exitStatus = -1;
};

// Starts `program` in an 80 × 25 pseudo-terminal with TERM=xterm-256color and a UTF-8 locale,
// lets it paint for `paintSeconds` after its first frame, types a space and waits for it to
// exit.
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
        _exit(127);
    }
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (exited < 0) {
        run.error = std::string("pidfd_open: ") + std::strerror(errno);
        kill(pid, SIGKILL);
    }

    FrameStream stream;
    PrintedText printed;
    test_support::CursorQueryAnswerer answerer;
    Clock::time_point keyAt{}, keySent{};
    const Clock::time_point giveUpAt = start + seconds(kGiveUpSeconds);
    bool keyWritten = false, gone = false, drained = false, killed = false, framed = false;
    while (exited >= 0 && !(drained && gone)) {
        int timeout = millisecondsUntil(killed ? Clock::now() + seconds(1) : giveUpAt);
        if (!gone && !keyWritten && framed) timeout = millisecondsUntil(keyAt);
        // A negative descriptor is left out: the output may end before or after the exit.
        pollfd fds[2] = {{drained ? -1 : master, POLLIN, 0}, {gone ? -1 : exited, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (ready == 0 && killed)) break;
        if (fds[0].revents != 0) {
            char buffer[65536];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                stream.feed(buffer, static_cast<std::size_t>(n));
                answerer.feed(master, buffer, static_cast<std::size_t>(n));
                // A glyph: anything printed but a space (the opening clears the screen).
                if (run.startToFirstGlyph < 0 &&
                    printed.feed(buffer, static_cast<std::size_t>(n)).find_first_not_of(' ') !=
                        std::string::npos) {
                    run.startToFirstGlyph = secondsSince(start);
                }
                // The first frame has ended at its closing marker, or with a read that leaves no
                // frame open: a short frame may come without markers.
                if (!framed && (stream.framesClosed() > 0 || !stream.inFrame()) &&
                    !onlyCursorQueries(buffer, static_cast<std::size_t>(n))) {
                    framed = true;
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
        if (!gone && !keyWritten && framed && Clock::now() >= keyAt) {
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
    if (run.error.empty() && !keyWritten) run.error = "no frame came before the program ended";
    if (run.error.empty() && run.exitStatus != 0) {
        run.error = "exit status " + std::to_string(run.exitStatus);
    }
    return run;
}

// The reference program, built beside the benchmark; empty when it is not there.
std::string referenceProgram() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<std::size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "glyphs-bench-reference";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// Long enough for a few frames, so the key arrives while the program paints at full speed.
constexpr double kPaintSeconds = 0.05;
constexpr double kKiBPerMiB = 1024;

}  // namespace

void addProgramFigures(const Options& options, uint64_t fullRepaintBytes, Table& table) {
    table.section(4, "the real program (" + options.program + ") in an 80x25 pseudo-terminal, " +
                         std::to_string(options.programRuns) + " runs");
    std::vector<double> firstFrameMs, firstGlyphMs, keyToExitMs, peakMiB, highWaterMiB;
    std::vector<double> referenceFirstFrameMs, referenceKeyToExitMs;
    uint64_t largestFrame = 0;
    std::string firstError;
    int failed = 0;
    const std::string reference = referenceProgram();
    for (int i = 0; i < options.programRuns; ++i) {
        // The reference runs just before each start of the program, so both see the same load.
        if (!reference.empty()) {
            const ProgramRun floor = runProgram(reference, kPaintSeconds);
            if (floor.error.empty()) {
                referenceFirstFrameMs.push_back(floor.startToFirstFrame * 1e3);
                referenceKeyToExitMs.push_back(floor.keyToExit * 1e3);
            }
        }
        const ProgramRun run = runProgram(options.program, kPaintSeconds);
        if (!run.error.empty()) {
            if (firstError.empty()) firstError = run.error;
            ++failed;
            continue;
        }
        firstFrameMs.push_back(run.startToFirstFrame * 1e3);
        if (run.startToFirstGlyph >= 0) firstGlyphMs.push_back(run.startToFirstGlyph * 1e3);
        keyToExitMs.push_back(run.keyToExit * 1e3);
        peakMiB.push_back(static_cast<double>(run.peakResidentKiB) / kKiBPerMiB);
        highWaterMiB.push_back(static_cast<double>(run.residentHighWaterKiB) / kKiBPerMiB);
        largestFrame = std::max(largestFrame, run.largestFrame);
    }
    if (failed > 0) {
        table.note(std::to_string(failed) +
                   " runs failed and are left out; the first: " + firstError);
    }
    if (firstFrameMs.empty()) return;

    table.add("start to first frame (fork to its end)", "ms", summarize(firstFrameMs),
              Goal::atMost(3, "<= 3 ms"));
    table.add("start to first glyph printed (fork to its read)", "ms", summarize(firstGlyphMs));
    if (firstGlyphMs.size() < firstFrameMs.size()) {
        table.note(std::to_string(firstFrameMs.size() - firstGlyphMs.size()) +
                   " runs printed no glyph before the key");
    }
    const double p99 = percentile(keyToExitMs, 99);
    table.addJudged("key to exit", "ms", summarize(keyToExitMs), p99, Goal::atMost(5, "p99 <= 5"));
    table.addSingle("key to exit, 99th percentile (nearest rank)", "ms", p99,
                    static_cast<int>(keyToExitMs.size()), Goal::atMost(5, "<= 5 ms"));
    if (!referenceFirstFrameMs.empty()) {
        // The same two figures for a program that does nothing but open the terminal, send an
        // empty frame and wait for the key: what the machine itself takes at this load.
        const int runs = static_cast<int>(referenceFirstFrameMs.size());
        table.add("  reference program: start to its empty frame", "ms",
                  summarize(referenceFirstFrameMs));
        table.add("  reference program: key to exit", "ms", summarize(referenceKeyToExitMs));
        table.addSingle("  reference program: key to exit, 99th percentile", "ms",
                        percentile(referenceKeyToExitMs, 99), runs);
    } else {
        table.note("no reference program (glyphs-bench-reference) beside the benchmark");
    }
    table.add("peak resident memory (wait4 ru_maxrss)", "MiB", summarize(peakMiB),
              Goal::atMost(3, "<= 3 MiB"));
    table.add("  cross-check: VmHWM read just before the key", "MiB", summarize(highWaterMiB));
    // 0: section 3, which measures the full repaint, did not run.
    const std::string repaint =
        fullRepaintBytes > 0 ? " (full repaint in 3: " + std::to_string(fullRepaintBytes) + ")"
                             : "";
    table.addSingle("largest frame in any run" + repaint, "bytes",
                    static_cast<double>(largestFrame), static_cast<int>(firstFrameMs.size()));
}

}  // namespace bench
