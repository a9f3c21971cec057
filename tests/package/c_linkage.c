/* The public headers as a C program sees them. Built as strict C11: it links only if every
 * function and variable of conio.h has C linkage, and the state it reads back after a start-up on a
 * memory screen shows whether C and the library agree on the layout of the records. */
#include <conio.h>
#include <conio_memscreen.h>
#include <stdio.h>

typedef void (*Operation)(void);

/* Every operation of conio.h, referred to so that the link needs each one. */
static const Operation operations[] = {
    (Operation)videoStartup,   (Operation)modeNumberOf, (Operation)textcolor,
    (Operation)textbackground, (Operation)textattr,     (Operation)highvideo,
    (Operation)lowvideo,       (Operation)normvideo,    (Operation)gotoxy,
    (Operation)__movecursor,   (Operation)_wherex,      (Operation)_wherey,
    (Operation)_setcursortype, (Operation)__cputn,      (Operation)cprintf,
    (Operation)__scroll,       (Operation)clrscr,       (Operation)kbhit,
    (Operation)_crtinit};

static int failures = 0;

static void expect(long actual, long expected, const char* what) {
    if (actual != expected) {
        fprintf(stderr, "%s: %ld, expected %ld\n", what, actual, expected);
        ++failures;
    }
}

int main(void) {
    size_t i;
    for (i = 0; i < sizeof operations / sizeof operations[0]; ++i) {
        if (operations[i] == NULL) ++failures;
    }

    /* 80 x 43 at 16 scan lines a row is taller than 350 lines: _C4350Mode is the 50-line mode. */
    if (memscreen_install(80, 43) != 0) return 1;
    expect(_video.winLeft, 0, "winLeft");
    expect(_video.winTop, 0, "winTop");
    expect(_video.winRight, 79, "winRight");
    expect(_video.winBottom, 42, "winBottom");
    expect(_video.curAttr, 7, "curAttr");
    expect(_video.startAttr, 7, "startAttr");
    expect(_video.modeNum, 17, "modeNum");
    expect(_video.scrRows, 43, "scrRows");
    expect(_video.scrCols, 80, "scrCols");
    expect(_video.bufAddr != NULL, 1, "bufAddr set");
    expect(_wscroll, 1, "_wscroll");
    expect(_LastMode, 17, "_LastMode");
    expect(_C4350Mode, 18, "_C4350Mode");
    expect(startupMode.length, 8, "startupMode.length");
    expect(startupMode.fbType, MODE_TYPE_COLOR, "startupMode.fbType");
    expect(startupMode.col, 80, "startupMode.col");
    expect(startupMode.row, 43, "startupMode.row");

    textattr(0x1E);
    gotoxy(3, 2);
    expect(cprintf("%s=%d", "x", 42), 4, "cprintf count");
    expect(memscreen_char(1, 2), 'x', "first character");
    expect(memscreen_char(1, 5), '2', "last character");
    expect(memscreen_attr(1, 5), 0x1E, "attribute");
    expect(_wherex(), 6, "cursor column");
    memscreen_remove();
    return failures == 0 ? 0 : 1;
}
