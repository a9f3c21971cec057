// Runs on the memory screen: the floor and the real painter side by side, text output, and the
// allocations either makes.
#pragma once

#include <cstdint>

#include "platform/memory_screen.h"

namespace bench {

// An 80 × 25 memory screen installed as the device, the console started on it and the painter's
// opening (cursor hidden, screen cleared) done. Uninstalls it when it goes.
class MemoryScreenSession {
  public:
    MemoryScreenSession();
    ~MemoryScreenSession();
    MemoryScreenSession(const MemoryScreenSession&) = delete;
    MemoryScreenSession& operator=(const MemoryScreenSession&) = delete;

    platform::MemoryScreen& screen() { return screen_; }

  private:
    platform::MemoryScreen screen_;
};

// Seconds the floor takes for `glyphs` glyphs.
double timeFloor(uint64_t glyphs);
// Seconds the reference floor with the generator written into the loop takes.
double timeFloorInlinedGenerator(uint64_t glyphs);

// Seconds the real painter takes for `glyphs` glyphs, stopped by a key that arrives at the
// peek after the last one; the key is taken away again afterwards.
double timePainter(MemoryScreenSession& session, uint64_t glyphs);

// The text output run: `lines` lines of 80 characters, each from one cprintf with several
// conversions. Returns the characters cprintf reported, and the seconds in `seconds`.
uint64_t writeTextLines(uint64_t lines, double* seconds);

// Characters in each line writeTextLines writes.
constexpr int kTextLineLength = 80;

}  // namespace bench
