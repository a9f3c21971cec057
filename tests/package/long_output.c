/* A user's program that formats text longer than any buffer of cprintf's, run under memcheck by
 * the tests: at exit no block may be left, reachable or not. */
#include <conio.h>
#include <conio_memscreen.h>
#include <string.h>

int main(void) {
    static char line[3000];
    int failures = 0;
    memset(line, 'x', sizeof line - 1);
    if (memscreen_install(80, 25) != 0) return 1;
    /* A width forces the C library's path; these lengths fit on its stack, then do not. */
    failures += cprintf("%5d|%-20s|", 42, "short") != 27;
    failures += cprintf("%-10s%s", "", line) != (int)(sizeof line - 1 + 10);
    failures += cprintf("%*d", 5000, 7) != 5000;
    failures += memscreen_char(24, 79) != ' ';
    memscreen_remove();
    return failures == 0 ? 0 : 1;
}
