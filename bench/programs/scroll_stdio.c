/* The same lines with printf to the terminal (line buffered, every byte written): the peer of
 * the console's scrolling. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    for (int i = 0; i < lines; ++i) printf("line %d of the scrolling text\r\n", i);
    return 0;
}
