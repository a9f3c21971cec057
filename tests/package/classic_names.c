/* The classic console names as a C program sees them, beside the C library's headers, strict C11
 * and optimised (where libintl.h makes gettext a macro of its own). It links only if each call
 * has C linkage, and gettext must reach the console's, not the message catalogue. */
#include <conio.h>
#include <conio_memscreen.h>
#include <libintl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef void (*Operation)(void);

static const Operation operations[] = {
    (Operation)getch,       (Operation)getche,   (Operation)ungetch, (Operation)cgets,
    (Operation)cscanf,      (Operation)putch,    (Operation)cputs,   (Operation)clreol,
    (Operation)delline,     (Operation)insline,  (Operation)window,  (Operation)wherex,
    (Operation)wherey,      (Operation)gettext,  (Operation)puttext, (Operation)movetext,
    (Operation)gettextinfo, (Operation)textmode, (Operation)delay};

static const int names[] = {BLACK,        BLUE,          GREEN,    CYAN,      RED,        MAGENTA,
                            BROWN,        LIGHTGRAY,     DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN,
                            LIGHTRED,     LIGHTMAGENTA,  YELLOW,   WHITE,     BLINK,      _NOCURSOR,
                            _SOLIDCURSOR, _NORMALCURSOR, LASTMODE, BW40,      C40,        BW80,
                            C80,          MONO,          C4350};

static const int values[] = {0,  1,  2,   3, 4, 5, 6,  7, 8, 9, 10, 11, 12, 13,
                             14, 15, 128, 0, 1, 2, -1, 0, 1, 2, 3,  7,  64};

int main(void) {
    unsigned char cells[4];
    struct text_info info;
    size_t i;
    int failures = 0;
    for (i = 0; i < sizeof operations / sizeof operations[0]; ++i) {
        if (operations[i] == NULL) ++failures;
    }
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (names[i] != values[i]) {
            fprintf(stderr, "name %u is %d, expected %d\n", (unsigned)i, names[i], values[i]);
            ++failures;
        }
    }

    if (memscreen_install(40, 10) != 0) return 1;
    textattr(YELLOW + (BLUE << 4));
    gotoxy(2, 3);
    cputs("hi");
    if (gettext(2, 3, 3, 3, cells) != 1 || cells[0] != 'h' || cells[1] != 0x1E || cells[2] != 'i') {
        fprintf(stderr, "gettext did not read the console's cells\n");
        ++failures;
    }
    gettextinfo(&info);
    if (info.curx != 4 || info.cury != 3 || info.screenwidth != 40) ++failures;
    memscreen_remove();
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
