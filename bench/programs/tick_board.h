/* The board both tick programs draw: Conway's Game of Life on a 40 x 20 torus, a third of its
 * cells alive at the start (from a fixed generator), and eight cells flipped by the same
 * generator after every generation so that the board never settles. A tick changes about a
 * tenth of the cells, scattered, as a game's board does. Header only: each program is one file. */
#ifndef TICK_BOARD_H
#define TICK_BOARD_H

#include <string.h>

enum { kBoardColumns = 40, kBoardRows = 20, kFlipsPerTick = 8 };

struct TickBoard {
    unsigned state; /* the generator's */
    char cells[kBoardRows][kBoardColumns];
    char rows[kBoardRows][kBoardColumns + 1]; /* as drawn: '#' alive, '.' dead */
};

static unsigned tickBoardRandom(struct TickBoard* board) {
    board->state = board->state * 1103515245u + 12345u;
    return board->state >> 16;
}

static void tickBoardShow(struct TickBoard* board) {
    for (int y = 0; y < kBoardRows; ++y) {
        for (int x = 0; x < kBoardColumns; ++x) board->rows[y][x] = board->cells[y][x] ? '#' : '.';
        board->rows[y][kBoardColumns] = '\0';
    }
}

static void tickBoardStart(struct TickBoard* board) {
    board->state = 1;
    for (int y = 0; y < kBoardRows; ++y) {
        for (int x = 0; x < kBoardColumns; ++x)
            board->cells[y][x] = tickBoardRandom(board) % 3 == 0;
    }
    tickBoardShow(board);
}

static void tickBoardStep(struct TickBoard* board) {
    char next[kBoardRows][kBoardColumns];
    for (int y = 0; y < kBoardRows; ++y) {
        for (int x = 0; x < kBoardColumns; ++x) {
            int around = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int ny = (y + dy + kBoardRows) % kBoardRows;
                    const int nx = (x + dx + kBoardColumns) % kBoardColumns;
                    around += board->cells[ny][nx];
                }
            }
            next[y][x] = around == 3 || (around == 2 && board->cells[y][x]);
        }
    }
    memcpy(board->cells, next, sizeof next);
    for (int i = 0; i < kFlipsPerTick; ++i) {
        const unsigned cell = tickBoardRandom(board) % (kBoardRows * kBoardColumns);
        board->cells[cell / kBoardColumns][cell % kBoardColumns] ^= 1;
    }
    tickBoardShow(board);
}

#endif
