/* The tick board on the console: every 16 ms the next generation, each row put with gotoxy and
 * cputs, as a ported game redraws its board. Runs the number of ticks its argument gives. */
#include <conio.h>
#include <stdlib.h>

#include "tick_board.h"

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? atoi(argv[1]) : 60;
    struct TickBoard board;
    tickBoardStart(&board);
    clrscr();
    for (int t = 0; t < ticks; ++t) {
        tickBoardStep(&board);
        for (int y = 0; y < kBoardRows; ++y) {
            gotoxy(1, y + 1);
            cputs(board.rows[y]);
        }
        delay(16);
    }
    return 0;
}
