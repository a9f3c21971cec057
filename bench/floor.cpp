#include "floor.h"

#include <atomic>

#include "random.h"

namespace bench {

uint8_t floorCells[kFloorCellBytes];

namespace {

// The painter's ranges: four glyphs, sixteen colours, the top-left 79 × 24 cells.
constexpr int kGlyphCount = 4;
constexpr int kColorCount = 16;
constexpr int kColumns = 79;
constexpr int kRows = 24;
constexpr uint8_t kBackgroundBits = 0x70;

// Stands for "a key is waiting": read after every glyph, as the painter polls the keyboard.
std::atomic<bool> keyWaiting{false};

}  // namespace

void paintFloor(uint64_t glyphs, uint8_t attr) {
    const uint8_t background = attr & kBackgroundBits;
    for (uint64_t i = 0; i < glyphs; ++i) {
        // The painter's draws, in its order: glyph, colour, column, row.
        const int c = glyphs::rand() % kGlyphCount + 1;
        const int color = glyphs::rand() % kColorCount;
        const int x = glyphs::rand() % kColumns;
        const int y = glyphs::rand() % kRows;
        uint8_t* cell = floorCells + (y * kFloorColumns + x) * 2;
        cell[0] = static_cast<uint8_t>(c);
        cell[1] = static_cast<uint8_t>(background | color);
        if (keyWaiting.load(std::memory_order_relaxed)) break;
    }
}

}  // namespace bench
