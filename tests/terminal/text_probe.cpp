// A ported program's text on the real start-up, in both encodings and every way of writing it:
// UTF-8 and code page bytes through cputs, printf, std::cout and putch a byte at a time, and a
// lead byte left waiting when it ends.
#include <conio.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // "below": one line where the shell left the cursor, under anything the start-up said.
    if (argc > 1 && std::string(argv[1]) == "below") {
        cputs("HELLO\r\n");
        return 0;
    }
    clrscr();
    cputs("\u263A \u250C\u2500\u2510 caf\u00E9\r\n");
    std::printf("\xC9\xCD\xBB %s\n", "\u2554\u2550\u2557");
    std::cout << "\u041F\u0440\u0438\u0432\u0435\u0442" << std::endl;
    for (const char c : std::string("\u00E9\u263A")) putch(c);
    cputs("\r\n\xC3");  // ├ in code page bytes, left waiting for a continuation that never comes
    return 0;
}
