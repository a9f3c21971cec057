/* The palette on the terminal: the library's start-up has already made the terminal the screen. */
#include <conio.h>

#include "palette.h"

int main(void) {
    show_palette();
    /* Back to the terminal's own size, cleared in light grey. */
    _crtinit(MODE_STARTUP);
    textattr(7);
    clrscr();
    return 0;
}
