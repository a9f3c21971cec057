// Runs the bar chart on a memory screen and checks what it drew. Exit status 0 when all is right;
// otherwise each wrong thing is named, then the screen is printed.
#include "bar_chart.h"

#include <conio_memscreen.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "wrong: %s\n", what);
        ++failures;
    }
}

std::string rowText(int row) {
    std::string text(memscreen_row_text(row, nullptr, 0) + 1, '\0');
    text.resize(memscreen_row_text(row, text.data(), text.size()));
    return text;
}

// The number of cells from column `from` on that have attribute `attr`, up to the first that does
// not.
int runOf(int row, int from, int attr) {
    int n = 0;
    while (memscreen_attr(row, from + n) == attr) ++n;
    return n;
}

}  // namespace

int main() {
    // At 30 rows of 16 scan lines the display is taller than 350 lines, so the 43/50-line mode is
    // the 50-line one.
    if (memscreen_install(100, 30) != 0) {
        std::fputs("no memory for the screen\n", stderr);
        return 1;
    }
    memscreen_schedule_key(' ', 3);

    example::showBarChart({{"small", 10}, {"large", 40}, {"none", 0}});

    check(memscreen_columns() == 80 && memscreen_rows() == 50, "the screen is 80 x 50");
    check(rowText(0).rfind("3 bars ", 0) == 0 && memscreen_attr(0, 0) == 0x0F,
          "bright title on row 0");
    const int barColumn = 12 + 1 + 5 + 1;
    check(rowText(2).rfind("small           10 ", 0) == 0, "label and value of the first bar");
    check(runOf(2, barColumn, 0x17) == example::kLongestBar / 4, "first bar a quarter long, blue");
    check(runOf(3, barColumn, 0x27) == example::kLongestBar, "second bar full length, green");
    check(memscreen_attr(3, barColumn + example::kLongestBar) == 0x07, "nothing after the bar");
    check(rowText(4).rfind("none             0 ", 0) == 0 && runOf(4, barColumn, 0x37) == 0,
          "an empty bar draws nothing");
    check(rowText(49).rfind("80 x 50 text. Press a key.", 0) == 0, "size on the bottom row");
    check(memscreen_keys_waiting() == 1, "the key is still waiting");

    if (failures != 0) {
        std::vector<char> picture(memscreen_picture(nullptr, 0) + 1);
        memscreen_picture(picture.data(), picture.size());
        std::fputs(picture.data(), stderr);
    }
    memscreen_remove();
    return failures == 0 ? 0 : 1;
}
