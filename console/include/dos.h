/* The old system's calls that console programs use beside conio.h: pauses, tones and the clock.
 * Only what can be honoured here is declared. */
#ifndef CONIO_DOS_H
#define CONIO_DOS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The time of day: minutes, hours, hundredths of a second, seconds, in that order. */
struct time {
    unsigned char ti_min;
    unsigned char ti_hour;
    unsigned char ti_hund;
    unsigned char ti_sec;
};

/* The date: the year (as 2026), the day of the month, the month (1 is January). */
struct date {
    int da_year;
    char da_day;
    char da_mon;
};

/* Sleeps for ms milliseconds; what was drawn is on the screen meanwhile. */
void delay(unsigned ms);
/* Starts a tone of hz hertz that sounds until nosound; on a terminal, which can neither hold a
 * tone nor give it a pitch, the bell rings once instead. */
void sound(unsigned hz);
void nosound(void);
/* The local time and date now. getdate is also the C library's date parser (<time.h>, which
 * C++ always declares it in), so the console's is linked as _conio_getdate: in C++ getdate is an
 * overload beside the C library's; in C this header includes <time.h> first and makes getdate
 * a macro for the console's, so a C file that includes it cannot also call the parser. */
void gettime(struct time* now);
void _conio_getdate(struct date* today);

#ifdef __cplusplus
}

inline void getdate(struct date* today) { _conio_getdate(today); }
#else
#include <time.h>
#undef getdate
#define getdate _conio_getdate
#endif

#endif
