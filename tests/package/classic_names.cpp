// The classic console names beside the C and C++ libraries' headers: <locale> declares the
// message catalogue's gettext, which the console's overloads.
#include <conio.h>
#include <conio_memscreen.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>

int main() {
    if (memscreen_install(40, 10) != 0) return 1;
    textcolor(LIGHTRED + BLINK);
    cputs("ok");
    unsigned char cells[4];
    int failures = 0;
    if (gettext(1, 1, 2, 1, cells) != 1 || cells[0] != 'o' || cells[1] != 0x8C) ++failures;
    // The catalogue's look-up is still there: with no catalogue it returns its argument.
    const char* message = "untranslated";
    if (gettext(message) != message) ++failures;
    memscreen_remove();
    if (failures != 0) std::cerr << "classic names: " << failures << " failures\n";
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
