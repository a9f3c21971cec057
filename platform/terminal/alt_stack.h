// An alternate signal stack for one thread, so that a fault on it, a stack overflow too, is
// handled (the terminal restored) rather than ending the process with the terminal in raw mode.
// The memory is mapped by allocate(), on a thread that may allocate; use() and stopUsing() are
// then only system calls, so the frame thread makes no allocation of its own.
#pragma once

#include <cstddef>

namespace platform::terminal {

class AltStack {
  public:
    static constexpr std::size_t kBytes = 64 * 1024;

    constexpr AltStack() = default;
    ~AltStack();
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

    // Maps the memory, once; false when that fails.
    bool allocate();
    // Makes it the calling thread's alternate stack, unless the thread has one already (the
    // program's own); true when it is now in use.
    bool use();
    // Gives the calling thread's alternate stack up where it is this one and not running.
    void stopUsing();

  private:
    void* memory_ = nullptr;
};

}  // namespace platform::terminal
