/* The menu on the terminal, then what was picked, written with printf: standard output is the
 * terminal, so it appears on the console at the cursor. */
#include <conio.h>
#include <stdio.h>

#include "menu.h"

int main(void) {
    static const char* const items[] = {"New game", "Load game", "Options", "High scores", "Quit"};
    struct text_info screen;
    struct menu menu = {"Main menu", items, 5, 0, 0};
    int picked;

    gettextinfo(&screen);
    menu.left = (screen.screenwidth - 15) / 2 + 1; /* the box is 15 x 7 */
    menu.top = (screen.screenheight - 7) / 2 + 1;
    textattr(LIGHTGRAY);
    clrscr();
    _setcursortype(_NOCURSOR);
    picked = menu_run(&menu, 0);

    window(1, 1, screen.screenwidth, screen.screenheight);
    textattr(LIGHTGRAY);
    clrscr();
    _setcursortype(_NORMALCURSOR);
    if (picked >= 0) {
        printf("You picked: %s\n", items[picked]);
    } else {
        printf("Nothing picked.\n");
    }
    return 0;
}
