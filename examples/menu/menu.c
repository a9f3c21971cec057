/*
 * Draws a list of strings in a frame, then runs the key loop that picks one. Drawing the frame
 * leaves the console window on its inside, so items are placed by window row alone, wherever the
 * box stands. The lit item is kept only in the key loop, which repaints just the two rows a move
 * affects.
 */
#include "menu.h"

#include <conio.h>
#include <stdio.h>
#include <string.h>

enum {
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    /* Scan codes that follow a 0 from getch. */
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_END = 79,
    SCAN_DOWN = 80
};

/* Code page 437's single-line box. */
enum {
    BOX_TOP_LEFT = 0xDA,
    BOX_TOP_RIGHT = 0xBF,
    BOX_BOTTOM_LEFT = 0xC0,
    BOX_BOTTOM_RIGHT = 0xD9,
    BOX_HORIZONTAL = 0xC4,
    BOX_VERTICAL = 0xB3
};

static const int normal_attr = WHITE + (BLUE << 4);
static const int highlight_attr = BLUE + (LIGHTGRAY << 4);

/* The longest of the title and items decides: "Pick" over "One", "Two", "Three" gives 5 + 2 = 7. */
static int inner_width(const struct menu* menu) {
    int width = (int)strlen(menu->title);
    int i;
    for (i = 0; i < menu->count; ++i) {
        const int length = (int)strlen(menu->items[i]);
        if (length > width) width = length;
    }
    return width + 2; /* a space on either side */
}

static void draw_box(const struct menu* menu, int width) {
    const int right = menu->left + width + 1;
    const int bottom = menu->top + menu->count + 1;
    int x, y;
    window(menu->left, menu->top, right, bottom);
    textattr(normal_attr);
    clrscr();
    putch(BOX_TOP_LEFT);
    for (x = 0; x < width; ++x) putch(BOX_HORIZONTAL);
    putch(BOX_TOP_RIGHT);
    for (y = 2; y < menu->count + 2; ++y) {
        gotoxy(1, y);
        putch(BOX_VERTICAL);
        gotoxy(width + 2, y);
        putch(BOX_VERTICAL);
    }
    gotoxy(1, menu->count + 2);
    putch(BOX_BOTTOM_LEFT);
    for (x = 0; x < width; ++x) putch(BOX_HORIZONTAL);
    /* The last cell: the writer would wrap and scroll after it, so it is put in place. */
    {
        /* One cell for puttext: the character, then its attribute. Its position counts from the
           screen's corner, not the window's. */
        const unsigned char corner[2] = {BOX_BOTTOM_RIGHT, (unsigned char)normal_attr};
        puttext(right, bottom, right, bottom, corner);
    }
    /* An odd space goes to the right: width 7 and a 4-letter title start at column 2 + 3 / 2 = 3. */
    gotoxy(2 + (width - (int)strlen(menu->title)) / 2, 1);
    cputs(menu->title);
    /* From here on the window is the inside of the box. */
    window(menu->left + 1, menu->top + 1, right - 1, bottom - 1);
}

static void draw_item(const struct menu* menu, int item, int lit) {
    textattr(lit ? highlight_attr : normal_attr);
    gotoxy(1, item + 1);
    cprintf(" %s", menu->items[item]);
    /* Carries the item's background on to the window's right edge, so the highlight spans the full
       row. */
    clreol();
}

int menu_run(const struct menu* menu, int highlighted) {
    int i;
    /* Also keeps the remainders below from dividing by zero. */
    if (menu->count <= 0) return -1;
    draw_box(menu, inner_width(menu));
    for (i = 0; i < menu->count; ++i) draw_item(menu, i, i == highlighted);
    for (;;) {
        int next = highlighted;
        const int key = getch();
        if (key == EOF || key == KEY_ESCAPE) return -1;
        if (key == KEY_ENTER) return highlighted;
        if (key != 0) continue;
        switch (getch()) {
            case SCAN_UP:
                /* Adding count first avoids a negative remainder: from item 0 of 3, (0 + 3 - 1) %
                   3 = 2. */
                next = (highlighted + menu->count - 1) % menu->count;
                break;
            case SCAN_DOWN:
                next = (highlighted + 1) % menu->count;
                break;
            case SCAN_HOME:
                next = 0;
                break;
            case SCAN_END:
                next = menu->count - 1;
                break;
            default:
                break;
        }
        if (next != highlighted) {
            draw_item(menu, highlighted, 0);
            draw_item(menu, next, 1);
            highlighted = next;
        }
    }
}
