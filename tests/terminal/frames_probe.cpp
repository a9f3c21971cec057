// A program on the real start-up that draws the way ported programs do, for the tests of what
// the terminal shows and when. Its argument says what it does:
//   redraw delay|kbhit|usleep   40 times: clrscr, then rows 1 to 20 ("frame K row R ...") with a
//                               little work after each, then a 30 ms pause by delay, by polling
//                               kbhit, or by usleep; then waits for a key with getch. A picture
//                               whose drawing (the clear included) stood still for 0.8 ms
//                               (the program off the CPU) is named on standard error, 'stalled K'
//   text                        a line of text, then sleep(1)
//   buffer                      a word stored straight into VioGetBuf's buffer, then sleep(1)
// Before each sleep it writes the monotonic clock's time to standard error, in nanoseconds.
#include <conio.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/services.h"

namespace {

constexpr int kFrames = 40;
constexpr int kRows = 20;
constexpr long kWorkNanoseconds = 50000;  // after each row: well below a still millisecond
constexpr long kPauseNanoseconds = 30000000;
constexpr long kStalledNanoseconds = 800000;

long long now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Computes in the program's own code, away from the library, for a while.
void work(long nanoseconds) {
    const long long until = now() + nanoseconds;
    while (now() < until) {
    }
}

void sayTimeAndSleep() {
    std::fprintf(stderr, "%lld\n", now());
    sleep(1);
}

int redraw(const char* pace) {
    for (int k = 0; k < kFrames; ++k) {
        // From before the clear: a stop inside clrscr leaves the screen still, cleared, too.
        long long changed = now(), longestStill = 0;
        clrscr();
        for (int r = 1; r <= kRows; ++r) {
            gotoxy(1, r);
            cprintf("frame %2d row %2d of the picture", k, r);
            const long long t = now();
            if (t - changed > longestStill) longestStill = t - changed;
            changed = t;
            work(kWorkNanoseconds);
        }
        // Taken off the CPU for a while, the drawing stood still long enough for a frame.
        if (longestStill > kStalledNanoseconds) std::fprintf(stderr, "stalled %d\n", k);
        if (std::strcmp(pace, "delay") == 0) {
            delay(kPauseNanoseconds / 1000000);
        } else if (std::strcmp(pace, "kbhit") == 0) {
            const long long until = now() + kPauseNanoseconds;
            while (now() < until) kbhit();
        } else {
            usleep(kPauseNanoseconds / 1000);
        }
    }
    getch();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "redraw") == 0 && argc > 2) return redraw(argv[2]);
    if (std::strcmp(what, "text") == 0) {
        cputs("shown before the sleep");
        sayTimeAndSleep();
        return 0;
    }
    if (std::strcmp(what, "buffer") == 0) {
        void* buffer = nullptr;
        uint16_t length = 0;
        if (VioGetBuf(&buffer, &length, 0) != 0) return 2;
        // Row 3, columns 10 to 13 of the 80-column screen: each cell a character and an attribute.
        volatile uint8_t* cells = static_cast<uint8_t*>(buffer) + (3 * 80 + 10) * 2;
        const char word[] = "WORD";
        for (int i = 0; i < 4; ++i) {
            cells[2 * i] = static_cast<uint8_t>(word[i]);
            cells[2 * i + 1] = 0x0E;
        }
        sayTimeAndSleep();
        return 0;
    }
    return 2;
}
