/*
 * Times glyph painting and formatted text on an 80 × 25 screen held in memory. The session
 * installs that screen as the device before it starts the console and the painter, and timePainter
 * uses the same session to script the key that ends the painting. The other runs stop at their own
 * count.
 */
#include "memory_screen_runs.h"

#include "clock.h"
#include "conio.h"
#include "floor.h"
#include "painter.h"

namespace bench {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// 80 characters: 10 + 1 + 7 + 1 + 8 + 1 + 12 + 1 + 38 + 1.
constexpr const char* kLineFormat = "%-10s|%7d|%08x|%12.4f|%-38s|";
const char* const kNames[] = {"alpha", "bravo", "charlie", "delta"};
const char* const kNotes[] = {"the quick brown fox", "jumps over", "the lazy dog", "again"};

}  // namespace

MemoryScreenSession::MemoryScreenSession() : screen_(kColumns, kRows) {
    platform::installDevice(&screen_);
    videoStartup();
    glyphs::startPainting();
}

MemoryScreenSession::~MemoryScreenSession() { platform::installDevice(nullptr); }

double timeFloor(uint64_t glyphs) {
    const auto start = Clock::now();
    paintFloor(glyphs);
    return secondsSince(start);
}

double timeFloorInlinedGenerator(uint64_t glyphs) {
    const auto start = Clock::now();
    paintFloorInlinedGenerator(glyphs);
    return secondsSince(start);
}

double timePainter(MemoryScreenSession& session, uint64_t glyphs) {
    // `glyphs` must be at least 1, since 0 would wrap to the largest uint64_t and put the key out
    // of reach.
    session.screen().scheduleKey(' ', glyphs - 1);
    const auto start = Clock::now();
    glyphs::paintUntilKey();
    const double seconds = secondsSince(start);
    session.screen().takeKey();
    return seconds;
}

uint64_t writeTextLines(uint64_t lines, double* seconds) {
    uint64_t produced = 0;
    const auto start = Clock::now();
    for (uint64_t i = 0; i < lines; ++i) {
        // The remainders keep the numbers inside their widths, so a line stays at 80 characters:
        // at most 999999 in %7d and 142857.0000 in %12.4f. For i = 1 the fields are bravo, 1,
        // 9e3779b1, 0.1429 and "jumps over".
        const int n = cprintf(kLineFormat, kNames[i % 4], static_cast<int>(i % 1000000),
                              static_cast<unsigned>(i * 2654435761u),
                              static_cast<double>(i % 1000000) / 7, kNotes[i % 4]);
        if (n > 0) produced += static_cast<uint64_t>(n);
    }
    *seconds = secondsSince(start);
    return produced;
}

}  // namespace bench
