/* The text console library: window, attributes, cursor, output, keyboard poll and text mode
 * switching over the video, keyboard and beep services.
 *
 * Window-relative positions (gotoxy) count from 1; absolute positions (the window fields of
 * _video, __movecursor, _wherex, _wherey, __scroll) count from 0. */
#ifndef CONIO_H
#define CONIO_H

/* The library's version. The shared library is libconio.so.MAJOR.MINOR.PATCH, its soname
 * libconio.so.MAJOR. MAJOR goes up when a program built against an earlier release could stop
 * working with this one: a public name removed or renamed, a function's parameters or result
 * changed, or the layout of a record the library shares with programs changed (struct
 * VideoState, which _video is; struct text_info; the services' records) or of an exported table.
 * MINOR goes up when names are added and nothing else changes for existing programs; PATCH for
 * fixes alone. CONIO_VERSION is the three as one number, MAJOR * 10000 + MINOR * 100 + PATCH, for
 * #if (10200 is 1.2.0). */
#define CONIO_VERSION_MAJOR 1
#define CONIO_VERSION_MINOR 2
#define CONIO_VERSION_PATCH 0
#define CONIO_VERSION \
    (CONIO_VERSION_MAJOR * 10000 + CONIO_VERSION_MINOR * 100 + CONIO_VERSION_PATCH)
/* curses.h declares getch and ungetch too, and makes getch a macro of its own, so with both in
 * one file getch would silently be the curses library's. Either order stops the build: curses.h
 * first is seen here; curses.h after this header expands NCURSES_ATTR_T, which it lets a program
 * define, in its first declarations, and finds the assertion there. */
#if defined(__NCURSES_H) || defined(_CURSES_H) || defined(CURSES_H) || defined(__PDCURSES__)
#error "conio.h and curses.h cannot be used in one file: both declare getch and ungetch"
#endif
#if defined(__cplusplus) && __cplusplus >= 201103L
#define CONIO_CURSES_CLASH_ \
    static_assert(          \
        false, "conio.h and curses.h cannot be used in one file: both declare getch and ungetch")
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CONIO_CURSES_CLASH_ \
    _Static_assert(         \
        0, "conio.h and curses.h cannot be used in one file: both declare getch and ungetch")
#else
#define CONIO_CURSES_CLASH_ typedef char conio_h_and_curses_h_cannot_be_used_in_one_file[-1]
#endif
#define NCURSES_ATTR_T   \
    int);                \
    CONIO_CURSES_CLASH_; \
    extern int conio_curses_clash_(int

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

/* The classic console calls of ported programs, written over the operations above. Positions
 * are window-relative from 1 unless said otherwise. */

/* The sixteen colours of the text palette, and the blink bit of an attribute (one enumeration,
 * so that C++ takes RED + BLINK without a warning). */
enum COLORS {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE,
    BLINK = 128
};

/* The classic names of the cursor types. */
enum { _NOCURSOR = CURSOR_NONE, _SOLIDCURSOR = CURSOR_SOLID, _NORMALCURSOR = CURSOR_NORMAL };

/* Text modes for textmode: the previous mode, 40 and 80 columns in black and white or colour,
 * monochrome, and the 43/50-line mode. */
enum text_modes { LASTMODE = -1, BW40 = 0, C40 = 1, BW80 = 2, C80 = 3, MONO = 7, C4350 = 64 };

/* Keys. getch waits for one keystroke and returns its character without echo; a key whose
 * character is 0 (arrows, function keys, Alt+letter) gives 0, then its scan code on the next
 * call. EOF when no key can come (a memory screen with none queued). */
int getch(void);
/* As getch, and writes the character at the cursor (not the 0 or scan code of a key). */
int getche(void);
/* Makes c the next getch's result; c, or EOF when a character is already held back (also the
 * scan code of an extended key whose 0 was taken). */
int ungetch(int c);
/* Reads a line with echo and Backspace editing until Enter: buffer[0] is the buffer's capacity,
 * at most buffer[0] - 1 characters are taken, their number goes to buffer[1] and the text, with
 * a NUL after it, from buffer[2]. Returns buffer + 2. */
char* cgets(char* buffer);
/* Reads a line as cgets does and scans it as sscanf; what sscanf returns. */
int cscanf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(scanf, 1, 2)))
#endif
    ;
/* On a terminal, Ctrl+C, Ctrl+Z and Ctrl+\ interrupt, stop and quit the program, as they do
 * for any program there. conio_ctrl_keys(1) makes them keys instead: getch gives 3, 26 and 28.
 * conio_ctrl_keys(0) gives them back to the terminal. 0 on success, -1 when the console could
 * not change it. The environment setting CONIO_CTRL_KEYS=1 does the same from the start. */
