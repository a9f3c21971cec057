/* The text console library: window, attributes, cursor, output, keyboard poll and text mode
 * switching over the video, keyboard and beep services.
 *
 * Window-relative positions (gotoxy) count from 1; absolute positions (the window fields of
 * _video, __movecursor, _wherex, _wherey, __scroll) count from 0. */
#ifndef CONIO_H
#define CONIO_H

#include "platform/services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Console state, filled by videoStartup before main; all 0 until then. */
struct VideoState {
    unsigned char winLeft; /* text window, absolute and inclusive, from 0 */
    unsigned char winTop;
    unsigned char winRight;
    unsigned char winBottom;
    unsigned char curAttr;   /* attribute for every character written and cell blanked */
    unsigned char startAttr; /* attribute found at start-up; normvideo returns to it */
    unsigned char modeNum;   /* low byte of the current mode number */
    unsigned char scrRows;   /* rows of the screen */
    unsigned char scrCols;   /* columns of the screen */
    unsigned char modeFlag1; /* 0 after start-up and each mode switch; nothing reads it */
    unsigned char modeFlag2; /* as modeFlag1 */
    void* bufAddr;           /* the logical video buffer, or null */
};

/* The window, attributes, screen size and mode number. */
extern struct VideoState _video;
/* Rows the writer advances when a line wraps; 1. */
extern int _wscroll;
/* Mode number recorded by start-up and each successful switch. */
extern int _LastMode;
/* The table mode that MODE_4350 stands for: 18 (80 x 50) or 17 (80 x 43). */
extern int _C4350Mode;
/* The mode found at start-up (its first 8 bytes, length word 8); MODE_STARTUP sets it again. */
extern VIOMODEINFO startupMode;

/* Mode numbers by kind of display, height and width: group 0 colour, 1 colour with the burst
 * disabled, 2 monochrome; the entry for group g, row index r (into modeRows) and width w
 * (0 for 40 columns, 1 for 80) is modeTable[g * 14 + r * 2 + w]. */
enum { MODE_GROUPS = 3, MODE_ROW_COUNTS = 7, MODE_WIDTHS = 2 };
extern const signed char modeTable[MODE_GROUPS * MODE_ROW_COUNTS * MODE_WIDTHS];
/* Row counts of the table's modes: 14, 21, 25, 28, 43, 50, 60. */
extern const unsigned char modeRows[MODE_ROW_COUNTS];
/* Type flags and colour bits with which each group's modes are set. */
extern const unsigned char modeTypes[MODE_GROUPS];
extern const unsigned char modeColors[MODE_GROUPS];

/* Cursor types for _setcursortype. */
enum { CURSOR_NONE = 0, CURSOR_SOLID = 1, CURSOR_NORMAL = 2 };

/* Directions for __scroll. */
enum { SCROLL_UP = 0, SCROLL_DOWN = 1 };

/* Mode numbers outside the mode table, accepted by _crtinit. */
enum { MODE_LAST = -1, MODE_4350 = 64, MODE_STARTUP = 65 };

/* Fills _video from the display; runs once before main. */
void videoStartup(void);
/* The mode number of a text mode of that type, rows and columns, or -1. */
int modeNumberOf(int type, int rows, int cols);

/* Sets the foreground colour and blink bit, keeping the background. */
void textcolor(int color);
/* Sets the background colour (low three bits), keeping foreground and blink. */
void textbackground(int color);
/* Sets the whole attribute byte. */
void textattr(int attr);
/* Sets the intensity bit. */
void highvideo(void);
/* Clears the intensity bit. */
void lowvideo(void);
/* Returns to the start-up attribute. */
void normvideo(void);

/* Moves the cursor to window position x, y (from 1); outside the window does nothing. */
void gotoxy(int x, int y);
/* Moves the cursor to absolute column and row (from 0), unchecked. */
void __movecursor(int col, int row);
/* The cursor's absolute column, from 0. */
int _wherex(void);
/* The cursor's absolute row, from 0. */
int _wherey(void);
/* Hides the cursor or gives it the solid or normal shape. */
void _setcursortype(int type);

/* Writes n characters at the cursor with control codes, wrap and scroll; returns the last. */
int __cputn(const char* s, unsigned n, int ignored);
/* Formatted output at the cursor, as printf formats; characters produced, or -1. */
int cprintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* Scrolls the rectangle by lines (0 blanks it), filling with spaces in curAttr. */
void __scroll(unsigned char direction, unsigned char left, unsigned char top, unsigned char right,
              unsigned char bottom, unsigned char lines);
/* Blanks the window in curAttr and puts the cursor at its top-left cell. */
void clrscr(void);

/* 64 when a keystroke is waiting (it stays queued), else 0. */
int kbhit(void);

/* Switches to the text mode of that number and resets the window to the whole screen. */
void _crtinit(int mode);

#ifdef __cplusplus
}

#include <type_traits>

/* cprintf("%c", c) with the format in sight: the character goes straight to the writer, with
 * the calls and the result cprintf would give. Only a two-character literal format with one
 * int or char argument comes here, and any format but "%c" goes on to cprintf itself; the
 * compiler checks those formats less closely than cprintf's own (a "%s" given an int is not
 * flagged). */
template <class Char, typename std::enable_if<std::is_same<Char, int>::value ||
                                                  std::is_same<Char, char>::value ||
                                                  std::is_same<Char, signed char>::value ||
                                                  std::is_same<Char, unsigned char>::value,
                                              int>::type = 0>
inline int cprintf(const char (&format)[3], Char c) {
    if (format[0] == '%' && format[1] == 'c') {
        const char character = static_cast<char>(c);
        __cputn(&character, 1, 0);
        return 1;
    }
    int (*const formatted)(const char*, ...) = cprintf;
    return formatted(format, c);
}
#endif

#endif
