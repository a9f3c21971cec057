// An alternate signal stack for one thread, so that a fault on it, a stack overflow too, is
// handled (the terminal restored) rather than ending the process with the terminal in raw mode.
// The memory is the object's own, so making it a thread's stack allocates nothing and maps
// nothing: one or two system calls.
#pragma once

#include <cstddef>

namespace platform::terminal {

class AltStack {
  public:
    static constexpr std::size_t kBytes = 64 * 1024;

    constexpr AltStack() = default;
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

    // Makes it the calling thread's alternate stack, unless the thread has one already (the
    // program's own); true when it is now in use.
    bool use();
    // The same for a thread this process has just created, which starts without one.
    bool useOnNewThread();
    // Gives the calling thread's alternate stack up where it is this one and not running.
    void stopUsing();

  private:
    alignas(16) std::byte memory_[kBytes] = {};
};

}  // namespace platform::terminal
