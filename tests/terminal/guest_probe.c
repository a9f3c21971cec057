/* A C program on the real start-up that does what ported programs do, for the tests in a real
 * shell and on a pseudo-terminal:
 *   lines N         writes "line 1" to "line N", each ending in CR LF, then exits 0
 *   system COMMAND  writes HELLO at the top-left, runs system(COMMAND), writes HELLO there again
 *                   and "status S" (what system returned) on the third row, then exits 0
 *   waiting COMMAND as system, but the first HELLO ends in a byte that begins a UTF-8 character
 *                   (0xC3, 437's ├) and the second is not written
 *   popen COMMAND   writes "before", hands the terminal over (twice), writes "got LINE" for
 *                   each line COMMAND prints to a pipe, takes the terminal back (twice), then
 *                   writes "rc" and the four results on a line, and exits 0 */
#include <conio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "lines") == 0) {
        const int count = atoi(argv[2]);
        int i;
        for (i = 1; i <= count; ++i) cprintf("line %d\r\n", i);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "waiting") == 0) {
        int status;
        gotoxy(1, 1);
        cputs("HELLO\xC3");
        status = system(argv[2]);
        gotoxy(1, 3);
        cprintf("status %d", status);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "system") == 0) {
        int status;
        gotoxy(1, 1);
        cputs("HELLO");
        status = system(argv[2]);
        gotoxy(1, 1);
        cputs("HELLO");
        gotoxy(1, 3);
        cprintf("status %d", status);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "popen") == 0) {
        char line[80];
        FILE* child;
        int first, again, back, backAgain;
        cputs("before\r\n");
        first = conio_hand_over();
        again = conio_hand_over();
        child = popen(argv[2], "r");
        while (child != NULL && fgets(line, sizeof line, child) != NULL) {
            line[strcspn(line, "\n")] = '\0';
            cprintf("got %s\r\n", line);
        }
        if (child != NULL) pclose(child);
        back = conio_take_back();
        backAgain = conio_take_back();
        cprintf("rc %d %d %d %d\r\n", first, again, back, backAgain);
        return 0;
    }
    return 2;
}
