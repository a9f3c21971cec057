// The floor the painter is measured against: the painter's own generator and its four draws per
// glyph, the cell stored into an 80 × 25 array and a flag checked, and nothing else. What the
// painter spends beyond this is the cost of the console library, the services and the device.
#pragma once

#include <atomic>
#include <cstdint>

namespace bench {

constexpr int kFloorColumns = 80;
constexpr int kFloorRows = 25;

// The cells the floor writes, character then attribute; global, so no store can be left out.
extern uint8_t floorCells[kFloorRows][kFloorColumns][2];
// Stands for "a key is waiting"; nothing sets it, but it is read after every glyph.
extern std::atomic<bool> floorKeyWaiting;

// Draws and stores `glyphs` glyphs, stopping early only if the flag is set. The draws call
// glyphs::rand as the painter does: a call into the generator's unit, whose state lives in memory.
void paintFloor(uint64_t glyphs);

// For reference only: the same loop with the same generator's formula written into it, so the
// state stays in a register. It shows how much of the floor is the generator's call and its
// state's round trip through memory; the goals are judged against paintFloor.
void paintFloorInlinedGenerator(uint64_t glyphs);

}  // namespace bench
