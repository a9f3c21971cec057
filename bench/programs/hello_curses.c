/* The same on ncurses, the peer: "hi", then a key. */
#include <curses.h>

int main(void) {
    initscr();
    addstr("hi");
    getch();
    endwin();
    return 0;
}
