// The frame thread: it owns the terminal's output while the device runs, and sends frames as
// its policy says (frame_policy.h): the copies the program hands over where it pauses, or the
// screen as it stands once it has been still.
//
// It sleeps in poll() on a doorbell (an eventfd rung by the signal handlers, by key reads, by a
// handed copy and by the program's first change after a quiet spell) and the keyboard (to learn
// that bytes wait, without reading them; not watched while bytes wait unread, so it never
// spins), with the policy's timeout.
//
// The program's side is the hot path: noteChange() is a store to a counter that only the
// program's thread writes and a load of the attention word; only the first change after the
// thread has gone idle rings the doorbell, and only a call's end while a copy is wanted hands
// one over. Going idle, the thread sets its word and then makes every thread of the process
// pass a full memory barrier (membarrier), so either it sees the change or the program sees the
// word: no fence on the program's side. Where membarrier is not available, the idle thread
// looks at the counter ten times a second instead.
#pragma once

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "alt_stack.h"
#include "frame_policy.h"
#include "platform/change_notice.h"
#include "platform/key_readiness.h"

namespace platform::terminal {

// The change notice is the program's side: noteChange() from the screen's writes.
class FrameThread final : public ChangeNotice {
  public:
    // The longest the start-up's remaining work waits for the program's first frame.
    static constexpr int kStartUpMillis = 50;

    enum class FrameResult {
        kSent,     // the frame (and the bell) went out
        kBusy,     // another thread was sending: nothing was sent
        kFailed,   // the terminal took the frame only in part
        kChanged,  // a still screen changed while it was copied: nothing was sent
    };

    // What the thread does on the device's behalf.
    class Client {
      public:
        // On the frame thread. Acts on the recorded signal events; true when the terminal must
        // be shown in full again (a resize, a resume). May end the process.
        virtual bool handleSignalEvents() = 0;
        // Renders what `action` names (the handed copy, the screen as it stands, the last state
        // shown again, or nothing) and sends it, then the bell if `bell`.
        virtual FrameResult sendFrame(FrameAction action, bool bell) = 0;
        // The keyboard hung up and the program has changed the screen since (the terminal is
        // gone while the program paints), or the thread's poll failed. May end the process.
        virtual void terminalHungUp() = 0;
        // On the program's thread: a call has ended while a copy is wanted; hand one over.
        virtual void handCopy() = 0;
        // On the frame thread, once: the program's first frame is out, the program waits with
        // nothing to show, or kStartUpMillis have passed. What the start-up left for later.
        virtual void startUpFinished() {}

      protected:
        ~Client() = default;
    };

    // Opens the doorbell; false with errno set when that fails.
    bool open();
    // Starts the thread with every signal blocked but the faults it could cause itself; returns
    // once the thread waits for its first change. The screen's changes until then are the
    // start-up's: a frame of them alone is not the program's first.
    bool start(Client& client, int keyboardFd, KeyReadiness& keys);
    // Lets the thread finish the frame it is sending (or give up waiting for the terminal),
    // then joins it. Safe to call twice, and in a forked process, where it only lets go of it.
    void stop();
    ~FrameThread();

    int doorbell() const { return doorbell_; }
    void ring();

    // The change count now, and the one the terminal shows: whoever renders a frame takes the
    // count before copying and records it after, under the frame lock.
    uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }
    uint64_t shownCount() const { return shown_.load(std::memory_order_relaxed); }
    void shown(uint64_t count) { shown_.store(count, std::memory_order_relaxed); }

    // The program's thread has read every waiting byte: watch the keyboard again.
    void keyboardDrained() { ring(); }
    // The program's thread has handed a copy (or is about to: copyWanted is then clear).
    void copyHanded();
    // Whether the thread has asked for a copy, and the program's answer: the request is taken.
    void takeCopyRequest();
    // The program's thread blocks in a wait of the library, or comes back from one.
    void programWaits(bool waiting) { programWaiting_.store(waiting, std::memory_order_relaxed); }
    // The program holds the screen's buffer: stores there are looked for from now on. Rings the
    // first time, since a thread that sleeps until the next change would never look, and the
    // program's stores there tell it nothing.
    void bufferHandedOut();
    // Whether the thread should give up a wait for the terminal: it is asked to stop.
    bool stopping() const { return stopRequested_.load(std::memory_order_acquire); }

    // A bell after the current frame.
    void requestBell();

  private:
    void run();
    void attend(bool callEnds) override;
    // Sets `kIdle` and, after the barrier, says whether a change came meanwhile.
    bool goIdle();
    void askForCopy(CopyRequest request);
    FrameMoment look(bool repaint, bool bell);
    // Ends the start-up where `moment` says it is over, and says how long the thread may sleep.
    int finishStartUp(const FrameMoment& moment, bool programFrameSent, int timeout);

    Client* client_ = nullptr;
    int keyboard_ = -1;
    KeyReadiness* keys_ = nullptr;
    pid_t owner_ = -1;
    bool hungUp_ = false;
    int doorbell_ = -1;
    bool barrier_ = false;  // membarrier is available
    pthread_t thread_{};    // not std::thread: a forked process must be able to let go of it
    bool running_ = false;
    AltStack altStack_;
    sem_t ready_{};                 // posted once the thread has reached its loop
    uint64_t startUpChanges_ = 0;   // the change count the start-up left
    int64_t startUpEndMicros_ = 0;  // when the start-up's remaining work is done at the latest
    bool startUpFinished_ = false;
    FramePolicy policy_;  // the thread's own

    std::atomic<uint64_t> shown_{0};
    std::atomic<bool> copyHanded_{false};
    std::atomic<bool> programWaiting_{false};
    std::atomic<bool> bufferHandedOut_{false};
    std::atomic<bool> bellDue_{false};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace platform::terminal
