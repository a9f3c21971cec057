/* The peer of the console's echo: every key read with getch and shown with echochar (which
 * refreshes) until a 'q'. */
#include <curses.h>

int main(void) {
    initscr();
    cbreak();
    noecho();
    int c;
    while ((c = getch()) != 'q') echochar((chtype)c);
    endwin();
    return 0;
}
