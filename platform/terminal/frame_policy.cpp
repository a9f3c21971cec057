#include "frame_policy.h"

#include <algorithm>

namespace platform::terminal {

int FramePolicy::sleepUntil(int64_t nowMicros, int64_t deadlineMicros) const {
    // Rounded up, so the deadline has passed when the thread looks again.
    const int64_t left = std::max<int64_t>(deadlineMicros - nowMicros, 0);
    return static_cast<int>((left + 999) / 1000);
}

FramePlan FramePolicy::decide(const FrameMoment& m) {
    FramePlan plan;
    if (m.changes != lastSeen_) {
        lastSeen_ = m.changes;
        lastChangeAt_ = m.nowMicros;
    }
    const bool unshown = m.changes != m.shown;
    if (!unshown) {
        unshownSince_ = -1;
    } else if (unshownSince_ < 0) {
        unshownSince_ = m.nowMicros;
    }
    const int64_t frameDue = lastFrameAt_ + kFrameMicros;
    const bool due = m.nowMicros >= frameDue;

    if (m.copyHanded) {
        plan.action = FrameAction::kSendHanded;
    } else if (m.repaint || (owed_ && due && !unshown)) {
        plan.action = FrameAction::kRepaint;
    } else if (unshown) {
        const int64_t stillAt = lastChangeAt_ + kStillMicros;
        // Drawing for a whole frame's time without a pause: a copy at the end of the next call.
        // Not sooner, so that a picture drawn in less time is shown whole.
        const int64_t callEndAt = std::max(unshownSince_ + kFrameMicros, frameDue);
        if (due && m.nowMicros >= stillAt) {
            plan.action = FrameAction::kSendStill;
        } else {
            if (m.nowMicros >= callEndAt && asked_ != CopyRequest::kAtCallEnd) {
                plan.request = asked_ = CopyRequest::kAtCallEnd;
            } else if (due && asked_ == CopyRequest::kNone) {
                plan.request = asked_ = CopyRequest::kAtPoll;
            }
            // The next look: when it may have been still long enough with a frame due, or when
            // a request is to be made.
            int64_t next = std::max(stillAt, frameDue);
            if (asked_ == CopyRequest::kNone) next = std::min(next, frameDue);
            if (asked_ != CopyRequest::kAtCallEnd) next = std::min(next, callEndAt);
            plan.sleepMillis = sleepUntil(m.nowMicros, next);
        }
    } else if (m.bufferHandedOut && !m.programWaiting) {
        if (m.nowMicros - lastLookAt_ >= kBufferLookMicros) {
            lastLookAt_ = m.nowMicros;
            plan.action = FrameAction::kSendStill;
        } else {
            plan.sleepMillis = sleepUntil(m.nowMicros, lastLookAt_ + kBufferLookMicros);
        }
    } else if (owed_) {
        plan.sleepMillis = sleepUntil(m.nowMicros, frameDue);
    }
    if (m.bell && plan.action == FrameAction::kNone) plan.action = FrameAction::kBellOnly;
    return plan;
}

void FramePolicy::frameSent(int64_t nowMicros, bool ok) {
    asked_ = CopyRequest::kNone;
    // What is left unshown came after the frame's copy: it is counted from the next look.
    unshownSince_ = -1;
    // A frame that failed is tried again a frame later, in full.
    owed_ = !ok;
    lastFrameAt_ = nowMicros;
    lastLookAt_ = nowMicros;
}

void FramePolicy::changedWhileCopied(int64_t nowMicros, uint64_t changes) {
    lastSeen_ = changes;
    lastChangeAt_ = nowMicros;
}

}  // namespace platform::terminal
