/*
 * Runs small console programs and their ncurses or stdio counterparts in pseudo-terminals and adds
 * what each costs to the table: bytes a tick, echo latency, scrolling time and start-up. Each
 * section starts its programs afresh for every sample, collects the samples in vectors and
 * summarizes them at the end. Where a ratio is reported, both sides of a pair must succeed or the
 * pair is dropped; elsewhere each side stands alone. Failures travel as -1 or an empty vector,
 * with a message in a shared error string that becomes a note.
 */
#include "peer_figures.h"

#include <string>
#include <vector>

#include "printed_text.h"
#include "spawned_program.h"
#include "syscall_counter.h"

namespace bench {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr double kGiveUpSeconds = 20;
constexpr int kQuietMilliseconds = 100;

// The ticks of the shorter of the two runs; the longer runs twice as many, and the difference
// of their bytes is what the ticks alone cost, without the start and the ending.
constexpr int kTicks = 60;
constexpr int kTickRepetitions = 3;
constexpr double kEveryTick = 0.95;  // frames a tick that count as one for every tick
// 400 keys take five of the 25 rows at 80 columns.
constexpr int kEchoedKeys = 400;     // fewer than the screen holds: nothing scrolls
constexpr int kEchoWaitMilliseconds = 1000;
constexpr int kScrollRepetitions = 5;
constexpr int kSyscallRepetitions = 3;
constexpr int kHelloRepetitions = 20;

// The paths are looked up once, when the struct is made. An empty path means the program is not
// there, which addPeerFigures checks before running anything.
struct Programs {
    std::string tickConio = besideBenchmark("glyphs-bench-tick-conio");
    std::string tickCurses = besideBenchmark("glyphs-bench-tick-curses");
    std::string echoConio = besideBenchmark("glyphs-bench-echo-conio");
    std::string echoCurses = besideBenchmark("glyphs-bench-echo-curses");
    std::string scrollConio = besideBenchmark("glyphs-bench-scroll-conio");
    std::string scrollStdio = besideBenchmark("glyphs-bench-scroll-stdio");
    std::string helloConio = besideBenchmark("glyphs-bench-hello-conio");
    std::string helloCurses = besideBenchmark("glyphs-bench-hello-curses");
};

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Holds the totals of one run when it comes from tickRun, and amounts per tick when it comes from
// perTick. Negative bytes mark a failure in both, so callers test that field before using either.
struct TickRun {
    double bytes = -1;  // received from the start to the end of the run; -1: it failed
    double frames = 0;  // bursts of reads
};

TickRun tickRun(const std::string& program, int ticks, std::string* error) {
    SpawnedProgram run({program, std::to_string(ticks)}, kColumns, kRows);
    TickRun result;
    if (!run.error().empty() || !run.finish(kGiveUpSeconds)) {
        // Keeps the first message, since one string is shared by all the repetitions and by both
        // programs.
        if (error->empty()) *error = program + ": " + run.error();
        return result;
    }
    result.bytes = static_cast<double>(run.bytesRead());
    result.frames = static_cast<double>(run.bursts());
    return result;
}

// What a tick costs: the difference between a run of 2N ticks and one of N, over N; bytes -1
// when a run failed.
TickRun perTick(const std::string& program, std::string* error) {
    const TickRun shorter = tickRun(program, kTicks, error);
    const TickRun longer = tickRun(program, 2 * kTicks, error);
    if (shorter.bytes < 0 || longer.bytes < 0) return {};
    // Whatever both runs send once cancels out. If the opening and ending take 3000 bytes and a
    // tick 500, the runs send 33000 and 63000 bytes, and (63000 - 33000) / 60 gives 500. Bursts
    // are treated the same way.
    return {(longer.bytes - shorter.bytes) / kTicks, (longer.frames - shorter.frames) / kTicks};
}

void addTickBytes(const Programs& programs, Table& table) {
    table.section(8,
                  "a 40x20 board (Game of Life) redrawn every 16 ms, each row put again, in an "
                  "80x25 pseudo-terminal: bytes a tick, from runs of " +
                      std::to_string(kTicks) + " and " + std::to_string(2 * kTicks) + " ticks");
    std::vector<double> ours, peer, ratios, ourFrames, peerFrames;
    std::string error;
    for (int i = 0; i < kTickRepetitions; ++i) {
        const TickRun o = perTick(programs.tickConio, &error);
        const TickRun p = perTick(programs.tickCurses, &error);
        // Drops the whole pair when either side failed, so the five vectors stay the same length
        // and each ratio compares two runs of the same repetition.
        if (o.bytes < 0 || p.bytes < 0) continue;
        ours.push_back(o.bytes);
        peer.push_back(p.bytes);
        ratios.push_back(o.bytes / p.bytes);
        ourFrames.push_back(o.frames);
        peerFrames.push_back(p.frames);
    }
    if (!error.empty()) table.note("runs left out: " + error);
    if (ours.empty()) return;
    table.add("console: gotoxy + cputs of each row, delay(16)", "bytes/tick", summarize(ours));
    table.add("  ncurses: mvaddstr of each row, refresh, napms(16)", "bytes/tick", summarize(peer));
    // Bursts of output, told apart by a quiet gap: a tick whose picture was never sent costs
    // nothing, so the bytes compare only where both send every tick.
    const Summary sentOurs = summarize(ourFrames);
    const Summary sentPeer = summarize(peerFrames);
    // With N = 60, the longer run must show at least 57 bursts more than the shorter: 57 / 60 =
    // 0.95 passes, 56 / 60 = 0.93 does not. Both medians have to pass, because a program that
    // skips pictures would look cheaper than it is.
    const bool everyTick = sentOurs.median >= kEveryTick && sentPeer.median >= kEveryTick;
    // The ratio is shown either way; only the goal depends on the frames having been sent.
    table.add("console / ncurses (paired runs)", "x", summarize(ratios),
              everyTick ? Goal::atMost(1, "<= 1x") : Goal::none());
    table.add("console: frames a tick (bursts of output)", "per tick", sentOurs);
    table.add("  ncurses: the same", "per tick", sentPeer);
    if (!everyTick) {
        table.note(
            "the goal is not judged: a frame was not sent for every tick, so the bytes "
            "are not those of every picture");
    }
}

struct Echoes {
    std::vector<double> milliseconds;  // each key's, from its write to the read that printed it
    double bytesPerKey = 0;            // bytes the terminal received while the keys were echoed
};

// Types kEchoedKeys keys one after another, each as soon as the last one's echo is printed;
// nothing when an echo did not come.
Echoes echoTimes(const std::string& program, std::string* error) {
    SpawnedProgram run({program}, kColumns, kRows);
    Echoes echoes;
    std::vector<double>& times = echoes.milliseconds;
    if (!run.error().empty()) {
        *error = program + ": " + run.error();
        return echoes;
    }
    // The opening (ncurses' comes with its first getch) is over before the first key.
    run.readUntilQuiet(kQuietMilliseconds, kGiveUpSeconds);
    // Taken after the opening has been read, so that its bytes are not charged to the keys.
    const uint64_t bytesBefore = run.bytesRead();
    // One parser serves all the keys, because an escape sequence may be split between two reads
    // and its tail must not be taken for text.
    PrintedText printed;
    for (int i = 0; i < kEchoedKeys; ++i) {
        // Runs through a to p and starts again, so neighbouring keys differ and a late repeat of
        // the last echo cannot pass for this one.
        const char key = static_cast<char>('a' + i % 16);  // never the 'q' that ends it
        // The clock starts before the write, so the cost of handing the key to the terminal is
        // part of the latency.
        const auto typed = Clock::now();
        run.type(std::string(1, key));
        bool echoed = false;
        std::string got;
        while (!echoed && run.readSome(kEchoWaitMilliseconds, &got)) {
            // Searches the printed text and not the raw bytes: a sequence such as ESC [ m ends in
            // a letter that is also one of the keys.
            echoed = printed.feed(got.data(), got.size()).find(key) != std::string::npos;
            got.clear();
        }
        if (!echoed) {
            *error = program + ": no echo of a key within 1 s";
            // A partial set of times is thrown away, and the empty vector tells addEchoLatency to
            // leave this program out.
            times.clear();
            return echoes;
        }
        times.push_back(milliseconds(Clock::now() - typed));
    }
    // Read before the q is typed, so the ending is not counted. 1200 bytes over the 400 keys would
    // give 3 a key.
    echoes.bytesPerKey = static_cast<double>(run.bytesRead() - bytesBefore) / kEchoedKeys;
    run.type("q");
    if (!run.finish(kGiveUpSeconds)) *error = program + ": " + run.error();
    return echoes;
}

// No ratio is formed here, so the two programs need not succeed together: each gets its rows if it
// has times.
void addEchoLatency(const Programs& programs, Table& table) {
    table.section(9, "a key typed, echoed: " + std::to_string(kEchoedKeys) +
                         " keys back to back, each typed when the last one's echo is printed");
    std::string error;
    const Echoes ours = echoTimes(programs.echoConio, &error);
    const Echoes peer = echoTimes(programs.echoCurses, &error);
    if (!error.empty()) table.note("left out: " + error);
    if (!ours.milliseconds.empty()) {
        const int n = static_cast<int>(ours.milliseconds.size());
        table.add("console: getche, key written to echo printed", "ms",
                  summarize(ours.milliseconds), Goal::atMost(0.3, "<= 0.3 ms"));
        table.addSingle("  90th percentile", "ms", percentile(ours.milliseconds, 90), n);
        table.addSingle("  bytes the terminal received a key", "bytes", ours.bytesPerKey, n);
    }
    if (!peer.milliseconds.empty()) {
        const int n = static_cast<int>(peer.milliseconds.size());
        table.add("ncurses: getch + echochar, the same", "ms", summarize(peer.milliseconds));
        table.addSingle("  90th percentile", "ms", percentile(peer.milliseconds, 90), n);
        table.addSingle("  bytes the terminal received a key", "bytes", peer.bytesPerKey, n);
    }
}

// Milliseconds from the start to the exit with every byte read; -1 when it failed.
double scrollMilliseconds(const std::string& program, std::string* error) {
    SpawnedProgram run({program}, kColumns, kRows);
    if (!run.error().empty() || !run.finish(kGiveUpSeconds)) {
        if (error->empty()) *error = program + ": " + run.error();
        return -1;
    }
    // A pseudo-terminal buffers far less than 100000 lines, so the program cannot exit until most
    // of its output has been read. The figure therefore includes the reader's pace, which is the
    // same code for both programs.
    return milliseconds(run.exited() - run.started());
}

void addScrollThroughput(const Programs& programs, Table& table) {
    table.section(10,
                  "100000 lines of text (\"line %d of the scrolling text\\r\\n\") scrolled "
                  "through an 80x25 pseudo-terminal, start to exit, every byte read");
    std::vector<double> ours, peer, ratios;
    std::string error;
    for (int i = 0; i < kScrollRepetitions; ++i) {
        // The two programs run one after the other in each repetition, so a slow spell of the
        // machine tends to hit both and largely cancels in their ratio.
        const double o = scrollMilliseconds(programs.scrollConio, &error);
        const double p = scrollMilliseconds(programs.scrollStdio, &error);
        if (o < 0 || p < 0) continue;
        ours.push_back(o);
        peer.push_back(p);
        // Below 1 the console is faster: 40 ms against 100 ms gives 0.4, inside the goal of 0.5.
        ratios.push_back(o / p);
    }
    if (!error.empty()) table.note("runs left out: " + error);
    if (ours.empty()) return;
    table.add("console: cprintf on the terminal device", "ms", summarize(ours));
    table.add("  plain stdio: printf, line buffered", "ms", summarize(peer));
    table.add("console / stdio (paired runs)", "x", summarize(ratios),
              Goal::atMost(0.5, "<= 0.5x"));
}

// Milliseconds from the start to "hi" printed; -1 when it failed.
double millisecondsToHello(const std::string& program, std::string* error) {
    SpawnedProgram run({program}, kColumns, kRows);
    if (!run.error().empty()) {
        *error = program + ": " + run.error();
        return -1;
    }
    PrintedText printed;
    std::string text, got;
    while (text.find("hi") == std::string::npos && run.readSome(kEchoWaitMilliseconds, &got)) {
        // The text is gathered across reads because the h and the i may arrive in different ones.
        text += printed.feed(got.data(), got.size());
        got.clear();
    }
    // Taken before the key is typed, so the program's ending stays out of the figure.
    const double ms = milliseconds(Clock::now() - run.started());
    if (text.find("hi") == std::string::npos) {
        *error = program + ": \"hi\" never printed";
        return -1;
    }
    // The program is waiting in getch by design; this key lets it end.
    run.type(" ");
    if (!run.finish(kGiveUpSeconds)) *error = program + ": " + run.error();
    return ms;
}

// System calls and times come from separate runs, since stopping at each call under ptrace slows a
// program down and would spoil its times. Both sides are sampled independently, and a row is added
// for each one that has samples.
void addStartUp(const Programs& programs, Table& table) {
    table.section(11,
                  "start-up of cputs(\"hi\"); getch(); (the peer: initscr, addstr, getch) in "
                  "an 80x25 pseudo-terminal");
    std::vector<double> ourCalls, peerCalls;
    std::string error;
    for (int i = 0; i < kSyscallRepetitions; ++i) {
        const SyscallCount o = countSyscallsUntilWritten(programs.helloConio, "hi");
        const SyscallCount p = countSyscallsUntilWritten(programs.helloCurses, "hi");
        if (!o.error.empty() && error.empty()) error = programs.helloConio + ": " + o.error;
        if (!p.error.empty() && error.empty()) error = programs.helloCurses + ": " + p.error;
        if (o.error.empty()) ourCalls.push_back(static_cast<double>(o.calls));
        if (p.error.empty()) peerCalls.push_back(static_cast<double>(p.calls));
    }
    std::vector<double> ourMs, peerMs;
    for (int i = 0; i < kHelloRepetitions; ++i) {
        const double o = millisecondsToHello(programs.helloConio, &error);
        const double p = millisecondsToHello(programs.helloCurses, &error);
        if (o >= 0) ourMs.push_back(o);
        if (p >= 0) peerMs.push_back(p);
    }
    if (!error.empty()) table.note("left out: " + error);
    if (!ourCalls.empty()) {
        // Counts are whole numbers, so at most 99 means the same as below 100.
        table.add("console: system calls, exec to the write of \"hi\" (ptrace)", "calls",
                  summarize(ourCalls), Goal::atMost(99, "< 100"));
    }
    if (!peerCalls.empty()) {
        table.add("  ncurses: the same", "calls", summarize(peerCalls));
    }
    if (!ourMs.empty()) table.add("console: fork to \"hi\" printed", "ms", summarize(ourMs));
    if (!peerMs.empty()) table.add("  ncurses: the same", "ms", summarize(peerMs));
}

}  // namespace

void addPeerFigures(const Options&, Table& table) {
    const Programs programs;
    // One missing program is enough to skip all four sections, leaving a single heading that says
    // so. Past this check the sections can start any of the programs without testing its path.
    if (programs.tickConio.empty() || programs.tickCurses.empty() || programs.echoConio.empty() ||
        programs.echoCurses.empty() || programs.scrollConio.empty() ||
        programs.scrollStdio.empty() || programs.helloConio.empty() ||
        programs.helloCurses.empty()) {
        table.section(8, "programs and their peers: not measured (not built beside the benchmark)");
        return;
    }
    addTickBytes(programs, table);
    addEchoLatency(programs, table);
    addScrollThroughput(programs, table);
    addStartUp(programs, table);
}

}  // namespace bench
