// Runs every benchmark in one process and prints one table.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "instruction_figures.h"
#include "memory_screen_figures.h"
#include "options.h"
#include "peer_figures.h"
#include "program_figures.h"
#include "table.h"
#include "terminal_figures.h"

namespace {

constexpr int kMinRepetitions = 3;
constexpr int kMinProgramRuns = 20;
constexpr long kMaxCount = 1000000;
constexpr double kMaxRepetitionSeconds = 10;

// Accepts a whole decimal number from min to kMaxCount and leaves *value alone otherwise. The
// comparison is made on the long, before the cast, so a number too large for int is refused and
// not cut short.
bool parseCount(const char* text, int min, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < min || v > kMaxCount) return false;
    *value = static_cast<int>(v);
    return true;
}

bool parseSeconds(const char* text, double* value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The range test is written as a negated "inside" so that NaN, for which every comparison is
    // false, is refused along with zero, negatives and infinity.
    if (end == text || *end != '\0' || !(v > 0 && v <= kMaxRepetitionSeconds)) return false;
    *value = v;
    return true;
}

// False, with the usage on stderr, for anything but the options below.
bool parseOptions(int argc, char** argv, bench::Options* options) {
    static const option kLongOptions[] = {
        {"repetitions", required_argument, nullptr, 'r'},
        {"seconds", required_argument, nullptr, 's'},
        {"runs", required_argument, nullptr, 'n'},
        {"program", required_argument, nullptr, 'p'},
        // What the benchmark runs itself with under callgrind: paint once on one device.
        {"count", required_argument, nullptr, 'c'},
        // Only the programs beside their peers (sections 8 to 11), for a quick look.
        {"peers-only", no_argument, nullptr, 'o'},
        // Only the painter against its floor (sections 1 to 3), for comparing builds of the hot
        // path.
        {"painter-only", no_argument, nullptr, 'g'},
        // Only the real program's starts (section 4), for its start-up and first frame.
        {"program-only", no_argument, nullptr, 'P'},
        {nullptr, 0, nullptr, 0},
    };
    bool ok = true;
    int c;
    // The first bad value clears ok and ends the loop. Only r, s, n and p also work as short
    // options; the other letters are just return values for the long names.
    while (ok && (c = getopt_long(argc, argv, "r:s:n:p:", kLongOptions, nullptr)) != -1) {
        switch (c) {
            case 'r':
                ok = parseCount(optarg, kMinRepetitions, &options->repetitions);
                break;
            case 's':
                ok = parseSeconds(optarg, &options->repetitionSeconds);
                break;
            case 'n':
                ok = parseCount(optarg, kMinProgramRuns, &options->programRuns);
                break;
            case 'p':
                options->program = optarg;
                break;
            case 'c':
                options->count = optarg;
                // The name is checked here because main treats whatever is neither floor nor
                // memory as the terminal.
                ok = options->count == "floor" || options->count == "memory" ||
                     options->count == "terminal";
                break;
            case 'o':
                options->peersOnly = true;
                break;
            case 'g':
                options->painterOnly = true;
                break;
            case 'P':
                options->programOnly = true;
                break;
            default:
                ok = false;
                break;
        }
    }
    // Operands are not accepted: after the options, optind must have reached the end of the
    // arguments.
    if (ok && optind == argc) return true;
    std::fprintf(
        stderr,
        "usage: %s [--repetitions N>=%d] [--seconds S per repetition, at most %g] "
        "[--runs N>=%d] [--program PATH] [--peers-only | --painter-only | --program-only]\n",
        argv[0], kMinRepetitions, kMaxRepetitionSeconds, kMinProgramRuns);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    if (!parseOptions(argc, argv, &options)) return 2;
    // The counting mode has to return before any figures are added. It is what
    // addInstructionFigures starts this executable for, so a child that went on to the full run
    // would start further children.
    if (!options.count.empty()) {
        bench::CountedDevice device = bench::CountedDevice::kTerminal;
        if (options.count == "floor") device = bench::CountedDevice::kFloor;
        if (options.count == "memory") device = bench::CountedDevice::kMemoryScreen;
        return bench::paintForCounting(device);
    }

    bench::Table table;
    // This mode is tested first, so it wins when several of the "only" options are given together.
    if (options.peersOnly) {
        bench::addPeerFigures(options, table);
        table.print(stdout);
        return 0;
    }
    if (options.programOnly && !options.program.empty()) {
        // The full repaint is measured by addTerminalFigures, which this mode skips, so 0 is
        // passed in its place.
        bench::addProgramFigures(options, 0, table);
        table.print(stdout);
        return 0;
    }
    bench::addMemoryScreenFigures(options, table);
    // The terminal figures must come before the program's, which take the full repaint measured
    // here as an argument.
    const uint64_t fullRepaint = bench::addTerminalFigures(options, table);
    if (options.painterOnly) {
        table.print(stdout);
        return 0;
    }
    if (options.program.empty()) {
        // Section 4 still gets its heading, so the table itself says that the program was not
        // measured.
        table.section(4, "the real program: not measured (no --program given)");
    } else {
        bench::addProgramFigures(options, fullRepaint, table);
    }
    bench::addPeerFigures(options, table);
    // argv[0] is the command by which the child processes are started under valgrind.
    bench::addInstructionFigures(argv[0], table);

    // Only the full run prints this heading; the shorter modes have returned by now with the bare
    // table.
    std::printf(
        "glyphs benchmarks: %d repetitions of each in-process figure; goals judged on the "
        "median\n\n",
        options.repetitions);
    table.print(stdout);
    return 0;
}
