#include "ansi_cursor_address.h"

namespace platform::terminal {
namespace {

// Writes `n` in decimal at `p`; returns the end.
char* writeDecimal(char* p, unsigned n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) *p++ = digits[--count];
    return p;
}

}  // namespace

void appendAnsiCursorAddress(int row, int col, std::string& out) {
    // ESC [, two numbers of up to 10 digits, ';' and 'H'.
    char bytes[24];
    char* p = bytes;
    *p++ = '\033';
    *p++ = '[';
    p = writeDecimal(p, static_cast<unsigned>(row) + 1);
    *p++ = ';';
    p = writeDecimal(p, static_cast<unsigned>(col) + 1);
    *p++ = 'H';
    out.append(bytes, static_cast<std::size_t>(p - bytes));
}

void appendAnsiColumnAddress(int col, std::string& out) {
    // ESC [, a number of up to 10 digits and 'G'.
    char bytes[16];
    char* p = bytes;
    *p++ = '\033';
    *p++ = '[';
    p = writeDecimal(p, static_cast<unsigned>(col) + 1);
    *p++ = 'G';
    out.append(bytes, static_cast<std::size_t>(p - bytes));
}

}  // namespace platform::terminal
