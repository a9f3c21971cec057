// The figures a user sees from outside, each beside its peer in the same run: the bytes a tick
// of a board costs (ncurses), the echo of a typed key (ncurses), scrolling text (plain stdio),
// and the start-up's system calls and time to the first text (ncurses). Each program is built
// beside the benchmark (bench/programs/).
#pragma once

#include "options.h"
#include "table.h"

namespace bench {

// Adds sections 8 to 11.
void addPeerFigures(const Options& options, Table& table);

}  // namespace bench
