// The frame thread's decisions, as scenarios: what the thread sees at each wake, what it must
// do, and what came of the frame. Times in microseconds; a frame is due 16,667 after the last.
#include "terminal/frame_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::terminal::FrameAction;
using platform::terminal::FrameMoment;
using platform::terminal::FramePolicy;

namespace {

enum class Outcome { kNone, kSent, kFailed, kChangedWhileCopied };

struct Step {
    FrameMoment moment;
    FrameAction action;
    bool askForCopy;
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

class FramePolicyScenario : public testing::TestWithParam<Scenario> {};

TEST_P(FramePolicyScenario, DecidesEachWake) {
    FramePolicy policy;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        const auto plan = policy.decide(step.moment);
        EXPECT_EQ(plan.action, step.action) << "step " << n;
        EXPECT_EQ(plan.askForCopy, step.askForCopy) << "step " << n;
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
        Scenario{"NothingToShowSleepsUntilWoken", {{at(100000, 0, 0), kNone, false, -1}}},
        Scenario{"AHandedCopyGoesAtOnceEvenRightAfterAFrame",
                 {{handed(at(100000, 3, 0)), kHanded, false, -1, Outcome::kSent},
                  {handed(at(100100, 4, 3)), kHanded, false, -1, Outcome::kSent}}},
        // The first change after a quiet spell: not at once (it is usually a clrscr), but
        // once nothing has changed for a millisecond.
        Scenario{"AChangeGoesOnceTheScreenIsStill",
                 {{at(100000, 1, 0), kNone, false, 1},
                  {at(100600, 2, 0), kNone, false, 1},
                  {at(101600, 2, 0), kStill, false, -1, Outcome::kSent},
                  {at(101700, 2, 2), kNone, false, -1}}},
        Scenario{"AStillCopyThatChangedWhileTakenWaitsAgain",
                 {{at(100000, 1, 0), kNone, false, 1},
                  {at(101000, 1, 0), kStill, false, -1, Outcome::kChangedWhileCopied},
                  {at(101000, 2, 0), kNone, false, 1},
                  {at(102000, 2, 0), kStill, false, -1, Outcome::kSent}}},
        // Drawing without a pause: nothing until it has drawn for a frame's time, then one
        // request for a copy, and the thread looks every millisecond for the screen going still.
        Scenario{"DrawingOnAsksForACopyOnceAFrameIsDue",
                 {{handed(at(100000, 1, 0)), kHanded, false, -1, Outcome::kSent},
                  {at(105000, 2, 1), kNone, false, 12},
                  {at(116700, 3, 1), kNone, true, 1},
                  {at(117700, 4, 1), kNone, false, 1},
                  {handed(at(117800, 5, 1)), kHanded, false, -1, Outcome::kSent},
                  {at(118000, 6, 5), kNone, false, 17},
                  {at(134500, 7, 5), kNone, true, 1}}},
        Scenario{"StillFramesAreAtMostSixtyASecond",
                 {{handed(at(100000, 1, 0)), kHanded, false, -1, Outcome::kSent},
                  {at(101000, 2, 1), kNone, false, 16},
                  {at(103000, 2, 1), kNone, false, 14},
                  {at(116667, 2, 1), kStill, false, -1, Outcome::kSent}}},
        Scenario{"ARepaintGoesAtOnce",
                 {{repaint(at(100000, 0, 0)), kRepaint, false, -1, Outcome::kSent}}},
        Scenario{"AFrameThatFailedIsRepaintedWhenTheNextIsDue",
                 {{handed(at(100000, 1, 0)), kHanded, false, -1, Outcome::kFailed},
                  {at(100100, 1, 1), kNone, false, 17},
                  {at(150000, 1, 1), kRepaint, false, -1, Outcome::kSent},
                  {at(150100, 1, 1), kNone, false, -1}}},
        Scenario{"ABellWithNothingToShowGoesAlone",
                 {{bell(at(100000, 0, 0)), kBellOnly, false, -1, Outcome::kSent}}},
        Scenario{"ABellWithAHandedCopyGoesWithIt",
                 {{bell(handed(at(100000, 1, 0))), kHanded, false, -1, Outcome::kSent}}},
        // Stores through the buffer are seen only by looking: while the program is away, every
        // 50 ms; while it waits in the library, which hands a copy first, never.
        Scenario{"AHeldBufferIsLookedAtWhileTheProgramIsAway",
                 {{bufferHeld(at(100000, 0, 0), false), kStill, false, -1, Outcome::kSent},
                  {bufferHeld(at(100100, 0, 0), false), kNone, false, 50},
                  {bufferHeld(at(150100, 0, 0), false), kStill, false, -1, Outcome::kSent}}},
        Scenario{"NoLooksWhileTheProgramWaitsInTheLibrary",
                 {{bufferHeld(at(100000, 0, 0), true), kNone, false, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
