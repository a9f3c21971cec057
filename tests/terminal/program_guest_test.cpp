// The terminal device as a guest in someone else's program, on a pseudo-terminal: the program's
// sleeps and its own alarm are left alone, what it writes shows while it sleeps, a wait for a
// key costs nothing, every fatal signal restores the terminal, and job control and signals
// blocked by the parent do not get in the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "program_on_terminal.h"
#include "pseudo_terminal.h"

using test_support::Emulator;
using test_support::eventually;
using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;
using test_support::sameModes;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kProbe = TERMINAL_PROBE_PATH;
constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kResetColours = "\x1b[m";   // xterm-256color's sgr0 ends with it
constexpr const char* kDiamond = "\xe2\x99\xa6";  // the probe's row ends with ♦
constexpr int kColumns = 80;
constexpr int kRows = 25;
// An interactive bash with job control, prompting "$ ". No line editing, so the shell leaves the
// terminal's modes as they are and a change a program made would stay.
const std::vector<std::string> kInteractiveShell = {
    "/bin/sh", "-c",
    "PS1='$ ' exec bash --norc --noprofile --noediting -i </dev/tty >/dev/tty 2>&1"};

// No core files from the crashes below; the signal still ends each process the same way.
class NoCoreFiles : public ::testing::Environment {
    void SetUp() override {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
};
const auto* const noCoreFiles = ::testing::AddGlobalTestEnvironment(new NoCoreFiles);

// The probe's row of four glyphs, as a terminal shows `bytes`.
bool probeRowShown(const std::string& bytes) {
    Emulator vt(kColumns, kRows);
    vt.feed(bytes);
    const uint32_t row[] = {0x263A, 0x263B, 0x2665, 0x2666};
    for (int col = 0; col < 4; ++col) {
        if (vt.cell(0, col).chars[0] != row[col]) return false;
    }
    return true;
}

// The terminal was handed back at the end: after the last hide of the cursor (if a frame with it
// went out at all), the colours are reset and the cursor is shown.
bool restoredAtTheEnd(const std::string& out) {
    const auto hidden = out.rfind(kHideCursor);
    const auto reset = out.find(kResetColours, hidden == std::string::npos ? 0 : hidden);
    return reset != std::string::npos && out.find(kShowCursor, reset) != std::string::npos;
}

bool running(const ProgramOnTerminal& program) {
    return kill(program.pid(), 0) == 0 &&
           std::ifstream("/proc/" + std::to_string(program.pid()) + "/stat").good();
}

// User and system CPU time of a process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) user = std::stol(field);
        if (n == 15) system = std::stol(field);
    }
    return user + system;
}

TEST(Guest, SleepsAndTheProgramsOwnAlarmAreLeftAloneAndTheScreenShowsMeanwhile) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kProbe, "sleeps"});
    // The row is written just before sleep(1): it shows while the program sleeps.
    ASSERT_TRUE(program.readUntil(probeRowShown)) << "the row never showed";
    EXPECT_TRUE(running(program)) << "the row showed only after the sleeps";
    ASSERT_TRUE(program.waitWhileReading());
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
    unsigned slept = 99;
    long sleepMillis = 0, usleepMillis = 0, nanosleepMillis = 0;
    int usleptRc = 99, nanosleptRc = 99, alarmRan = 0;
    const std::string said = program.errors();
    ASSERT_EQ(std::sscanf(said.c_str(), "sleep %u %ld usleep %d %ld nanosleep %d %ld alarm %d",
                          &slept, &sleepMillis, &usleptRc, &usleepMillis, &nanosleptRc,
                          &nanosleepMillis, &alarmRan),
              7)
        << said;
    EXPECT_EQ(slept, 0u) << "sleep(1) was cut short";
    EXPECT_GE(sleepMillis, 1000);
    EXPECT_EQ(usleptRc, 0) << "usleep was interrupted";
    EXPECT_GE(usleepMillis, 200);
    EXPECT_EQ(nanosleptRc, 0) << "nanosleep was interrupted";
    EXPECT_GE(nanosleepMillis, 300);
    EXPECT_EQ(alarmRan, 1) << "the program's own SIGALRM handler did not run";
}

