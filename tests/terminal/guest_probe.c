/* A C program on the real start-up that writes without clearing the screen, as a ported program
 * does, for the tests in a real shell:
 *   lines N     writes "line 1" to "line N", each ending in CR LF, then exits 0 */
#include <conio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "lines") == 0) {
        const int count = atoi(argv[2]);
        int i;
        for (i = 1; i <= count; ++i) cprintf("line %d\r\n", i);
        return 0;
    }
    return 2;
}
