// The frame thread against a fake device: every change after the thread went idle is sent; an
// idle thread, and one whose keyboard has bytes nobody reads, sleeps (counted in its context
// switches); a bell whose frame could not go out still rings; the start-up is finished once,
// after the program's first frame or at the latest by its bound.
#include "terminal/frame_thread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using platform::KeyReadiness;
using platform::terminal::FrameAction;
using platform::terminal::FrameThread;
using namespace std::chrono_literals;

namespace {

class FakeDevice final : public FrameThread::Client {
  public:
    explicit FakeDevice(FrameThread& thread)
        : thread_(thread), created_(std::chrono::steady_clock::now()) {}

    bool handleSignalEvents() override {
        tid_.store(static_cast<pid_t>(syscall(SYS_gettid)));
        return false;
    }
    FrameThread::FrameResult sendFrame(FrameAction action, bool bell) override {
        std::lock_guard lock(mutex_);
        if (action != FrameAction::kBellOnly) thread_.shown(thread_.changeCount());
        frames_.push_back({action, bell});
        if (failNext_) {
            failNext_ = false;
            return FrameThread::FrameResult::kFailed;
        }
        return FrameThread::FrameResult::kSent;
    }
    void terminalHungUp() override {}
    void handCopy() override {}
    void startUpFinished() override {
        std::lock_guard lock(mutex_);
        startUps_.push_back({frames_.size(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - created_)});
    }

    // Each call of startUpFinished: the frames sent before it, and when it came after the
    // device was made (before the thread started).
    struct StartUp {
        std::size_t framesBefore;
        std::chrono::milliseconds after;
    };
    std::vector<StartUp> startUps() {
        std::lock_guard lock(mutex_);
        return startUps_;
    }

    struct Frame {
        FrameAction action;
        bool bell;
    };
    std::vector<Frame> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    void failNextFrame() {
        std::lock_guard lock(mutex_);
        failNext_ = true;
    }
    pid_t tid() const { return tid_.load(); }

  private:
    FrameThread& thread_;
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::vector<StartUp> startUps_;
    const std::chrono::steady_clock::time_point created_;
    bool failNext_ = false;
    std::atomic<pid_t> tid_{0};
};

// How many times the thread has blocked (each wake-up ends in one). Being preempted while it runs
// is not counted: on a loaded machine that says nothing about the thread; the CPU time shows a
// thread that runs without blocking.
long wakeUps(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

// The thread's CPU time in clock ticks (user and system).
long cpuTicks(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // After the command's closing parenthesis: state, then fields 4 on; utime and stime are
    // fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n >= 14) ticks += std::stol(field);
    }
    return ticks;
}

bool eventually(const auto& condition, std::chrono::milliseconds limit = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

struct Running {
    explicit Running(int keyboard = -1) : device(thread) {
        EXPECT_TRUE(thread.open());
        EXPECT_TRUE(thread.start(device, keyboard, keys));
        // Woken once, the thread says who it is.
        thread.ring();
        EXPECT_TRUE(eventually([&] { return device.tid() != 0; }));
    }
    ~Running() { thread.stop(); }

    // Waits until the thread has shown every change and has had time to go idle.
    void settle() {
        EXPECT_TRUE(eventually([&] { return thread.shownCount() == thread.changeCount(); }));
        std::this_thread::sleep_for(50ms);
    }

    FrameThread thread;
    KeyReadiness keys;
    FakeDevice device;
};

TEST(FrameThread, AChangeAfterGoingIdleIsAlwaysSent) {
    Running r;
    for (int round = 0; round < 60; ++round) {
        // Vary the moment of the change against the thread's way to sleep.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 331 % 20000));
        r.thread.noteChange(true);
        ASSERT_TRUE(eventually([&] { return r.thread.shownCount() == r.thread.changeCount(); }))
            << "round " << round << ": a change was never sent";
    }
}

TEST(FrameThread, AnIdleThreadSleeps) {
    Running r;
    r.thread.noteChange(true);
    r.settle();
    const long before = wakeUps(r.device.tid());
    const long cpuBefore = cpuTicks(r.device.tid());
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(wakeUps(r.device.tid()) - before, 1);
    EXPECT_LE(cpuTicks(r.device.tid()) - cpuBefore, 1) << "the idle thread spins";
}

TEST(FrameThread, AKeyNobodyReadsIsSeenOnceAndThenNotWatched) {
    int keyboard[2];
    ASSERT_EQ(pipe2(keyboard, O_CLOEXEC), 0);
    Running r(keyboard[0]);
    ASSERT_EQ(write(keyboard[1], "k", 1), 1);
    EXPECT_TRUE(eventually([&] { return r.keys.has(KeyReadiness::kBytesWaiting); }));
    // Nothing drawn: the start-up's bound wakes the thread once, before the count.
    EXPECT_TRUE(eventually([&] { return !r.device.startUps().empty(); }));
    std::this_thread::sleep_for(20ms);
    const long before = wakeUps(r.device.tid());
    const long cpuBefore = cpuTicks(r.device.tid());
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(wakeUps(r.device.tid()) - before, 1) << "the thread wakes for the key";
    EXPECT_LE(cpuTicks(r.device.tid()) - cpuBefore, 1) << "the thread spins on the key";
    r.thread.stop();
    close(keyboard[0]);
    close(keyboard[1]);
}

TEST(FrameThread, ABellWhoseFrameCouldNotGoOutStillRings) {
    Running r;
    r.settle();
    r.device.failNextFrame();
    r.thread.noteChange(true);
    r.thread.requestBell();
    ASSERT_TRUE(eventually([&] { return r.device.frames().size() >= 2; }));
    const auto frames = r.device.frames();
    EXPECT_TRUE(frames[0].bell);
    EXPECT_TRUE(frames[1].bell) << "the bell was dropped with the frame that failed";
}

// The start-up's remaining work comes once, right after the program's first frame, or, where
// nothing is drawn, once its bound has passed and not before.
TEST(FrameThread, FinishesTheStartUpOnceAfterTheFirstFrameOrItsBound) {
    const std::chrono::milliseconds bound(FrameThread::kStartUpMillis);
    {
        Running r;
        r.thread.noteChange(true);
        ASSERT_TRUE(eventually([&] { return !r.device.startUps().empty(); }));
        r.thread.noteChange(true);
        r.settle();
        const auto startUps = r.device.startUps();
        ASSERT_EQ(startUps.size(), 1u) << "finished more than once";
        // On a machine slow enough to miss the bound, the bound finishes it.
        EXPECT_TRUE(startUps[0].framesBefore >= 1 || startUps[0].after >= bound)
            << "finished after " << startUps[0].after.count() << " ms without a frame";
    }
    {
        Running r;
        ASSERT_TRUE(eventually([&] { return !r.device.startUps().empty(); }))
            << "never finished without a frame";
        const auto startUps = r.device.startUps();
        EXPECT_EQ(startUps[0].framesBefore, 0u);
        EXPECT_GE(startUps[0].after, bound) << "finished before its bound with nothing drawn";
        std::this_thread::sleep_for(2 * bound);
        EXPECT_EQ(r.device.startUps().size(), 1u) << "finished more than once";
    }
}

}  // namespace