// Blocked in KbdCharIn the program takes no CPU and gets no frames; then each typed key comes
// out as one keystroke, a sequence split across two writes and a lone Escape included.
TEST(Guest, WaitingForAKeyCostsNothingAndKeysAreRead) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kProbe, "readkey", "3"});
    ASSERT_TRUE(program.readUntil([](const std::string& out) { return !out.empty(); }));
    program.readUntilQuiet();
    const std::size_t sent = program.output().size();
    const long before = cpuTicks(program.pid());
    const auto quietUntil = Clock::now() + 2s;
    while (Clock::now() < quietUntil) program.readUntilQuiet(100ms);
    const long used = cpuTicks(program.pid()) - before;
    // Under 1% of 2 s: 2 ticks of 100 a second.
    EXPECT_LE(used, 2) << "ticks of CPU while waiting for a key";
    EXPECT_EQ(program.output().size(), sent) << "frames went out while nothing changed";

    pty.type("x");
    // Two writes, so the program may well read them apart; well within the Escape timeout.
    pty.type("\x1b[");
    pty.type("A");
    pty.type("\x1b");
    ASSERT_TRUE(program.waitWhileReading());
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
    EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    // Return code, character, scan code, complete.
    EXPECT_EQ(program.errors(), "0 120 45 64\n0 0 72 64\n0 27 1 64\n");
}

struct Fatal {
    const char* name;
    int signal;
    const char* probeMode;  // what the probe does itself; "pause" when the test sends the signal
};

void PrintTo(const Fatal& f, std::ostream* os) { *os << f.name; }

// In a sanitized build the sanitizer's run-time would report the faults itself and end the
// program its own way: the probe leaves them to the device, as an unsanitized program does.
void leaveFaultsToTheDevice() {
    constexpr const char* kFaultsLeftAlone =
        ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* options = std::getenv(variable);
        setenv(variable, (std::string(options ? options : "") + kFaultsLeftAlone).c_str(), 1);
    }
}

class GuestFatal : public ::testing::TestWithParam<Fatal> {
  protected:
    static void SetUpTestSuite() { leaveFaultsToTheDevice(); }
};

