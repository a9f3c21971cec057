#include "memory_screen_figures.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "clock.h"
#include "conio.h"
#include "floor.h"
#include "painter.h"
#include "random.h"

namespace bench {
namespace {

constexpr uint64_t kWarmUpGlyphs = 200000;
constexpr uint64_t kWarmUpLines = 20000;

// 80 characters: 10 + 1 + 7 + 1 + 8 + 1 + 12 + 1 + 38 + 1.
constexpr const char* kLineFormat = "%-10s|%7d|%08x|%12.4f|%-38s|";
const char* const kNames[] = {"alpha", "bravo", "charlie", "delta"};
const char* const kNotes[] = {"the quick brown fox", "jumps over", "the lazy dog", "again"};

// Glyphs (or lines) for a repetition of about `seconds`, from a first run of `probe` of them.
uint64_t scaledCount(uint64_t probe, double probeSeconds, double seconds) {
    const double perItem = std::max(probeSeconds / static_cast<double>(probe), 1e-10);
    return std::max<uint64_t>(1000, static_cast<uint64_t>(seconds / perItem));
}

// Seconds the real painter takes for `glyphs` glyphs, stopped by a key that arrives at the
// peek after the last one; the key is taken away again afterwards.
double timePainter(MemoryScreenSession& session, uint64_t glyphs) {
    session.screen().scheduleKey(' ', glyphs - 1);
    const auto start = Clock::now();
    // Under callgrind (the instruction count), only the painter is counted.
    CALLGRIND_TOGGLE_COLLECT;
    glyphs::paintUntilKey();
    CALLGRIND_TOGGLE_COLLECT;
    const double seconds = secondsSince(start);
    session.screen().takeKey();
    return seconds;
}

// `lines` lines of 80 characters, each from one cprintf with several conversions. Returns the
// characters cprintf reported, and the seconds in `seconds`.
uint64_t writeTextLines(uint64_t lines, double* seconds) {
    uint64_t produced = 0;
    const auto start = Clock::now();
    for (uint64_t i = 0; i < lines; ++i) {
        const int n = cprintf(kLineFormat, kNames[i % 4], static_cast<int>(i % 1000000),
                              static_cast<unsigned>(i * 2654435761u),
                              static_cast<double>(i % 1000000) / 7, kNotes[i % 4]);
        if (n > 0) produced += static_cast<uint64_t>(n);
    }
    *seconds = secondsSince(start);
    return produced;
}

}  // namespace

MemoryScreenSession::MemoryScreenSession() : screen_(kFloorColumns, kFloorRows) {
    platform::installDevice(&screen_);
    videoStartup();
    glyphs::startPainting();
}

MemoryScreenSession::~MemoryScreenSession() { platform::installDevice(nullptr); }

FloorAndPainter timeFloorAndPainter(MemoryScreenSession& session, uint64_t glyphs) {
    platform::MemoryScreen& screen = session.screen();
    std::memcpy(floorCells, screen.cells(), sizeof floorCells);
    const uint32_t seed = glyphs::randSeed;

    FloorAndPainter times;
    const auto start = Clock::now();
    paintFloor(glyphs, _video.curAttr);
    times.floorSeconds = secondsSince(start);

    glyphs::randSeed = seed;
    times.painterSeconds = timePainter(session, glyphs);
    if (std::memcmp(floorCells, screen.cells(), sizeof floorCells) != 0) {
        std::fprintf(stderr, "glyphs-bench: the floor's picture differs from the painter's\n");
        std::exit(1);
    }
    return times;
}

uint64_t paintOnMemoryScreenOnce(uint64_t glyphs) {
    MemoryScreenSession session;
    timePainter(session, glyphs);
    return glyphs;
}

void addMemoryScreenFigures(const Options& options, Table& table) {
    MemoryScreenSession session;

    // Warm up caches and the branch predictor, and size the repetitions from the painter,
    // the slower of the two, so both run over the same glyphs.
    const FloorAndPainter probe = timeFloorAndPainter(session, kWarmUpGlyphs);
    const uint64_t glyphs =
        scaledCount(kWarmUpGlyphs, probe.painterSeconds, options.repetitionSeconds);

    // Floor and painter alternate, so a slower moment of the machine falls on both; each ratio
    // is taken within its own pair.
    const auto perGlyphNs = [glyphs](double seconds) {
        return seconds * 1e9 / static_cast<double>(glyphs);
    };
    std::vector<double> floorNs, painterNs, ratios;
    for (int i = 0; i < options.repetitions; ++i) {
        const FloorAndPainter run = timeFloorAndPainter(session, glyphs);
        floorNs.push_back(perGlyphNs(run.floorSeconds));
        painterNs.push_back(perGlyphNs(run.painterSeconds));
        ratios.push_back(run.painterSeconds / run.floorSeconds);
    }

    const uint64_t before = allocationCount();
    timePainter(session, glyphs);
    const uint64_t painterAllocations = allocationCount() - before;

    double probeSeconds = 0;
    writeTextLines(kWarmUpLines, &probeSeconds);
    const uint64_t lines = scaledCount(kWarmUpLines, probeSeconds, options.repetitionSeconds);
    std::vector<double> charsPerSecond;
    uint64_t textAllocations = 0;
    for (int i = 0; i < options.repetitions; ++i) {
        double seconds = 0;
        const uint64_t start = allocationCount();
        const uint64_t chars = writeTextLines(lines, &seconds);
        textAllocations += allocationCount() - start;
        charsPerSecond.push_back(static_cast<double>(chars) / seconds);
    }

    table.section(1,
                  "floor: the painter's four draws, the cell stored in an 80x25 screen, a flag "
                  "read (" +
                      std::to_string(glyphs) + " glyphs a repetition)");
    table.add("floor (its picture checked against the painter's)", "ns/glyph", summarize(floorNs));
    table.section(2, "painter on the memory screen (paintUntilKey, stopped by a scheduled key)");
    table.add("painter", "ns/glyph", summarize(painterNs));
    table.add("ratio to floor (paired repetitions)", "x", summarize(ratios),
              Goal::atMost(2, "<= 2x"));
    table.section(5, "text output: cprintf of 80-character lines, 5 conversions, memory screen (" +
                         std::to_string(lines) + " lines a repetition)");
    table.add("cprintf", "chars/s", summarize(charsPerSecond));
    table.section(6, "heap allocations (every malloc in the process counted)");
    const double perGlyph = static_cast<double>(painterAllocations) / static_cast<double>(glyphs);
    table.addSingle("painter on the memory screen, " + std::to_string(painterAllocations) + " in " +
                        std::to_string(glyphs) + " glyphs",
                    "per glyph", perGlyph, 1, Goal::atMost(0, "0"));
    const double perLine = static_cast<double>(textAllocations) /
                           static_cast<double>(lines * static_cast<uint64_t>(options.repetitions));
    table.addSingle("cprintf text lines", "per line", perLine, options.repetitions);
}

}  // namespace bench
