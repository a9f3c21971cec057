/* Echoes every key typed with getche until a 'q'. */
#include <conio.h>

int main(void) {
    while (getche() != 'q') {
    }
    return 0;
}
