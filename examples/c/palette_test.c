/* Runs the palette on a memory screen and checks what it drew. Exit status 0 when all is right;
 * otherwise each wrong thing is named, then the screen is printed. */
#include "palette.h"

#include <conio_memscreen.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "wrong: %s\n", what);
        ++failures;
    }
}

/* Whether row starts with text, every cell of it in attribute attr. */
static int row_shows(int row, const char* text, int attr) {
    char line[256];
    size_t i;
    memscreen_row_text(row, line, sizeof line);
    if (strncmp(line, text, strlen(text)) != 0) return 0;
    for (i = 0; i < strlen(text); ++i) {
        if (memscreen_attr(row, (int)i) != attr) return 0;
    }
    return 1;
}

int main(void) {
    enum { POLLS_BEFORE_KEY = 5 };
    unsigned long polls;

    /* A size that is no table mode, so the switch to 80 x 25 shows. */
    if (memscreen_install(100, 30) != 0) {
        fprintf(stderr, "no memory for the screen\n");
        return 1;
    }
    memscreen_schedule_key('q', POLLS_BEFORE_KEY);

    polls = show_palette();

    check(memscreen_columns() == 80 && memscreen_rows() == 25, "the screen is 80 x 25");
    check(row_shows(0, " The sixteen text colours   ", 0x1F), "title in white on blue");
    check(memscreen_attr(0, 79) == 0x1F, "title bar across the whole row");
    check(memscreen_char(2, 2) == ' ' && memscreen_char(2, 3) == '0', "colour 0 on row 2");
    check(memscreen_char(2, 5) == 'b' && memscreen_attr(2, 5) == 0x70, "black on light grey");
    check(memscreen_char(6, 5) == 'r' && memscreen_attr(6, 5) == 0x04, "red on row 6");
    check(memscreen_char(17, 5) == 'w' && memscreen_attr(17, 5) == 0x0F, "white on row 17");
    check(memscreen_char(17, 2) == '1' && memscreen_attr(17, 2) == 0x07, "number in light grey");
    check(polls == POLLS_BEFORE_KEY, "polled until the key came");
    check(row_shows(24, " Press a key. Polled 5 times.", 0x70), "poll count on the bottom row");
    check(memscreen_keys_waiting() == 1, "the key is still waiting");
    check(memscreen_cursor_visible() == 1, "the cursor is visible again");

    if (failures != 0) {
        static char picture[64 * 1024];
        memscreen_picture(picture, sizeof picture);
        fputs(picture, stderr);
    }
    memscreen_remove();
    return failures == 0 ? 0 : 1;
}
