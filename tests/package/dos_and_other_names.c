/* dos.h and the other compilers' names as a C program sees them: the records laid out as the
 * old programs read them, the clock calls giving the local time, and each underscore name giving
 * what its classic call gives. Built as strict C89 and as C++ (dos_and_other_names.cpp). */
#include <conio.h>
#include <conio_memscreen.h>
#include <dos.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "%s\n", what);
        ++failures;
    }
}

/* gettime and getdate against the C library's clock read before and after them. */
static void checkClock(void) {
    struct time now;
    struct date today;
    time_t before, after;
    struct tm early, late;
    before = time(NULL);
    gettime(&now);
    getdate(&today);
    after = time(NULL);
    early = *localtime(&before);
    late = *localtime(&after);
    check(
        (now.ti_hour == early.tm_hour && now.ti_min == early.tm_min &&
         now.ti_sec == early.tm_sec) ||
            (now.ti_hour == late.tm_hour && now.ti_min == late.tm_min && now.ti_sec == late.tm_sec),
        "gettime is not the local time");
    check(now.ti_hund < 100, "hundredths past 99");
    check((today.da_year == early.tm_year + 1900 && today.da_mon == early.tm_mon + 1 &&
           today.da_day == early.tm_mday) ||
              (today.da_year == late.tm_year + 1900 && today.da_mon == late.tm_mon + 1 &&
               today.da_day == late.tm_mday),
          "getdate is not the local date");
}

static void checkLayout(void) {
    check(sizeof(struct time) == 4, "struct time is not 4 bytes");
    check(offsetof(struct time, ti_min) == 0 && offsetof(struct time, ti_hour) == 1 &&
              offsetof(struct time, ti_hund) == 2 && offsetof(struct time, ti_sec) == 3,
          "struct time: minutes, hours, hundredths, seconds");
    check(offsetof(struct date, da_year) == 0 && offsetof(struct date, da_day) == sizeof(int) &&
              offsetof(struct date, da_mon) == sizeof(int) + 1,
          "struct date: year, day, month");
}

/* Each name on a fresh screen, then its classic call on another: the same cells and results. */
static int writeAndRead(int other, char* cells) {
    char line[8];
    int results = 0, n = 0, i;
    if (memscreen_install(20, 3) != 0) return -1;
    memscreen_push_string("xyq\r7\r");
    results += other ? _putch('a') : putch('a');
    results += other ? _cputs("b\xC3\xA9") : cputs("b\xC3\xA9");
    results += other ? _cprintf("%03d", 5) : cprintf("%03d", 5);
    results += other ? _kbhit() : kbhit();
    results += other ? _getch() : getch();
    results += other ? _ungetch('z') : ungetch('z');
    results += other ? _getche() : getche();
    results += other ? _getche() : getche();
    line[0] = 4;
    results += (int)(other ? _cgets(line) : cgets(line))[0];
    results += other ? _cscanf("%d", &n) : cscanf("%d", &n);
    results += n;
    for (i = 0; i < 20; ++i) cells[i] = (char)memscreen_char(0, i);
    memscreen_remove();
    return results;
}

int main(void) {
    char classic[20], other[20];
    int i;
    checkLayout();
    checkClock();
    check(writeAndRead(0, classic) == writeAndRead(1, other), "the underscore names' results");
    for (i = 0; i < 20; ++i) check(classic[i] == other[i], "the underscore names' cells");
    check(classic[2] == (char)0x82, "the writer reads UTF-8 through the underscore names too");
    if (memscreen_install(20, 3) != 0) return EXIT_FAILURE;
    {
        unsigned hz = 0, ms = 0;
        sound(440);
        delay(20);
        nosound();
        check(memscreen_beeps() == 1, "sound and nosound make one beep");
        check(memscreen_beep(0, &hz, &ms) == 0 && hz == 440 && ms >= 20, "the tone recorded");
        check(memscreen_beep(1, &hz, &ms) == -1, "no second beep");
    }
    memscreen_remove();
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