TEST_P(GuestFatal, RestoresTheTerminalAndEndsByTheSignal) {
    const Fatal& f = GetParam();
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    if (std::string(f.probeMode) == "stack") {
        GTEST_SKIP() << "under ThreadSanitizer a stack overflow is restored only some of the time "
                        "(the overflow may come inside the sanitizer's run-time, which then ends "
                        "the process itself); the plain and ASan builds check it";
    }
#endif
#endif
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, {kProbe, f.probeMode});
    if (std::string(f.probeMode) == "pause") {
        ASSERT_TRUE(program.readUntil(probeRowShown)) << "the row never showed";
        // The signals sent from outside are caught from the end of the start-up on, which
        // comes right after the first frame.
        ASSERT_TRUE(program.waitUntilCaught(f.signal)) << strsignal(f.signal) << " never caught";
        kill(program.pid(), f.signal);
    }
    ASSERT_TRUE(program.waitWhileReading()) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(program.status())) << "status " << program.status();
    EXPECT_EQ(WTERMSIG(program.status()), f.signal) << strsignal(WTERMSIG(program.status()));
    EXPECT_TRUE(sameModes(pty.modes(), before)) << "the modes were left as the program set them";
    EXPECT_TRUE(restoredAtTheEnd(program.output())) << "colours or cursor left as they were";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, GuestFatal,
    ::testing::Values(Fatal{"NullWrite", SIGSEGV, "segv"}, Fatal{"StackOverflow", SIGSEGV, "stack"},
                      Fatal{"Abort", SIGABRT, "abort"},
                      Fatal{"UncaughtException", SIGABRT, "throw"},
                      Fatal{"BreakpointTrap", SIGTRAP, "trap"}, Fatal{"Segv", SIGSEGV, "pause"},
                      Fatal{"Bus", SIGBUS, "pause"}, Fatal{"Fpe", SIGFPE, "pause"},
                      Fatal{"Ill", SIGILL, "pause"}, Fatal{"Abrt", SIGABRT, "pause"},
                      Fatal{"Xcpu", SIGXCPU, "pause"}, Fatal{"Xfsz", SIGXFSZ, "pause"},
                      Fatal{"Pipe", SIGPIPE, "pause"}, Fatal{"Usr1", SIGUSR1, "pause"},
                      Fatal{"Usr2", SIGUSR2, "pause"}, Fatal{"Trap", SIGTRAP, "pause"},
                      Fatal{"Sys", SIGSYS, "pause"}, Fatal{"Vtalrm", SIGVTALRM, "pause"},
                      Fatal{"Prof", SIGPROF, "pause"}, Fatal{"Alrm", SIGALRM, "pause"},
                      Fatal{"Io", SIGIO, "pause"}, Fatal{"Realtime", SIGRTMIN + 3, "pause"},
                      Fatal{"LastRealtime", SIGRTMAX, "pause"}, Fatal{"Int", SIGINT, "pause"},
                      Fatal{"Term", SIGTERM, "pause"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef TERMINAL_PROBE_STATIC_PATH
// A statically linked program, whose C library loads no locale, still draws the glyphs as
// UTF-8 where the locale's name says UTF-8.
TEST(Guest, StaticProgramDrawsTheGlyphsInAUtf8Locale) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {TERMINAL_PROBE_STATIC_PATH, "pause"});
    EXPECT_TRUE(program.readUntil(probeRowShown, 10s)) << "no ☺ ☻ ♥ ♦ in: " << program.output();
    kill(program.pid(), SIGTERM);
    EXPECT_TRUE(program.waitWhileReading());
}
#endif

// A block cursor the program asked for is ended by a crash's restore too: with the shape the
// terminal said the user's cursor has where it was asked and answered, else with the terminal's
// default (the ANSI fallback's shapes are asked nothing). Alt's ESC, turned on where the terminal
// said it was off, is turned off again.
TEST(Guest, CrashEndsABlockCursor) {
    leaveFaultsToTheDevice();
    struct Case {
        const char* term;
        const char* shapeAnswer;  // empty: the terminal says nothing of its shape
        const char* blockEnd;
    };
    const Case cases[] = {
        {"no-such-terminal-type", "", "\x1b[0 q"},
        {"no-such-terminal-type", "4", "\x1b[0 q"},
        {"xterm-256color", "", "\x1b[0 q"},
        {"xterm-256color", "4", "\x1b[4 q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + ", shape answered: " + c.shapeAnswer);
        PseudoTerminal pty(kColumns, kRows);
        ProgramOnTerminal program(pty,
                                  {"/usr/bin/env", std::string("TERM=") + c.term, kProbe, "block"});
        program.answerShapeQueries(c.shapeAnswer);
        program.answerAltEscapeQueries(*c.shapeAnswer != '\0' ? "2" : "");
        constexpr const char* kBlock = "\x1b[2 q";
        ASSERT_TRUE(program.readUntilContains(kBlock)) << "the block was never shown";
        kill(program.pid(), SIGSEGV);
        ASSERT_TRUE(program.waitWhileReading()) << "the program did not end";
        ASSERT_TRUE(WIFSIGNALED(program.status())) << "status " << program.status();
        const std::string& out = program.output();
        const std::size_t shown = out.rfind(kBlock);
        EXPECT_NE(out.find(c.blockEnd, shown), std::string::npos)
            << "the block was not ended with " << (c.blockEnd + 1);
        EXPECT_EQ(out.find(" q", shown + std::strlen(kBlock)), out.find(c.blockEnd, shown) + 3)
            << "another shape after the block";
        // Asked and answered "off" where the shape was.
        const bool altTurnedOn = std::string(c.blockEnd) == "\x1b[4 q";
        EXPECT_EQ(out.find("\x1b[?1036h") != std::string::npos, altTurnedOn);
        EXPECT_EQ(out.find("\x1b[?1036l", shown) != std::string::npos, altTurnedOn)
            << "Alt's ESC left on";
    }
}

// Alt's ESC, turned on where the terminal said it was off, is turned off by a crash's restore
// with no block shown too.
TEST(Guest, CrashTurnsAltEscapeOffAgain) {
    leaveFaultsToTheDevice();
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kProbe, "pause"});
    program.answerAltEscapeQueries("2");
    ASSERT_TRUE(program.readUntil(probeRowShown)) << "the row never showed";
    const std::size_t on = program.output().find("\x1b[?1036h");
    ASSERT_NE(on, std::string::npos) << "Alt's ESC was not turned on";
    kill(program.pid(), SIGSEGV);
    ASSERT_TRUE(program.waitWhileReading()) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(program.status())) << "status " << program.status();
    EXPECT_NE(program.output().find("\x1b[?1036l", on), std::string::npos) << "left on";
}

