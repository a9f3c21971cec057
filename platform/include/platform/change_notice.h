// How a screen tells a reader on another thread that it changed: a counter that only the
// writing thread bumps, and an `idle` flag the reader sets before it sleeps. The writer's side
// is a store and a load, with no lock, system call or fence; only the first change after the
// reader went idle calls wakeFromIdle(), out of line. The reader (the terminal's frame thread)
// decides how it is woken and how it orders its flag against the counter.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ChangeNotice {
  public:
    // The writing thread changed the screen. Always inline: a call would cost more than it does.
    [[gnu::always_inline]] void noteChange() {
        changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (idle_.load(std::memory_order_relaxed)) [[unlikely]]
            wakeFromIdle();
    }

  protected:
    ~ChangeNotice() = default;
    // Called on the writing thread after a change that found the reader idle.
    virtual void wakeFromIdle() = 0;

    std::atomic<uint64_t> changes_{0};
    std::atomic<bool> idle_{true};
};

}  // namespace platform
