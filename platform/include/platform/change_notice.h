// How a screen tells a reader on another thread that it changed: a counter that only the
// writing thread bumps, and an attention word the reader sets: `kIdle` before it sleeps, so the
// next change wakes it, and `kCopyWanted` when it wants the writer to hand over the screen as it
// stands at the end of the current call. The writer's side is a store and a load, with no lock,
// system call or fence; only while the word is set does it call attend(), out of line. The
// reader (the terminal's frame thread) decides how it is woken and how it orders its word
// against the counter.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ChangeNotice {
  public:
    enum Attention : uint8_t {
        kIdle = 1u << 0,        // the reader sleeps until the next change
        kCopyWanted = 1u << 1,  // a frame is due: hand the screen over where a call ends
    };

    // The writing thread changed the screen; `callEnds`: this is the last step of the call that
    // made the change (a cursor move), so the screen is one state the program left. Always
    // inline: a call would cost more than it does.
    [[gnu::always_inline]] void noteChange(bool callEnds = false) {
        changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (attention_.load(std::memory_order_relaxed) != 0) [[unlikely]]
            attend(callEnds);
    }

  protected:
    ~ChangeNotice() = default;
    // Called on the writing thread after a change that found the attention word set.
    virtual void attend(bool callEnds) = 0;

    std::atomic<uint64_t> changes_{0};
    std::atomic<uint8_t> attention_{kIdle};
};

}  // namespace platform
