// The frame thread: it owns the terminal's output while the device runs, so what the program
// writes is on the terminal within a frame whatever the program does next.
//
// It sleeps in poll() on a timer descriptor (armed at 60 Hz only while there are changes to
// send), a doorbell (an eventfd rung by the signal handlers, by key reads and by the program's
// first change after a quiet spell) and the keyboard (to learn that bytes wait, without reading
// them; not watched while bytes wait unread, so it never spins).
//
// The program's side is the hot path: noteChange() is a store to a counter that only the
// program's thread writes and a load of the `idle` flag; only the first change after the
// thread has gone idle rings the doorbell. Going idle, the thread sets the flag and then makes
// every thread of the process pass a full memory barrier (membarrier), so either it sees the
// change or the program sees the flag: no fence on the program's side. Where membarrier is not
// available, the idle thread looks at the counter ten times a second instead.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "alt_stack.h"
#include "platform/change_notice.h"
#include "platform/key_readiness.h"

namespace platform::terminal {

// The change notice is the program's side: noteChange() from the screen's writes.
class FrameThread final : public ChangeNotice {
  public:
    // What the thread does on the device's behalf; every call runs on the frame thread.
    class Client {
      public:
        // Acts on the recorded signal events; true when a frame must go out at once (a resize,
        // a resume). May end the process.
        virtual bool handleSignalEvents() = 0;
        // Renders the difference and sends it, then the bell if `bell`; false when nothing
        // could be sent now (the program's thread was sending), so it is tried again at the
        // next tick.
        virtual bool sendFrame(bool bell) = 0;
        // The keyboard hung up and the program has changed the screen since (the terminal is gone
        // while the program paints), or the thread's poll failed. Called instead of sendFrame;
        // may end the process.
        virtual void terminalHungUp() = 0;

      protected:
        ~Client() = default;
    };

    // Opens the doorbell and the timer; false with errno set when that fails.
    bool open();
    // Starts the thread with every signal blocked but the faults it could cause itself; returns
    // once the thread waits for its first change.
    bool start(Client& client, int keyboardFd, KeyReadiness& keys);
    // Lets the thread finish the frame it is sending, then joins it. Safe to call twice, and in
    // a forked process, where it only lets go of the thread.
    void stop();
    ~FrameThread();

    int doorbell() const { return doorbell_; }
    void ring();

    // The change count now, and the one the terminal shows: whoever renders a frame takes the
    // count before rendering and records it after, under the frame lock.
    uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }
    void shown(uint64_t count) { shown_.store(count, std::memory_order_relaxed); }

    // The program's thread has read every waiting byte: watch the keyboard again.
    void keyboardDrained() { ring(); }

    // A bell after the current frame.
    void requestBell();

  private:
    void run();
    void wakeFromIdle() override;
    void armTimer(bool on);
    // Sets `idle` and, after the barrier, says whether a change came meanwhile.
    bool goIdle();

    Client* client_ = nullptr;
    int keyboard_ = -1;
    pid_t owner_ = -1;
    bool hungUp_ = false;
    int doorbell_ = -1;
    int timer_ = -1;
    bool barrier_ = false;  // membarrier is available
    pthread_t thread_{};    // not std::thread: a forked process must be able to let go of it
    bool running_ = false;
    AltStack altStack_;
    std::atomic<bool> ready_{false};  // the thread has reached its loop

    std::atomic<uint64_t> shown_{0};
    KeyReadiness* keys_ = nullptr;
    std::atomic<bool> bellDue_{false};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace platform::terminal
