// A ported program that writes through the console and reads with scanf and getch, for the
// start-up without a terminal: what it writes through the console and with printf both reach
// standard output, and its keys are the bytes of standard input after what scanf took.
#include <conio.h>

#include <cstdio>

int main() {
    cprintf("hello %d\r\n", 42);
    std::printf("printed\n");
    textcolor(RED);
    gotoxy(10, 5);
    cputs("red");
    char name[32] = "?";
    if (std::scanf("%31s", name) != 1) return 2;
    int key;
    while ((key = getch()) != EOF) putch(key);
    cprintf("|%s|kbhit %d|%dx%d|terminal %d\r\n", name, kbhit() != 0, _video.scrCols,
            _video.scrRows, conio_on_terminal());
    return 0;
}
