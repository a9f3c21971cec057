// Instructions per glyph, counted by callgrind: the figure that does not move with the machine's
// load. The benchmark runs itself under valgrind in a counting mode that paints once, with
// collection switched on around the painter's loop only.
#pragma once

#include <cstdint>

#include "table.h"

namespace bench {

// What the counting mode paints on: the floor's cells, or the painter on a device.
enum class CountedDevice { kFloor, kMemoryScreen, kTerminal };

// The counting mode: paints once on `device` and prints the glyphs painted on stdout.
int paintForCounting(CountedDevice device);

// Adds the rows, running `self` (this benchmark's executable) under callgrind once per device.
void addInstructionFigures(const char* self, Table& table);

}  // namespace bench
