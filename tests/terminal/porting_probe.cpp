// A ported program on the real start-up: it reads a name with scanf and a key with getch inside
// a window, and answers with printf and std::cout, all on the console.
#include <conio.h>

#include <cstdio>
#include <iostream>

int main() {
    window(11, 3, 50, 8);
    textattr(YELLOW + (BLUE << 4));
    clrscr();
    std::printf("Name? ");
    char name[32] = "?";
    if (std::scanf("%31s", name) != 1) return 2;
    cputs("Press an arrow: ");
    const int key = getch();
    const int scanCode = key == 0 ? getch() : -1;
    std::printf("\nHello %s,\tkey %d %d\n", name, key, scanCode);
    const int x = wherex(), y = wherey();
    std::cout << "at " << x << "," << y << std::endl;
    getch();
    return 0;
}
