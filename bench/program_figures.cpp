#include "program_figures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "program_runs.h"

namespace bench {
namespace {

// Long enough for a few frames, so the key arrives while the program paints at full speed.
constexpr double kPaintSeconds = 0.05;
constexpr double kKiBPerMiB = 1024;

}  // namespace

void addProgramFigures(const Options& options, uint64_t fullRepaintBytes, Table& table) {
    table.section(4, "the real program (" + options.program + ") in an 80x25 pseudo-terminal, " +
                         std::to_string(options.programRuns) + " runs");
    std::vector<double> firstFrameMs, keyToExitMs, peakMiB, highWaterMiB;
    uint64_t largestFrame = 0;
    std::string firstError;
    int failed = 0;
    for (int i = 0; i < options.programRuns; ++i) {
        const ProgramRun run = runProgram(options.program, kPaintSeconds);
        if (!run.error.empty()) {
            if (firstError.empty()) firstError = run.error;
            ++failed;
            continue;
        }
        firstFrameMs.push_back(run.startToFirstFrame * 1e3);
        keyToExitMs.push_back(run.keyToExit * 1e3);
        peakMiB.push_back(static_cast<double>(run.peakResidentKiB) / kKiBPerMiB);
        highWaterMiB.push_back(static_cast<double>(run.residentHighWaterKiB) / kKiBPerMiB);
        largestFrame = std::max(largestFrame, run.largestFrame);
    }
    if (failed > 0) {
        table.note(std::to_string(failed) +
                   " runs failed and are left out; the first: " + firstError);
    }
    if (firstFrameMs.empty()) return;

    table.add("start to first frame (fork to its closing marker)", "ms", summarize(firstFrameMs),
              Goal::atMost(5, "<= 5 ms"));
    const double p99 = percentile(keyToExitMs, 99);
    table.addJudged("key to exit", "ms", summarize(keyToExitMs), p99, Goal::atMost(5, "p99 <= 5"));
    table.addSingle("key to exit, 99th percentile (nearest rank)", "ms", p99,
                    static_cast<int>(keyToExitMs.size()), Goal::atMost(5, "<= 5 ms"));
    table.add("peak resident memory (wait4 ru_maxrss)", "MiB", summarize(peakMiB),
              Goal::atMost(4, "<= 4 MiB"));
    table.add("  cross-check: VmHWM read just before the key", "MiB", summarize(highWaterMiB));
    table.addSingle(
        "largest frame in any run (full repaint in 3: " + std::to_string(fullRepaintBytes) + ")",
        "bytes", static_cast<double>(largestFrame), static_cast<int>(firstFrameMs.size()));
}

}  // namespace bench
