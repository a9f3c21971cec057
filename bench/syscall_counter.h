// Counts a program's system calls, in every thread, from its exec to the first write to the
// terminal that carries a given text: the calls a user waits through before seeing it.
#pragma once

#include <string>

namespace bench {

struct SyscallCount {
    std::string error;  // empty when the text was written
    long calls = 0;     // entries, the exec's included and the write's own
};

// Runs `program` under ptrace in an 80 × 25 pseudo-terminal (TERM=xterm-256color, UTF-8) and
// kills it once it starts a write, writev or pwrite64 whose bytes hold `text`.
SyscallCount countSyscallsUntilWritten(const std::string& program, const std::string& text);

}  // namespace bench
