// Runs every benchmark in one process and prints one table.
#include <cstdio>

#include "memory_screen_figures.h"
#include "options.h"
#include "program_figures.h"
#include "table.h"

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::parseOptions(argc, argv, &options)) return 2;

    bench::Table table;
    bench::addMemoryScreenFigures(options, table);
    if (options.program.empty()) {
        table.section(
            "4 the real program: not measured (no --program; it needs the terminal device)");
    } else {
        bench::addProgramFigures(options, 0, table);
    }

    std::printf(
        "glyphs benchmarks: %d repetitions of each in-process figure; goals judged on the "
        "median\n\n",
        options.repetitions);
    table.print(stdout);
    return 0;
}
