#include "memory_screen_figures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "memory_screen_runs.h"

namespace bench {
namespace {

constexpr uint64_t kWarmUpGlyphs = 200000;
constexpr uint64_t kWarmUpLines = 20000;

// Glyphs (or lines) for a repetition of about `seconds`, from a first run of `probe` of them.
uint64_t scaledCount(uint64_t probe, double probeSeconds, double seconds) {
    const double perItem = std::max(probeSeconds / static_cast<double>(probe), 1e-10);
    return std::max<uint64_t>(1000, static_cast<uint64_t>(seconds / perItem));
}

}  // namespace

double addMemoryScreenFigures(const Options& options, Table& table) {
    MemoryScreenSession session;

    // Warm up caches and the branch predictor, and size the repetitions from the painter,
    // the slower of the two, so both run over the same glyphs.
    timeFloor(kWarmUpGlyphs);
    const uint64_t glyphs =
        scaledCount(kWarmUpGlyphs, timePainter(session, kWarmUpGlyphs), options.repetitionSeconds);

    // Floor and painter alternate, so a slower moment of the machine falls on both; each ratio
    // is taken within its own pair.
    const auto perGlyphNs = [glyphs](double seconds) {
        return seconds * 1e9 / static_cast<double>(glyphs);
    };
    std::vector<double> floorNs, inlinedNs, painterNs, ratios;
    for (int i = 0; i < options.repetitions; ++i) {
        inlinedNs.push_back(perGlyphNs(timeFloorInlinedGenerator(glyphs)));
        const double f = perGlyphNs(timeFloor(glyphs));
        const double p = perGlyphNs(timePainter(session, glyphs));
        floorNs.push_back(f);
        painterNs.push_back(p);
        ratios.push_back(p / f);
    }
    const Summary floor = summarize(floorNs);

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

    table.section(
        1, "floor: the painter's four draws, a cell stored in an 80x25 array, a flag read (" +
               std::to_string(glyphs) + " glyphs a repetition)");
    table.add("floor (glyphs::rand called, as the painter does)", "ns/glyph", floor);
    table.add("reference: generator inlined, state in a register", "ns/glyph",
              summarize(inlinedNs));
    table.section(2, "painter on the memory screen (paintUntilKey, stopped by a scheduled key)");
    table.add("painter", "ns/glyph", summarize(painterNs));
    table.add("ratio to floor (paired repetitions)", "x", summarize(ratios),
              Goal::atMost(3, "<= 3x"));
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
    return floor.median;
}

}  // namespace bench
