// Part of the table measured on the real program in a pseudo-terminal.
#pragma once

#include <cstdint>

#include "options.h"
#include "table.h"

namespace bench {

// Adds the rows for options.programRuns starts of options.program. `fullRepaintBytes`, when
// not 0, is the size of a frame that repaints every cell, the most a frame should be.
void addProgramFigures(const Options& options, uint64_t fullRepaintBytes, Table& table);

}  // namespace bench
