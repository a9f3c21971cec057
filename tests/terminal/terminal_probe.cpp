// A program on the real start-up, for the tests of what the terminal device does inside a
// program: it paints a row of the four glyphs through the services, hides the cursor, and then
// does what its argument says. Results go to standard error, one line.
//   (none)     polls KbdPeek until a key is waiting, then exits 0
//   pause      waits in pause() for ever, never calling a service again
//   block      shows the cursor as a block, then as pause
//   sleeps     sleep(1), usleep(200000), nanosleep(300 ms), then alarm(1) with its own handler;
//              says what each returned, how long each took and whether the alarm's handler ran
//   readkey N  reads N keystrokes with KbdCharIn(KBD_WAIT), each as "character scan" on a line
//   segv | stack | abort | throw    a null write, a stack overflow, abort(), an uncaught throw
//   trap       a breakpoint instruction, then exits 0 if it carries on after it
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/services.h"

namespace {

volatile sig_atomic_t alarmRan = 0;

long millisSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void sleeps() {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const unsigned slept = sleep(1);
    const long sleepMillis = millisSince(start);
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int usleptRc = usleep(200000);
    const long usleepMillis = millisSince(start);
    clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec wanted{0, 300 * 1000000L};
    const int nanosleptRc = nanosleep(&wanted, nullptr);
    const long nanosleepMillis = millisSince(start);
    signal(SIGALRM, [](int) { alarmRan = 1; });
    alarm(1);
    while (!alarmRan) pause();
    std::fprintf(stderr, "sleep %u %ld usleep %d %ld nanosleep %d %ld alarm %d\n", slept,
                 sleepMillis, usleptRc, usleepMillis, nanosleptRc, nanosleepMillis,
                 static_cast<int>(alarmRan));
}

void readKeys(int count) {
    for (int i = 0; i < count; ++i) {
        KBDKEYINFO key{};
        const uint16_t rc = KbdCharIn(&key, KBD_WAIT, 0);
        std::fprintf(stderr, "%u %u %u %u\n", rc, key.character, key.scanCode,
                     key.fbStatus & KEY_STATUS_WAITING);
    }
}

int overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    // Never reached: the stack ends long before.
    if (depth == 1 << 30) return 0;
    return overflow(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    const char glyphs[] = {1, 2, 3, 4};
    const uint8_t attr = 0x0E;
    VioWrtCharStrAtt(glyphs, sizeof glyphs, 0, 0, &attr, 0);
    const VIOCURSORINFO hidden{0, 0, 0, CURSOR_ATTR_HIDDEN};
    VioSetCurType(&hidden, 0);
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "block") == 0) {
        const VIOCURSORINFO block{0, 15, 0, CURSOR_ATTR_VISIBLE};
        VioSetCurType(&block, 0);
    }
    if (std::strcmp(what, "pause") == 0 || std::strcmp(what, "block") == 0) {
        for (;;) pause();
    } else if (std::strcmp(what, "sleeps") == 0) {
        sleeps();
    } else if (std::strcmp(what, "readkey") == 0) {
        readKeys(argc > 2 ? std::atoi(argv[2]) : 1);
    } else if (std::strcmp(what, "segv") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(what, "stack") == 0) {
        return overflow(0);
    } else if (std::strcmp(what, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(what, "throw") == 0) {
        throw std::runtime_error("not caught");
    } else if (std::strcmp(what, "trap") == 0) {
#if __has_builtin(__builtin_debugtrap)
        __builtin_debugtrap();
#else
        asm volatile("int3");
#endif
    } else {
        KBDKEYINFO key{};
        do KbdPeek(&key, 0);
        while ((key.fbStatus & KEY_STATUS_WAITING) == 0);
    }
    return 0;
}
