// The section of the table measured on the real program in a pseudo-terminal.
#pragma once

#include <cstdint>

#include "options.h"
#include "table.h"

namespace bench {

// Adds the rows for options.programRuns starts of options.program. `fullRepaintBytes`, the
// largest full repaint the terminal figures saw, is printed beside the largest frame for scale.
void addProgramFigures(const Options& options, uint64_t fullRepaintBytes, Table& table);

}  // namespace bench
