// Whether the keyboard may have something for a peek: one word that the program's thread loads
// on every KbdPeek and that the device's parts set and clear (the terminal's frame thread when
// bytes arrive, the key reader while it holds a keystroke, the frame thread again when it wants
// a frame at the next peek). While the word is zero a peek answers "no key" without a call.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class KeyReadiness {
  public:
    enum Reason : uint32_t {
        kBytesWaiting = 1u << 0,  // bytes wait on the keyboard, not yet read
        kKeyHeld = 1u << 1,       // a keystroke is decoded, or queued, and not yet taken
        kFrameWanted = 1u << 2,   // the next peek hands a copy of the screen to be shown
        kKeyScheduled = 1u << 3,  // a test's keystroke arrives after some peeks
    };

    KeyReadiness() = default;
    // A copy starts with the same reasons (a memory screen copied in a test).
    KeyReadiness(const KeyReadiness& other) : word_(other.word_.load()) {}
    KeyReadiness& operator=(const KeyReadiness& other) {
        word_.store(other.word_.load());
        return *this;
    }

    // Nothing for a peek to look at: the peek's fast path.
    bool nothing() const { return word_.load(std::memory_order_acquire) == 0; }
    bool has(Reason reason) const { return (word_.load(std::memory_order_acquire) & reason) != 0; }
    void set(Reason reason) { word_.fetch_or(reason, std::memory_order_release); }
    void clear(Reason reason) {
        word_.fetch_and(~static_cast<uint32_t>(reason), std::memory_order_release);
    }
    // Clears `reason` and says whether it was set: each setting is acted on once.
    bool take(Reason reason) {
        return (word_.fetch_and(~static_cast<uint32_t>(reason), std::memory_order_acq_rel) &
                reason) != 0;
    }
    // Whether the keyboard itself may have something (bytes or a keystroke).
    bool keyMayWait() const {
        return (word_.load(std::memory_order_acquire) &
                (kBytesWaiting | kKeyHeld | kKeyScheduled)) != 0;
    }

  private:
    std::atomic<uint32_t> word_{0};
};

}  // namespace platform