int conio_ctrl_keys(int as_keys);

/* 1 when the console is the controlling terminal. 0 when the program runs without one (no
 * controlling terminal, or one that cannot address the cursor): the console is then a screen in
 * memory of COLUMNS x LINES (80 x 25 by default), the text written through it also goes to
 * standard output as plain text, and keys are the bytes of standard input (getch gives EOF at its
 * end). 0 on the memory screen of conio_memscreen.h too. */
int conio_on_terminal(void);

/* For a program that starts a child another way than system() (popen, fork and exec):
 * conio_hand_over() gives the terminal to the user's way of working (the last frame sent,
 * colours reset, the cursor shown, the user's terminal modes), and conio_take_back() takes it
 * back (the console's modes, the cursor where the child left it, the whole screen drawn again).
 * 0 on success, -1 when there was nothing to hand over or take back. system() does both around
 * the command. */
int conio_hand_over(void);
int conio_take_back(void);

/* Output through the writer. putch returns c; cputs the last character written. */
int putch(int c);
int cputs(const char* s);
/* Blanks from the cursor to the window's right edge in curAttr; the cursor stays. */
void clreol(void);
/* Removes the cursor's line from the window: the lines below move up, a blank one enters at
 * the bottom. The cursor stays. */
void delline(void);
/* Opens a blank line at the cursor's row: the lines below move down, the bottom one is lost.
 * The cursor stays. */
void insline(void);

/* Sets the text window, in screen positions from 1, and puts the cursor at its top-left cell;
 * an empty rectangle or one not inside the screen is ignored. */
void window(int left, int top, int right, int bottom);
/* The cursor's window-relative column and row, from 1. */
int wherex(void);
int wherey(void);

/* Screen rectangles in screen positions from 1, inclusive. gettext (linked as _conio_gettext,
 * see the end of this header) copies the cells (character, then attribute) row by row into
 * buffer, which needs 2 bytes a cell; puttext writes such a buffer back; movetext copies a
 * rectangle to another place, overlapping or not. Each returns 1, or 0 for a rectangle not
 * inside the screen, which changes nothing. */
int _conio_gettext(int left, int top, int right, int bottom, void* buffer);
int puttext(int left, int top, int right, int bottom, const void* buffer);
int movetext(int left, int top, int right, int bottom, int destLeft, int destTop);

/* The window (from 1), attributes, mode, screen size and cursor (window-relative, from 1). */
struct text_info {
    unsigned char winleft;
    unsigned char wintop;
    unsigned char winright;
    unsigned char winbottom;
    unsigned char attribute; /* curAttr */
    unsigned char normattr;  /* the start-up attribute */
    unsigned char currmode;
    unsigned char screenheight;
    unsigned char screenwidth;
    unsigned char curx;
    unsigned char cury;
};
void gettextinfo(struct text_info* info);
/* Switches text mode as _crtinit does. */
void textmode(int mode);
/* Sleeps for ms milliseconds; what was drawn is on the screen meanwhile. */
void delay(unsigned ms);
/* Starts a tone of hz hertz that sounds until nosound (or the next sound); neither waits, so a
 * tune is sound, delay, nosound. A terminal can neither hold a tone nor give it a pitch: there
 * the bell rings once for each sound (sounds with no pause between them share one). */
void sound(unsigned hz);
void nosound(void);

/* Chooses the code page text is written and shown in: 437 (the default), 850 (Western
 * European), 852 (Central European) or 866 (Cyrillic), best before anything is drawn (cells
 * keep their codes, and show in the new page's characters). 0, or -1 for a page the console
 * does not have, which changes nothing. CONIO_CODEPAGE in the environment chooses it at
 * start-up. */
int setcodepage(int codepage);

/* The names other compilers of the time gave the same calls. */
int _getch(void);
int _getche(void);
int _kbhit(void);
int _putch(int c);
int _cputs(const char* s);
int _cprintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
char* _cgets(char* buffer);
int _cscanf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(scanf, 1, 2)))
#endif
    ;
int _ungetch(int c);

#ifdef __cplusplus
}

/* gettext is also the C library's message look-up (libintl.h, which <locale> brings in, and
 * which the C++ run-time calls), so the console's is linked as _conio_gettext: in C++ gettext
 * is an overload beside the C library's. */
inline int gettext(int left, int top, int right, int bottom, void* buffer) {
    return _conio_gettext(left, top, right, bottom, buffer);
}

#if __cplusplus >= 201103L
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
#else
/* In C gettext names the console's. The C library's header comes first, so that including it
 * later changes nothing; a C program cannot call both. */
#if defined(__has_include)
#if __has_include(<libintl.h>)
#include <libintl.h>
#endif
#endif
#undef gettext
#define gettext _conio_gettext
#endif

#endif
