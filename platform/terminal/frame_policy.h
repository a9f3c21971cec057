// When the frame thread sends a frame, and of what: the thread's decisions as a pure function of
// what it sees when it wakes, so they can be tested as a table.
//
// Every frame is one state the program left. The program hands a copy of its screen where it
// pauses (it waits for a key, beeps, or polls the keyboard once the thread has asked for a
// frame); such a copy is sent at once. The thread asks for one at the next poll as soon as a
// frame is due and the screen has changes not shown, so the first frame, and each one after,
// shows what the program drew up to its poll, never the start of a picture (a clrscr) alone.
// Otherwise the thread copies the screen itself once it has been still for kStillMicros (the
// program sleeps or computes on its own), at most one frame each kFrameMicros; when the program
// has drawn for kFrameMicros without either, the thread asks for a copy at the end of its next
// call, so long output shows progress. With nothing to show it sleeps until woken, except that
// a screen whose buffer the program holds (stores there change it unannounced) is looked at
// every kBufferLookMicros while the program is away.
#pragma once

#include <cstdint>

namespace platform::terminal {

// What the thread sees when it wakes.
struct FrameMoment {
    int64_t nowMicros = 0;         // the monotonic clock
    uint64_t changes = 0;          // the screen's change count
    uint64_t shown = 0;            // the count of the state the terminal shows
    bool copyHanded = false;       // the program has handed a copy
    bool repaint = false;          // resized or resumed: show it all again
    bool bell = false;             // a bell waits to be sent
    bool programWaiting = false;   // the program's thread is blocked in a wait of the library
    bool bufferHandedOut = false;  // the program holds the screen's buffer
};

enum class FrameAction {
    kNone,
    kSendHanded,  // render the program's copy
    kSendStill,   // copy the screen as it stands (still, or only looked at) and render that
    kRepaint,     // the last state shown, on a terminal whose content is forgotten
    kBellOnly,    // nothing to render: the bell alone
};

// Where the thread asks the program to hand a copy of its screen.
enum class CopyRequest {
    kNone,
    kAtPoll,     // at its next poll of the keyboard (its waits hand one anyway)
    kAtCallEnd,  // at the end of its next call: it has drawn for a frame's time without a pause
};

struct FramePlan {
    FrameAction action = FrameAction::kNone;
    CopyRequest request = CopyRequest::kNone;  // a request to make now
    int sleepMillis = -1;  // how long to sleep before looking again; -1: until woken
};

class FramePolicy {
  public:
    static constexpr int64_t kFrameMicros = 1000000 / 60;
    static constexpr int64_t kStillMicros = 1000;
    static constexpr int64_t kBufferLookMicros = 50000;

    FramePlan decide(const FrameMoment& moment);
    // What came of the plan's frame: sent, or not (the terminal took it only in part, or
    // another thread was sending); one that failed is owed a repaint at the next frame's time.
    void frameSent(int64_t nowMicros, bool ok);
    // The screen changed while the thread copied it: it is not still after all.
    void changedWhileCopied(int64_t nowMicros, uint64_t changes);

  private:
    int sleepUntil(int64_t nowMicros, int64_t deadlineMicros) const;

    int64_t lastFrameAt_ = -kFrameMicros;     // the first frame is never held back
    int64_t lastLookAt_ = 0;                  // the last look at a still buffer
    uint64_t lastSeen_ = 0;                   // the change count at the last look
    int64_t lastChangeAt_ = 0;                // when the count was last seen to move
    int64_t unshownSince_ = -1;               // since when the screen has changes not shown
    CopyRequest asked_ = CopyRequest::kNone;  // the request made and not yet answered by a frame
    bool owed_ = false;                       // a frame failed: repaint when one is due
};

}  // namespace platform::terminal
