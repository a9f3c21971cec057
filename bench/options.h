// What the benchmark driver is told on its command line.
#pragma once

#include <string>

namespace bench {

struct Options {
    int repetitions = 15;             // of every in-process figure
    double repetitionSeconds = 0.05;  // each repetition runs about this long
    int programRuns = 200;            // starts of the real program
    std::string program;              // path of the glyphs executable; empty: not measured
    bool peersOnly = false;           // only the programs beside their peers
    bool painterOnly = false;         // only the floor and the painter on both devices
    bool programOnly = false;         // only the real program's starts (needs `program`)
    std::string count;                // "floor", "memory" or "terminal": paint once, for callgrind
};

}  // namespace bench
