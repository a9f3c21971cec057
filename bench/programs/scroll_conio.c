/* Lines written with cprintf until the screen has scrolled through all of them: 100,000 unless
 * the argument says otherwise. */
#include <conio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    for (int i = 0; i < lines; ++i) cprintf("line %d of the scrolling text\r\n", i);
    return 0;
}
