// The section of the table measured on the terminal device writing to a pseudo-terminal that a
// thread of the benchmark drains.
#pragma once

#include <cstdint>

#include "options.h"
#include "table.h"

namespace bench {

// Paints on the terminal device once, as one repetition does, for counting instructions;
// returns the glyphs painted.
uint64_t paintOnTerminalOnce();

// Adds the rows; returns the largest full repaint of a painted 80 × 25 screen seen, in bytes.
uint64_t addTerminalFigures(const Options& options, Table& table);

}  // namespace bench
