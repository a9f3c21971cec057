// A program started in a pseudo-terminal of its own, as from a shell (TERM=xterm-256color, a
// UTF-8 locale), with the benchmark playing the terminal: it reads everything sent, types keys
// and sees the program's exit through a pidfd.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "clock.h"
#include "pseudo_terminal.h"

namespace bench {

class SpawnedProgram {
  public:
    // Starts `command` (its first word a path) in a `columns` × `rows` pseudo-terminal.
    SpawnedProgram(const std::vector<std::string>& command, int columns, int rows);
    // Kills the program if it still runs.
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Empty when the program started; otherwise what went wrong.
    const std::string& error() const { return error_; }
    Clock::time_point started() const { return started_; }
    uint64_t bytesRead() const { return bytesRead_; }
    // Runs of reads with less than kBurstGapMilliseconds between them: the frames a program
    // that pauses between its pictures sent, however many writes each took.
    uint64_t bursts() const { return bursts_; }
    static constexpr int kBurstGapMilliseconds = 4;

    // Waits up to `milliseconds` for bytes and appends what one read gives to `got`; false when
    // nothing came in that time or the terminal's other end is closed.
    bool readSome(int milliseconds, std::string* got);
    // Reads until nothing comes for `quietMilliseconds`, at most `giveUpSeconds` in all.
    void readUntilQuiet(int quietMilliseconds, double giveUpSeconds);
    void type(const std::string& keys);
    // Reads everything until the program has exited and its output is drained; false (the
    // program killed) when that takes longer than `giveUpSeconds`. The exit's time and status
    // are then known.
    bool finish(double giveUpSeconds);
    Clock::time_point exited() const { return exited_; }
    int exitStatus() const { return exitStatus_; }

  private:
    std::string error_;
    pid_t pid_ = -1;
    int master_ = -1;
    test_support::CursorQueryAnswerer answerer_;  // a terminal answers where its cursor is
    int exitFd_ = -1;                             // pidfd: readable once the program has exited
    bool drained_ = false;
    bool reaped_ = false;
    Clock::time_point started_{};
    Clock::time_point exited_{};
    int exitStatus_ = -1;
    uint64_t bytesRead_ = 0;
    uint64_t bursts_ = 0;
    Clock::time_point lastRead_{};
};

// The path of a program built beside the running benchmark; empty when it is not there.
std::string besideBenchmark(const std::string& name);

}  // namespace bench