// timeout(1) runs the program in a process group of its own, in the background, where it waits
// for the foreground without touching the terminal; at the timeout SIGTERM (and SIGCONT) ends it
// there and then.
TEST(Guest, UnderTimeoutEndsBySigtermAtTheTimeout) {
    for (const bool preserveStatus : {false, true}) {
        SCOPED_TRACE(preserveStatus ? "timeout --preserve-status" : "timeout");
        PseudoTerminal pty(kColumns, kRows);
        const termios before = pty.modes();
        const std::string command = std::string("timeout ") +
                                    (preserveStatus ? "--preserve-status " : "") + "2 " +
                                    GLYPHS_PATH;
        const auto start = Clock::now();
        ProgramOnTerminal program(pty, {"/bin/sh", "-c", command});
        ASSERT_TRUE(program.waitWhileReading(false, 10s)) << "it did not end";
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
        // timeout says 124 when it had to stop the program; with --preserve-status, the
        // program's own status: 128 + SIGTERM.
        EXPECT_EQ(WEXITSTATUS(program.status()), preserveStatus ? 128 + SIGTERM : 124);
        // A second after the timeout, with a margin for a busy machine's start-up.
        EXPECT_LT(took.count(), 3500) << "ms from the start to the end";
        EXPECT_TRUE(program.output().empty())
            << program.output().size() << " bytes sent from the background";
        EXPECT_TRUE(sameModes(pty.modes(), before));
    }
}

// `prog &` in an interactive shell: the program stops before it touches the terminal, the shell
// reports it stopped and keeps its modes; `fg` brings it forward, where it runs and ends as
// usual.
TEST(Guest, BackgroundStartWaitsForTheForeground) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal shell(pty, kInteractiveShell);
    ASSERT_TRUE(shell.readUntilContains("$ ")) << "no prompt";
    const termios atThePrompt = pty.modes();
    pty.type("set -b\n");
    const std::size_t jobStart = shell.output().size();
    pty.type(std::string(GLYPHS_PATH) + " &\n");
    ASSERT_TRUE(shell.readUntilContains("Stopped", jobStart)) << "not reported stopped";
    EXPECT_EQ(shell.output().find(kDiamond, jobStart), std::string::npos)
        << "it painted from the background";
    EXPECT_TRUE(sameModes(pty.modes(), atThePrompt)) << "the shell's modes were changed";

    const std::size_t fgStart = shell.output().size();
    pty.type("fg\n");
    ASSERT_TRUE(shell.readUntilContains(kDiamond, fgStart)) << "it did not run in the foreground";
    // The key that ends it stays for the shell: an empty line, then the status.
    pty.type("\necho status=$?\n");
    ASSERT_TRUE(shell.readUntilContains("status=0", fgStart)) << "it did not end normally";
    EXPECT_TRUE(sameModes(pty.modes(), atThePrompt));
    pty.type("exit\n");
    EXPECT_TRUE(shell.waitWhileReading());
}

