// Sections of the table measured in this process on the memory screen: the floor and the painter
// side by side, text output, and the allocations of each.
#pragma once

#include <cstdint>

#include "options.h"
#include "platform/memory_screen.h"
#include "table.h"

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

struct FloorAndPainter {
    double floorSeconds = 0;
    double painterSeconds = 0;
};

// The floor, then the real painter on the session's screen, each painting `glyphs` glyphs from
// the same generator state over the same picture. Exits with a message when the two pictures
// differ: the floor did less than the painter's work.
FloorAndPainter timeFloorAndPainter(MemoryScreenSession& session, uint64_t glyphs);

// Paints `glyphs` glyphs on a fresh session's screen, once, for counting instructions; returns
// the glyphs painted.
uint64_t paintOnMemoryScreenOnce(uint64_t glyphs);

// Adds the rows of sections 1, 2, 5 and 6.
void addMemoryScreenFigures(const Options& options, Table& table);

}  // namespace bench
