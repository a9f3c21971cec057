// Reading keys: one keystroke at a time, with the second half of an extended key and a
// character pushed back held for the next call, and whole lines with echo.
#include <cstdarg>
#include <cstdio>

#include "line_editor.h"
#include "state.h"
#include "text_encoding.h"

namespace console {
HeldKey heldKey;
}

using console::heldKey;

namespace {

// The next key, and whether it is a character typed (rather than an extended key's 0 or its
// scan code).
int nextKey(bool* typed) {
    if (heldKey.code >= 0) {
        const int code = heldKey.code;
        *typed = !heldKey.isScanCode;
        heldKey = {};
        return code;
    }
    KBDKEYINFO key{};
    if (KbdCharIn(&key, KBD_WAIT, 0) != SERVICE_OK || !(key.fbStatus & KEY_STATUS_WAITING)) {
        *typed = false;
        return EOF;
    }
    if (key.character == 0) {
        heldKey = {key.scanCode, true};
        *typed = false;
        return 0;
    }
    *typed = true;
    return key.character;
}

// The longest line cscanf reads.
constexpr int kScanLineCapacity = 255;

}  // namespace

int getch(void) {
    console::settleText();
    bool typed;
    return nextKey(&typed);
}

int getche(void) {
    console::settleText();
    bool typed;
    const int key = nextKey(&typed);
    // A typed character is a code already: echoed as it is, not read as UTF-8.
    if (typed) {
        const char echo = static_cast<char>(key);
        console::writeCodes(&echo, 1);
    }
    return key;
}

int conio_ctrl_keys(int as_keys) { return KbdSetCtrlKeys(as_keys != 0, 0) == SERVICE_OK ? 0 : -1; }

int ungetch(int c) {
    console::settleText();
    if (heldKey.code >= 0 || c == EOF) return EOF;
    heldKey = {static_cast<unsigned char>(c), false};
    return c;
}

char* cgets(char* buffer) {
    console::settleText();
    const int capacity = static_cast<unsigned char>(buffer[0]);
    const int most = capacity > 0 ? capacity - 1 : 0;
    console::LineEnd end;
    const int length = console::readLine(buffer + 2, most, {}, &end);
    buffer[1] = static_cast<char>(length);
    buffer[2 + length] = '\0';
    return buffer + 2;
}

int cscanf(const char* format, ...) {
    console::settleText();
    char line[kScanLineCapacity + 1];
    console::LineEnd end;
    const int length = console::readLine(line, kScanLineCapacity, {}, &end);
    line[length] = '\0';
    va_list args;
    va_start(args, format);
    const int result = vsscanf(line, format, args);
    va_end(args);
    return result;
}

// The other compilers' names: the same functions under a second symbol.
int _getch(void) __attribute__((alias("getch")));
int _getche(void) __attribute__((alias("getche")));
int _ungetch(int c) __attribute__((alias("ungetch")));
char* _cgets(char* buffer) __attribute__((alias("cgets")));
int _cscanf(const char* format, ...) __attribute__((alias("cscanf")));
