#include "floor.h"

#include "generator_steps.h"
#include "random.h"

namespace bench {

uint8_t floorCells[kFloorRows][kFloorColumns][2];
std::atomic<bool> floorKeyWaiting{false};

namespace {

// The painter's ranges: four glyphs, sixteen colours, the top-left 79 × 24 cells.
constexpr int kGlyphCount = 4;
constexpr int kColorCount = 16;
constexpr int kColumns = 79;
constexpr int kRows = 24;

inline int inlinedRand(uint32_t& state) {
    state = nextGeneratorState(state);
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void storeCell(int c, int color, int x, int y) {
    floorCells[y][x][0] = static_cast<uint8_t>(c);
    floorCells[y][x][1] = static_cast<uint8_t>(color);
}

}  // namespace

void paintFloor(uint64_t glyphs) {
    for (uint64_t i = 0; i < glyphs; ++i) {
        // The painter's draws, in its order: glyph, colour, column, row.
        const int c = glyphs::rand() % kGlyphCount + 1;
        const int color = glyphs::rand() % kColorCount;
        const int x = glyphs::rand() % kColumns;
        const int y = glyphs::rand() % kRows;
        storeCell(c, color, x, y);
        if (floorKeyWaiting.load(std::memory_order_relaxed)) break;
    }
}

void paintFloorInlinedGenerator(uint64_t glyphs) {
    uint32_t state = glyphs::randSeed;
    for (uint64_t i = 0; i < glyphs; ++i) {
        const int c = inlinedRand(state) % kGlyphCount + 1;
        const int color = inlinedRand(state) % kColorCount;
        const int x = inlinedRand(state) % kColumns;
        const int y = inlinedRand(state) % kRows;
        storeCell(c, color, x, y);
        if (floorKeyWaiting.load(std::memory_order_relaxed)) break;
    }
    glyphs::randSeed = state;
}

}  // namespace bench
