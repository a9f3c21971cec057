/* A memory screen for testing programs written against conio.h.
 *
 * It stands in for the terminal: the program's output lands in cells in memory, keys are queued
 * by the test, and what the program drew is read back cell by cell. Link the library's
 * memory-screen target instead of the terminal one (CMake: glyphs::memscreen; pkg-config:
 * conio-memscreen), so that no terminal start-up runs.
 *
 *     memscreen_install(80, 25);       // the screen, then the console start-up on it
 *     memscreen_schedule_key('q', 10); // kbhit() finds a key from the 11th call on
 *     memscreen_push_string("42\n");  // or keys that getch, cgets or scanf read
 *     run_my_program();
 *     assert(memscreen_char(0, 0) == 'H' && memscreen_attr(0, 0) == 0x1F);
 *     memscreen_remove();
 *
 * Rows and columns count from 0, as the screen's own positions do. One memory screen exists at a
 * time; installing another replaces it. */
#ifndef CONIO_MEMSCREEN_H
#define CONIO_MEMSCREEN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Installs a blank colour text screen (columns and rows each clamped to 1..255) and runs
 * videoStartup on it; 0 on success, -1 when there is no memory for it. */
int memscreen_install(int columns, int rows);
/* Uninstalls and frees the screen; the console then talks to no device. */
void memscreen_remove(void);

/* The screen's size now (a mode switch changes it); 0 when no screen is installed. */
int memscreen_columns(void);
int memscreen_rows(void);
/* The character code of a cell, or -1 outside the screen. */
int memscreen_char(int row, int col);
/* The attribute byte of a cell, or -1 outside the screen. */
int memscreen_attr(int row, int col);
/* The cursor's row and column, or -1 when no screen is installed. */
int memscreen_cursor_row(void);
int memscreen_cursor_column(void);
/* 1 when the cursor is visible, 0 when hidden, -1 when no screen is installed. */
int memscreen_cursor_visible(void);

/* Copies the characters of one row into buffer as a string, truncated to size - 1 like snprintf;
 * returns the row's full length (0 outside the screen). */
size_t memscreen_row_text(int row, char* buffer, size_t size);
/* The whole screen as text, for a failure message: size and cursor, the characters (a space as
 * '.', codes below 32 in caret notation), then the attributes in hex. Truncated like snprintf;
 * returns the full length. */
size_t memscreen_picture(char* buffer, size_t size);
/* Writes the screen as an SVG picture to the file at path, as the display would show it: the
 * glyphs in their colours on their backgrounds. 0 on success, -1 when no screen is installed or
 * the file cannot be written. */
int memscreen_save_svg(const char* path);

/* Queues a key: kbhit() reports it from now on. */
void memscreen_push_key(unsigned char key);
/* Queues a keystroke with its scan code. An extended key (an arrow, a function key, Alt with a
 * letter) has character 0 and its scan code (the README lists them): getch reads it in two
 * calls. */
void memscreen_push_keystroke(unsigned char character, unsigned char scan_code);
/* Queues each character of text as a keystroke; a '\n' is typed as Enter (character 13). */
void memscreen_push_string(const char* text);
/* Makes a key arrive after `polls` more keyboard polls have found none; 0 queues it at once. */
void memscreen_schedule_key(unsigned char key, unsigned long polls);
/* Keys waiting (polling never takes one). */
int memscreen_keys_waiting(void);
/* Puts standard input and output on the memory screen, as the start-up does on a terminal:
 * printf, puts and std::cout appear at the cursor; scanf, fgets, getchar and std::cin read a line
 * typed from the queued keys, with echo. Standard error stays as it was, so a test's messages
 * still reach its log. 0, or -1 when no screen is installed. */
int memscreen_install_stdio(void);
/* Gives standard input and output back; memscreen_remove does it too. */
void memscreen_remove_stdio(void);

/* Beeps the program has sounded: bell characters, and tones (sound ... nosound) once ended. */
int memscreen_beeps(void);
/* Beep number `index` (from 0): its frequency in hertz and how long it sounded, in
 * milliseconds (a bell character is 3000 Hz for 100 ms); 0, or -1 when there is no such beep. */
int memscreen_beep(int index, unsigned* frequency, unsigned* milliseconds);

#ifdef __cplusplus
}
#endif

#endif
