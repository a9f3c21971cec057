// Parts of the table measured in this process on the memory screen: the floor, the painter
// against it, text output, and the allocations of each.
#pragma once

#include "options.h"
#include "table.h"

namespace bench {

// Adds the rows; returns the floor's median ns per glyph, which later ratios are taken against.
double addMemoryScreenFigures(const Options& options, Table& table);

}  // namespace bench
