// What the benchmark driver is told on its command line.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct Options {
    int repetitions = 15;             // of every in-process figure
    double repetitionSeconds = 0.05;  // each repetition runs about this long
    int programRuns = 50;             // starts of the real program
    std::string program;              // path of the glyphs executable; empty: not measured
};

// Parses --repetitions N, --seconds S, --runs N, --program PATH; false with a message on
// stderr for anything else.
bool parseOptions(int argc, char** argv, Options* options);

}  // namespace bench
