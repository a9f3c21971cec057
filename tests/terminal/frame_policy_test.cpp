// The frame thread's decisions, as scenarios: what the thread sees at each wake, what it must
// do, and what came of the frame. Times in microseconds; a frame is due 16,667 after the last.
#include "terminal/frame_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::terminal::CopyRequest;
using platform::terminal::FrameAction;
using platform::terminal::FrameMoment;
using platform::terminal::FramePolicy;

namespace {

enum class Outcome { kNone, kSent, kFailed, kChangedWhileCopied };

struct Step {
    FrameMoment moment;
    FrameAction action;
    CopyRequest request;
    int sleepMillis;
    Outcome outcome = Outcome::kNone;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

FrameMoment at(int64_t now, uint64_t changes, uint64_t shown) {
    FrameMoment m;
    m.nowMicros = now;
    m.changes = changes;
    m.shown = shown;
    return m;
}
FrameMoment handed(FrameMoment m) { return m.copyHanded = true, m; }
FrameMoment repaint(FrameMoment m) { return m.repaint = true, m; }
FrameMoment bell(FrameMoment m) { return m.bell = true, m; }
FrameMoment bufferHeld(FrameMoment m, bool waiting) {
    m.bufferHandedOut = true;
    m.programWaiting = waiting;
    return m;
}

constexpr auto kNone = FrameAction::kNone;
constexpr auto kHanded = FrameAction::kSendHanded;
constexpr auto kStill = FrameAction::kSendStill;
constexpr auto kRepaint = FrameAction::kRepaint;
constexpr auto kBellOnly = FrameAction::kBellOnly;
constexpr auto kNoRequest = CopyRequest::kNone;
constexpr auto kAtPoll = CopyRequest::kAtPoll;
constexpr auto kAtCallEnd = CopyRequest::kAtCallEnd;

class FramePolicyScenario : public testing::TestWithParam<Scenario> {};

TEST_P(FramePolicyScenario, DecidesEachWake) {
    FramePolicy policy;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        const auto plan = policy.decide(step.moment);
        EXPECT_EQ(plan.action, step.action) << "step " << n;
        EXPECT_EQ(plan.request, step.request) << "step " << n;
        EXPECT_EQ(plan.sleepMillis, step.sleepMillis) << "step " << n;
        switch (step.outcome) {
            case Outcome::kSent:
                policy.frameSent(step.moment.nowMicros, true);
                break;
            case Outcome::kFailed:
                policy.frameSent(step.moment.nowMicros, false);
                break;
            case Outcome::kChangedWhileCopied:
                policy.changedWhileCopied(step.moment.nowMicros, step.moment.changes + 1);
                break;
            case Outcome::kNone:
                break;
        }
        ++n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FramePolicyScenario,
    testing::Values(
        Scenario{"NothingToShowSleepsUntilWoken", {{at(100000, 0, 0), kNone, kNoRequest, -1}}},
        Scenario{"AHandedCopyGoesAtOnceEvenRightAfterAFrame",
                 {{handed(at(100000, 3, 0)), kHanded, kNoRequest, -1, Outcome::kSent},
                  {handed(at(100100, 4, 3)), kHanded, kNoRequest, -1, Outcome::kSent}}},
        // The first change after a quiet spell (usually a clrscr) is not sent at once: the next
        // poll is asked for a copy, and the screen is sent once nothing has changed for a
        // millisecond.
        Scenario{"AChangeGoesAtThePollOrOnceTheScreenIsStill",
                 {{handed(at(100000, 1, 0)), kHanded, kNoRequest, -1, Outcome::kSent},
                  {at(120000, 2, 1), kNone, kAtPoll, 1},
                  {at(120600, 3, 1), kNone, kNoRequest, 1},
                  {at(121600, 3, 1), kStill, kNoRequest, -1, Outcome::kSent},
                  {at(121700, 3, 3), kNone, kNoRequest, -1}}},
        // The program's start: the first frame is the copy its first poll hands over, what it
        // drew up to there, not the start of its picture.
        Scenario{"TheFirstFrameIsTheFirstPollsCopy",
                 {{at(100000, 1, 0), kNone, kAtPoll, 1},
                  {at(100500, 40, 0), kNone, kNoRequest, 1},
                  {handed(at(101000, 41, 0)), kHanded, kNoRequest, -1, Outcome::kSent}}},
        Scenario{"AStillCopyThatChangedWhileTakenWaitsAgain",
                 {{handed(at(100000, 1, 0)), kHanded, kNoRequest, -1, Outcome::kSent},
                  {at(117000, 2, 1), kNone, kAtPoll, 1},
                  {at(118000, 2, 1), kStill, kNoRequest, -1, Outcome::kChangedWhileCopied},
                  {at(118000, 3, 1), kNone, kNoRequest, 1},
                  {at(119000, 3, 1), kStill, kNoRequest, -1, Outcome::kSent}}},
        // Drawing without a pause: nothing until a frame is due, then one request for a copy at
        // the next poll; after a frame's time of drawing, one at the next call's end. The thread
        // looks every millisecond for the screen going still.
        Scenario{"DrawingOnAsksAtThePollThenAtTheCallsEnd",
                 {{handed(at(100000, 1, 0)), kHanded, kNoRequest, -1, Outcome::kSent},
                  {at(105000, 2, 1), kNone, kNoRequest, 12},
                  {at(116700, 3, 1), kNone, kAtPoll, 1},
                  {at(117700, 4, 1), kNone, kNoRequest, 1},
                  {at(121700, 9, 1), kNone, kAtCallEnd, 1},
                  {at(122700, 10, 1), kNone, kNoRequest, 1},
                  {handed(at(122800, 11, 1)), kHanded, kNoRequest, -1, Outcome::kSent},
                  {at(123000, 12, 11), kNone, kNoRequest, 17}}},
        Scenario{"StillFramesAreAtMostSixtyASecond",
                 {{handed(at(100000, 1, 0)), kHanded, kNoRequest, -1, Outcome::kSent},
                  {at(101000, 2, 1), kNone, kNoRequest, 16},
                  {at(103000, 2, 1), kNone, kNoRequest, 14},
                  {at(116667, 2, 1), kStill, kNoRequest, -1, Outcome::kSent}}},
        Scenario{"ARepaintGoesAtOnce",
                 {{repaint(at(100000, 0, 0)), kRepaint, kNoRequest, -1, Outcome::kSent}}},
        Scenario{"AFrameThatFailedIsRepaintedWhenTheNextIsDue",
                 {{handed(at(100000, 1, 0)), kHanded, kNoRequest, -1, Outcome::kFailed},
                  {at(100100, 1, 1), kNone, kNoRequest, 17},
                  {at(150000, 1, 1), kRepaint, kNoRequest, -1, Outcome::kSent},
                  {at(150100, 1, 1), kNone, kNoRequest, -1}}},
        Scenario{"ABellWithNothingToShowGoesAlone",
                 {{bell(at(100000, 0, 0)), kBellOnly, kNoRequest, -1, Outcome::kSent}}},
        Scenario{"ABellWithAHandedCopyGoesWithIt",
                 {{bell(handed(at(100000, 1, 0))), kHanded, kNoRequest, -1, Outcome::kSent}}},
        // Stores through the buffer are seen only by looking: while the program is away, every
        // 50 ms; while it waits in the library, which hands a copy first, never.
        Scenario{"AHeldBufferIsLookedAtWhileTheProgramIsAway",
                 {{bufferHeld(at(100000, 0, 0), false), kStill, kNoRequest, -1, Outcome::kSent},
                  {bufferHeld(at(100100, 0, 0), false), kNone, kNoRequest, 50},
                  {bufferHeld(at(150100, 0, 0), false), kStill, kNoRequest, -1, Outcome::kSent}}},
        Scenario{"NoLooksWhileTheProgramWaitsInTheLibrary",
                 {{bufferHeld(at(100000, 0, 0), true), kNone, kNoRequest, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
