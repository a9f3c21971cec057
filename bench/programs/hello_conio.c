/* The least full-screen program: "hi", then a key. */
#include <conio.h>

int main(void) {
    cputs("hi");
    getch();
    return 0;
}
