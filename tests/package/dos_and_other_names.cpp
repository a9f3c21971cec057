// dos.h from C++: the clock calls beside <ctime>, whose getdate (the C library's date parser)
// the console's overloads, and struct time beside the function time.
#include <conio.h>
#include <conio_memscreen.h>
#include <dos.h>

#include <cstdlib>
#include <ctime>
#include <iostream>

int main() {
    int failures = 0;
    struct time now;
    struct date today;
    const std::time_t before = std::time(nullptr);
    gettime(&now);
    getdate(&today);
    const std::tm local = *std::localtime(&before);
    if (today.da_year < local.tm_year + 1900 || today.da_mon < 1 || today.da_mon > 12) ++failures;
    if (now.ti_hour > 23 || now.ti_min > 59 || now.ti_hund > 99) ++failures;
    if (memscreen_install(20, 3) != 0) return EXIT_FAILURE;
    if (_cprintf("%s", "ok") != 2 || _putch('!') != '!' || memscreen_char(0, 2) != '!') ++failures;
    sound(220);
    nosound();
    if (memscreen_beeps() != 1) ++failures;
    memscreen_remove();
    if (failures != 0) std::cerr << "dos.h from C++: " << failures << " failures\n";
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
