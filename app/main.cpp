#include <conio.h>

#include <cstdio>

#include "painter.h"

int main() {
    // Without a terminal the console's text would go to standard output: a file of glyph bytes.
    if (!conio_on_terminal()) {
        std::fputs("glyphs: needs a terminal that can move the cursor\n", stderr);
        return 1;
    }
    return glyphs::paintGlyphs();
}