// Stopped by its background start, it ends at once on SIGTERM or SIGHUP with the SIGCONT that
// shells and a hang-up send with them (a stopped process acts on neither before it), without
// painting or touching the shell's modes.
TEST(Guest, BackgroundStartEndsOnTermOrHangupWhileStopped) {
    const struct {
        int signal;
        const char* report;
    } cases[] = {{SIGTERM, "Terminated"}, {SIGHUP, "Hangup"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        PseudoTerminal pty(kColumns, kRows);
        ProgramOnTerminal shell(pty, kInteractiveShell);
        ASSERT_TRUE(shell.readUntilContains("$ ")) << "no prompt";
        const termios atThePrompt = pty.modes();
        pty.type("set -b\n");
        const std::size_t jobStart = shell.output().size();
        pty.type(std::string(GLYPHS_PATH) + " & echo pid=$!\n");
        ASSERT_TRUE(shell.readUntilContains("Stopped", jobStart)) << "not reported stopped";
        // The echoed command line says pid=$!, the shell's answer pid= and the number.
        const std::string out = shell.output();
        auto at = out.find("pid=", jobStart);
        while (at != std::string::npos && !std::isdigit(static_cast<unsigned char>(out[at + 4]))) {
            at = out.find("pid=", at + 1);
        }
        ASSERT_NE(at, std::string::npos) << "no pid in: " << out.substr(jobStart);
        const pid_t job = std::atoi(out.c_str() + at + 4);
        ASSERT_GT(job, 0);
        const std::size_t signalled = shell.output().size();
        const auto start = Clock::now();
        kill(job, c.signal);
        kill(job, SIGCONT);
        ASSERT_TRUE(shell.readUntilContains(c.report, signalled)) << "it did not end";
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_LT(took.count(), 1000) << "ms from the signal to the shell's report";
        EXPECT_EQ(shell.output().find(kDiamond, jobStart), std::string::npos)
            << "it painted from the background";
        EXPECT_TRUE(sameModes(pty.modes(), atThePrompt)) << "the shell's modes were changed";
        pty.type("exit\n");
        EXPECT_TRUE(shell.waitWhileReading());
    }
}

// Stopped by ^Z, its terminal back with the shell: `kill %1` (SIGTERM, then SIGCONT) ends it at
// once, though it is now in the background.
TEST(Guest, StoppedJobEndsOnSigterm) {
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, {GLYPHS_PATH}, true);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(program.readUntilContains(kDiamond)) << "it never painted";
    kill(program.pid(), SIGTSTP);
    ASSERT_TRUE(program.waitUntilStopped());
    const auto start = Clock::now();
    kill(program.pid(), SIGTERM);
    kill(program.pid(), SIGCONT);
    ASSERT_TRUE(program.waitWhileReading(false, 10s)) << "it did not end";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took.count(), 1000) << "ms from SIGTERM to the end";
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
    EXPECT_EQ(WEXITSTATUS(program.status()), 128 + SIGTERM) << "the shell's report of the job";
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

// Signals the parent blocked stay blocked and change nothing: it paints, and a key ends it.
TEST(Guest, SignalsBlockedByTheParentChangeNothing) {
    PseudoTerminal pty(kColumns, kRows);
    const termios before = pty.modes();
    ProgramOnTerminal program(pty, {GLYPHS_PATH}, false, {SIGALRM, SIGIO, SIGWINCH});
    ASSERT_TRUE(program.readUntilContains(kDiamond)) << "it never painted";
    pty.type("q");
    ASSERT_TRUE(program.waitWhileReading()) << "a key did not end it";
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
    EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(program.errors(), "");
}

}  // namespace
