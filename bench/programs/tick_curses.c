/* The tick board on ncurses, the peer: every 16 ms the next generation, each row put with
 * mvaddstr, then refresh. Runs the number of ticks its argument gives. */
#include <curses.h>
#include <stdlib.h>

#include "tick_board.h"

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? atoi(argv[1]) : 60;
    struct TickBoard board;
    tickBoardStart(&board);
    initscr();
    for (int t = 0; t < ticks; ++t) {
        tickBoardStep(&board);
        for (int y = 0; y < kBoardRows; ++y) mvaddstr(y, 0, board.rows[y]);
        refresh();
        napms(16);
    }
    endwin();
    return 0;
}
