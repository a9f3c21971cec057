// The real program, started again and again in an 80 × 25 pseudo-terminal: how soon its first
// frame is complete, how soon it exits after a key, and how much memory it held at most.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct ProgramRun {
    std::string error;              // empty when the run went as planned
    double startToFirstFrame = 0;   // seconds from fork to the close of the first frame
    double keyToExit = 0;           // seconds from writing the key to the process's exit
    long peakResidentKiB = 0;       // ru_maxrss from wait4
    long residentHighWaterKiB = 0;  // VmHWM from /proc just before the key, as a cross-check
    uint64_t frames = 0;
    uint64_t largestFrame = 0;  // bytes
    int exitStatus = -1;
};

// Starts `program` with TERM=xterm-256color and a UTF-8 locale, lets it paint for
// `paintSeconds` after its first frame, types a space and waits for it to exit.
ProgramRun runProgram(const std::string& program, double paintSeconds);

}  // namespace bench
