// The floor the painter is measured against: the painter's work and nothing else. Its four
// draws from the painter's generator (glyphs::rand, called as the painter calls it), the glyph
// and its attribute stored in an 80 × 25 screen of cells, and a flag read after each glyph.
// The cells are the same picture the painter paints, and are compared with it after every
// timed run, so the compiler can leave none of the work out.
#pragma once

#include <cstdint>

namespace bench {

constexpr int kFloorColumns = 80;
constexpr int kFloorRows = 25;
constexpr int kFloorCellBytes = kFloorColumns * kFloorRows * 2;

// The floor's screen, row by row, character then attribute. An array of its own rather than
// cells behind a pointer: the compiler then knows that no cell store can change the generator's
// state, keeps the state in a register and makes the floor as fast as it can be (about 5 ns
// a glyph here; 7 with the cells behind a pointer, which the state must go through memory for).
extern uint8_t floorCells[kFloorCellBytes];

// Paints `glyphs` glyphs into floorCells from the generator's current state, as textcolor would
// keep `attr`'s background; stops early only if a flag that nothing sets is found set.
void paintFloor(uint64_t glyphs, uint8_t attr);

}  // namespace bench
