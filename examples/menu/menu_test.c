/* Drives the menu with keys queued on a memory screen. Exit status 0 when all is right;
 * otherwise each wrong thing is named, then the screen is printed. */
#include "menu.h"

#include <conio.h>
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

static const char* const items[] = {"One", "Two", "Three"};
/* The box takes columns 9-17 and rows 4-8 (from 0); the items are on rows 5-7 from column 10. */
static const struct menu menu = {"Pick", items, 3, 10, 5};

/* Types keys: 'U', 'D', 'H' and 'E' stand for Up, Down, Home and End, anything else for itself,
 * '\n' for Enter. */
static void type(const char* keys) {
    for (; *keys; ++keys) {
        switch (*keys) {
            case 'U':
                memscreen_push_keystroke(0, 72);
                break;
            case 'D':
                memscreen_push_keystroke(0, 80);
                break;
            case 'H':
                memscreen_push_keystroke(0, 71);
                break;
            case 'E':
                memscreen_push_keystroke(0, 79);
                break;
            default: {
                const char key[2] = {*keys, '\0'};
                memscreen_push_string(key);
            }
        }
    }
}

/* Whether the item's row shows text in attr across the box's inside. */
static int item_shows(int item, const char* text, int attr) {
    char row[81];
    int col;
    memscreen_row_text(5 + item, row, sizeof row);
    if (strncmp(row + 10, text, strlen(text)) != 0) return 0;
    for (col = 10; col <= 16; ++col) {
        if (memscreen_attr(5 + item, col) != attr) return 0;
    }
    return 1;
}

int main(void) {
    static const struct {
        const char* keys;
        int picked;
    } cases[] = {
        {"\n", 0},   {"DD\n", 2}, {"DDD\n", 0},  {"U\n", 2}, {"EU\n", 1},
        {"EH\n", 0}, {"xD\n", 1}, {"D\x1b", -1}, {"", -1},
    };
    size_t i;
    char row[81];

    if (memscreen_install(80, 25) != 0) return 1;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int picked;
        type(cases[i].keys);
        picked = menu_run(&menu, 0);
        if (picked != cases[i].picked) {
            fprintf(stderr, "keys \"%s\": picked %d, expected %d\n", cases[i].keys, picked,
                    cases[i].picked);
            ++failures;
        }
    }

    /* The picture after Down and Enter. */
    type("D\n");
    check(menu_run(&menu, 0) == 1, "Down then Enter picks the second item");
    check(memscreen_char(4, 9) == 0xDA && memscreen_char(4, 17) == 0xBF, "top corners");
    check(memscreen_char(8, 9) == 0xC0 && memscreen_char(8, 17) == 0xD9, "bottom corners");
    check(memscreen_char(6, 9) == 0xB3 && memscreen_char(6, 17) == 0xB3, "sides");
    memscreen_row_text(4, row, sizeof row);
    check(strncmp(row + 9, "\xDA\xC4\x50ick\xC4\xC4\xBF", 9) == 0, "title in the top edge");
    check(item_shows(0, " One   ", 0x1F), "first item white on blue");
    check(item_shows(1, " Two   ", 0x71), "second item lit, blue on light grey");
    check(item_shows(2, " Three ", 0x1F), "third item white on blue");
    check(memscreen_char(9, 9) == ' ' && memscreen_char(3, 9) == ' ', "nothing outside the box");
    check(_video.winLeft == 10 && _video.winRight == 16, "the window is the box's inside");

    if (failures != 0) {
        static char picture[64 * 1024];
        memscreen_picture(picture, sizeof picture);
        fputs(picture, stderr);
    }
    memscreen_remove();
    return failures == 0 ? 0 : 1;
}
