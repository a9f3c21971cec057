#include "terminal_figures.h"

#include <termios.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "conio.h"
#include "memory_screen_figures.h"
#include "painter.h"
#include "pseudo_terminal.h"
#include "random.h"
#include "terminal/renderer.h"
#include "terminal/terminal_device.h"
#include "terminal_drain.h"

namespace bench {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr const char* kTerm = "xterm-256color";
// Long enough for about 30 frames, so the frame that the key forces weighs little in the rate.
constexpr double kPaintSeconds = 0.5;
constexpr uint64_t kFloorGlyphs = 1000000;
constexpr int kGeneratorStepsPerGlyph = 4;
// The painter's generator (state = state × 22695477 + 1, modulo 2^32), stepped here to count
// how far it went: the painter is stopped by a real key at a time, not after a number of glyphs.
constexpr uint32_t kGeneratorMultiplier = 22695477;
constexpr uint32_t kGeneratorIncrement = 1;
constexpr double kFramesPerSecondGoal = 60;
constexpr double kAboutTolerance = 1.05;  // "about 60": within 5 %
// Long enough for several frame ticks with nothing to send.
constexpr double kIdleSeconds = 0.2;
constexpr double kIdleShareGoal = 0.01;

struct TerminalRun {
    double idleShare = 0;            // CPU share while nothing changes and no key waits
    double idleShareKeyWaiting = 0;  // the same with the key that ended the painting waiting
    double seconds = 0;
    uint64_t glyphs = 0;
    uint64_t allocations = 0;
    FrameStream frames;
    FrameClock clock;
    uint64_t fullRepaint = 0;  // bytes to repaint the screen the last frame showed, from scratch
    double fullRepaintSeconds = 0;  // the renderer's time for that repaint
};

struct Repaint {
    uint64_t bytes = 0;
    double seconds = 0;
};

// Steps that lead from state `from` to state `to`; the period is 2^32, so there is always a
// count below it.
uint64_t generatorStepsBetween(uint32_t from, uint32_t to) {
    uint64_t steps = 0;
    for (uint32_t state = from; state != to;
         state = state * kGeneratorMultiplier + kGeneratorIncrement) {
        ++steps;
    }
    return steps;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "glyphs-bench: %s\n", what.c_str());
    std::exit(1);
}

double processCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

// The share of one CPU that the process, less the drain thread, uses while this thread sleeps
// for `seconds` and nothing on the screen changes: the device's own cost of waiting.
double idleCpuShare(const TerminalDrain& drain, double seconds) {
    const double before = processCpuSeconds() - drain.cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = secondsSince(start);
    return (processCpuSeconds() - drain.cpuSeconds() - before) / wall;
}

// The bytes of a frame that repaints every cell of `screen` on a terminal whose content is
// unknown: what a frame of that screen costs at most.
Repaint fullRepaint(const platform::ScreenBuffer& screen) {
    platform::terminal::Capabilities caps;
    std::string error;
    if (!platform::terminal::loadCapabilities(kTerm, &caps, &error)) fail(error);
    platform::terminal::Renderer renderer(caps, true);
    platform::terminal::ScreenCopy copy;
    copy.take(screen, false);
    copy.written.assign(copy.written.size(), 1);
    std::string frame;
    const auto start = Clock::now();
    renderer.renderFrame(copy, kColumns, kRows, frame);
    return {frame.size(), secondsSince(start)};
}

TerminalRun paintOnTerminal(test_support::PseudoTerminal& pty, TerminalDrain& drain) {
    std::string error;
    auto device =
        platform::terminal::TerminalDevice::start({pty.slave(), pty.slave(), kTerm, 1}, &error);
    if (!device) fail("the terminal device did not start: " + error);
    platform::installDevice(device.get());
    videoStartup();
    glyphs::startPainting();

    TerminalRun run;
    run.idleShare = idleCpuShare(drain, kIdleSeconds);
    // The opening's frame (the cleared screen) came before the idle time: not the clock's.
    drain.restartFrameClock();
    const uint32_t seedBefore = glyphs::randSeed;
    const uint64_t allocationsBefore = allocationCount();
    const auto start = Clock::now();
    drain.typeKeyAt(start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(kPaintSeconds)));
    CALLGRIND_TOGGLE_COLLECT;
    glyphs::paintUntilKey();
    CALLGRIND_TOGGLE_COLLECT;
    run.seconds = secondsSince(start);
    run.allocations = allocationCount() - allocationsBefore;
    run.glyphs = generatorStepsBetween(seedBefore, glyphs::randSeed) / kGeneratorStepsPerGlyph;
    // The painter sends nothing after the loop, so what has been sent by now is its output; its
    // last frame, forced by the key, shows the screen as it is now.
    run.frames = drain.settle();
    run.clock = drain.frameClock();
    run.idleShareKeyWaiting = idleCpuShare(drain, kIdleSeconds);
    const Repaint repaint = fullRepaint(device->buffer());
    run.fullRepaint = repaint.bytes;
    run.fullRepaintSeconds = repaint.seconds;

    device->finish();
    platform::installDevice(nullptr);
    device.reset();
    // The key is peeked, never read: take it away for the next run.
    tcflush(pty.slave(), TCIFLUSH);
    drain.settle();
    drain.reset();
    return run;
}

}  // namespace

