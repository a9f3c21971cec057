// The bar chart on the terminal: the library's start-up has already made the terminal the screen.
#include <conio.h>

#include "bar_chart.h"

int main() {
    example::showBarChart({{"console", 820}, {"platform", 1240}, {"tests", 1610}, {"app", 150}});
    // Back to the terminal's own size, cleared in light grey.
    _crtinit(MODE_STARTUP);
    textattr(7);
    clrscr();
    return 0;
}
