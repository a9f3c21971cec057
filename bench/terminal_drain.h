// The far end of the terminal device's pseudo-terminal: a thread that reads everything the
// device sends, as a terminal would, splits it into frames, and types a key when told to.
// The thread blocks every signal, so the device's frame clock and input signals reach the
// painting thread, as they do in the single-threaded program.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "clock.h"
#include "frame_stream.h"

namespace bench {

// When frames closed before the key was typed: the frame clock's own frames, without the one
// that the key forces.
struct FrameClock {
    uint64_t frames = 0;
    Clock::time_point first{};
    Clock::time_point last{};

    // Frames a second between the first and the last; 0 with fewer than two.
    double rate() const {
        if (frames < 2) return 0;
        return static_cast<double>(frames - 1) /
               std::chrono::duration<double>(last - first).count();
    }
};

class TerminalDrain {
  public:
    explicit TerminalDrain(int master);
    ~TerminalDrain();
    TerminalDrain(const TerminalDrain&) = delete;
    TerminalDrain& operator=(const TerminalDrain&) = delete;

    // Types one space at `when`.
    void typeKeyAt(Clock::time_point when);
    // Waits until every byte sent so far has been read, then returns what was seen since the
    // last reset.
    FrameStream settle();
    // The frames closed since the last reset (or restartFrameClock) and before the key was typed.
    FrameClock frameClock();
    // Counts the frame clock's frames afresh from now.
    void restartFrameClock();
    // Starts counting afresh; call when settled.
    void reset();
    // CPU time the thread has used, in seconds: the terminal's share, not the device's.
    double cpuSeconds() const;

  private:
    void run();

    int master_;
    int stopWrite_ = -1;  // closing the pipe's write end stops the thread
    int stopRead_ = -1;
    std::atomic<Clock::rep> keyAt_{0};  // 0: no key to type
    std::mutex mutex_;                  // held while bytes are read and fed
    FrameStream stream_;
    FrameClock clock_;
    bool keyTyped_ = false;
    std::thread thread_;
};

}  // namespace bench