uint64_t paintOnTerminalOnce() {
    test_support::PseudoTerminal pty(kColumns, kRows);
    TerminalDrain drain(pty.master());
    return paintOnTerminal(pty, drain).glyphs;
}

uint64_t addTerminalFigures(const Options& options, Table& table) {
    test_support::PseudoTerminal pty(kColumns, kRows);
    TerminalDrain drain(pty.master());
    paintOnTerminal(pty, drain);  // warm-up: first touches of the device's buffers

    std::vector<double> ns, ratios, toMemory, fps, bytesPerFrame, frameToFull, bytesPerSecond,
        lastToFull, repaints, repaintMs, idle, idleKeyWaiting, clockRate;
    uint64_t largest = 0, allocations = 0, glyphs = 0;
    for (int i = 0; i < options.repetitions; ++i) {
        double floorNs = 0, memoryNs = 0;
        {
            MemoryScreenSession session;
            const FloorAndPainter before = timeFloorAndPainter(session, kFloorGlyphs);
            floorNs = before.floorSeconds * 1e9 / static_cast<double>(kFloorGlyphs);
            memoryNs = before.painterSeconds * 1e9 / static_cast<double>(kFloorGlyphs);
        }
        const TerminalRun run = paintOnTerminal(pty, drain);
        const double perGlyph = run.seconds * 1e9 / static_cast<double>(run.glyphs);
        ns.push_back(perGlyph);
        ratios.push_back(perGlyph / floorNs);
        toMemory.push_back(perGlyph / memoryNs);
        const double frames = static_cast<double>(run.frames.framesClosed());
        fps.push_back(frames / run.seconds);
        clockRate.push_back(run.clock.rate());
        bytesPerFrame.push_back(static_cast<double>(run.frames.frameBytes()) / frames);
        frameToFull.push_back(bytesPerFrame.back() / static_cast<double>(run.fullRepaint));
        bytesPerSecond.push_back(static_cast<double>(run.frames.bytes()) / run.seconds);
        largest = std::max(largest, run.frames.largestFrame());
        lastToFull.push_back(static_cast<double>(run.frames.lastFrame()) /
                             static_cast<double>(run.fullRepaint));
        repaints.push_back(static_cast<double>(run.fullRepaint));
        repaintMs.push_back(run.fullRepaintSeconds * 1e3);
        idle.push_back(run.idleShare * 100);
        idleKeyWaiting.push_back(run.idleShareKeyWaiting * 100);
        allocations += run.allocations;
        glyphs += run.glyphs;
    }

    char title[160];
    std::snprintf(title, sizeof title,
                  "painter on the terminal device (TERM=%s, UTF-8) into a drained 80x25 "
                  "pseudo-terminal, %.1f s a repetition",
                  kTerm, kPaintSeconds);
    table.section(3, title);
    table.add("painter", "ns/glyph", summarize(ns));
    table.add("ratio to floor (floor run before each repetition)", "x", summarize(ratios),
              Goal::atMost(2, "<= 2x"));
    table.add("ratio to the memory screen (painted before each)", "x", summarize(toMemory),
              Goal::atMost(1.1, "<= 1.1x"));
    table.add("frame clock: first to last frame before the key", "per second", summarize(clockRate),
              Goal::atMost(kFramesPerSecondGoal * kAboutTolerance, "<= ~60"));
    table.add("  every frame, with the first and the forced last", "per second", summarize(fps));
    table.add("bytes per frame", "bytes", summarize(bytesPerFrame));
    table.add("  bytes per frame / full repaint of the final screen", "x", summarize(frameToFull),
              Goal::atMost(1, "<= 1"));
    table.add("bytes per second", "bytes/s", summarize(bytesPerSecond));
    table.add("last frame / full repaint of the same screen", "x", summarize(lastToFull),
              Goal::atMost(1, "<= 1"));
    const Summary repaint = summarize(repaints);
    table.add("full repaint of the final screen (from scratch)", "bytes", repaint);
    table.add("  time to render that full repaint", "ms", summarize(repaintMs));
    table.add("idle CPU, no change, no key (drain thread left out)", "% of a CPU", summarize(idle),
              Goal::atMost(kIdleShareGoal * 100, "<= 1 %"));
    table.add("idle CPU, no change, a key waiting", "% of a CPU", summarize(idleKeyWaiting),
              Goal::atMost(kIdleShareGoal * 100, "<= 1 %"));
    // Frames and full repaints were taken of different pictures, so this is for scale only; the
    // ratio above compares a frame with a repaint of its own screen.
    table.addSingle("largest frame", "bytes", static_cast<double>(largest), options.repetitions);
    table.section(6, "heap allocations (every malloc in the process counted)");
    table.addSingle("painter on the terminal device, " + std::to_string(allocations) + " in " +
                        std::to_string(glyphs) + " glyphs",
                    "per glyph", static_cast<double>(allocations) / static_cast<double>(glyphs),
                    options.repetitions, Goal::atMost(0, "0"));
    return static_cast<uint64_t>(repaint.max);
}

}  // namespace bench
