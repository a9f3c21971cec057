/*
 * Draws a chart of the text colours, then rewrites a status line until a key waits. The mode
 * switch comes first because it resets the window that the later positions count from.
 */
#include "palette.h"

#include <conio.h>

enum {
    MODE_COLOUR_80X25 = 3,
    TITLE_ATTR = 0x1F,  /* bright white on blue */
    STATUS_ATTR = 0x70, /* black on light grey */
    PLAIN_ATTR = 0x07,
    FIRST_COLOUR_ROW = 3
};

static const char* const colour_names[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

unsigned long show_palette(void) {
    unsigned long polls = 0;
    int colour;

    _crtinit(MODE_COLOUR_80X25);
    _setcursortype(CURSOR_NONE);
    textattr(PLAIN_ATTR);
    clrscr();

    textattr(TITLE_ATTR);
    /* Padding to 80 carries the title's background across the whole row. */
    cprintf("%-80s", " The sixteen text colours");

    for (colour = 0; colour < 16; ++colour) {
        gotoxy(3, FIRST_COLOUR_ROW + colour);
        /* Drops the previous row's colours, so the number stays light grey on black. */
        textattr(PLAIN_ATTR);
        cprintf("%2d ", colour);
        /* Colour 0 would be black on black: show it on light grey. */
        textbackground(colour == 0 ? 7 : 0);
        textcolor(colour);
        cprintf("%-14s", colour_names[colour]);
    }

    textattr(STATUS_ATTR);
    while (!kbhit()) {
        ++polls;
        /* Each pass overwrites the last count in place; the growing number leaves no old digits
           behind. */
        gotoxy(1, 25);
        cprintf(" Press a key. Polled %lu times.", polls);
    }
    _setcursortype(CURSOR_NORMAL);
    return polls;
}
