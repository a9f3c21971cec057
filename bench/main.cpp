// Runs every benchmark in one process and prints one table.
#include <cstdio>

#include "memory_screen_figures.h"
#include "options.h"
#include "program_figures.h"
#include "table.h"
#include "terminal_figures.h"

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::parseOptions(argc, argv, &options)) return 2;

    bench::Table table;
    bench::addMemoryScreenFigures(options, table);
    const uint64_t fullRepaint = bench::addTerminalFigures(options, table);
    if (options.program.empty()) {
        table.section(4, "the real program: not measured (no --program given)");
    } else {
        bench::addProgramFigures(options, fullRepaint, table);
    }

    std::printf(
        "glyphs benchmarks: %d repetitions of each in-process figure; goals judged on the "
        "median\n\n",
        options.repetitions);
    table.print(stdout);
    return 0;
}
