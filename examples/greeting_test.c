/* The shortest test of a console program: draw on a memory screen, then read the cells back. */
#undef NDEBUG /* the checks are the test: keep them in every build */
#include <assert.h>
#include <conio.h>
#include <conio_memscreen.h>

static void greet(void) {
    textattr(0x1E); /* yellow on blue */
    gotoxy(3, 2);   /* window positions count from 1 */
    cprintf("Hello, %s", "world");
}

int main(void) {
    memscreen_install(80, 25); /* a blank 80 x 25 screen, and the console start-up on it */
    greet();
    assert(memscreen_char(1, 2) == 'H'); /* cells count from 0 */
    assert(memscreen_attr(1, 2) == 0x1E);
    assert(memscreen_cursor_row() == 1 && memscreen_cursor_column() == 14);
    memscreen_remove();
    return 0;
}
