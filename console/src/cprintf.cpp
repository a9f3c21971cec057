// Formatted output at the cursor. The C library formats; what it produces is collected in
// chunks of 80 characters, each handed to the writer when the next character arrives or the
// formatting ends. Formats of only literal text and plain %c, %s, %d and %% take a short path
// that produces the same characters without the C library, since the glyph loop calls
// cprintf("%c") once per glyph.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "conio.h"

namespace {

constexpr unsigned kChunkSize = 80;

struct Chunk {
    char text[kChunkSize];
    unsigned length = 0;
    unsigned produced = 0;  // every character put, handed over or not

    void put(char c) {
        if (length == kChunkSize) handOver();
        text[length++] = c;
        ++produced;
    }
    void put(const char* chars, unsigned count) {
        for (unsigned i = 0; i < count; ++i) put(chars[i]);
    }
    void handOver() {
        if (length == 0) return;
        __cputn(text, length, 0);
        length = 0;
    }
};

// The only formats the short path takes: plain conversions with no flags, width, precision or
// length modifier.
bool isSimpleFormat(const char* format) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p != 'c' && *p != 's' && *p != 'd' && *p != '%') return false;
    }
    return true;
}

void putDecimal(Chunk& chunk, int value) {
    char digits[10];
    int n = 0;
    // Work in unsigned so that the most negative int has a magnitude too.
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) chunk.put('-');
    while (n > 0) chunk.put(digits[--n]);
}

void putString(Chunk& chunk, const char* s) {
    // As the C library prints a null string.
    if (s == nullptr) s = "(null)";
    while (*s) chunk.put(*s++);
}

void formatSimple(Chunk& chunk, const char* format, va_list args) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            chunk.put(*p);
            continue;
        }
        switch (*++p) {
            case 'c':
                chunk.put(static_cast<char>(va_arg(args, int)));
                break;
            case 's':
                putString(chunk, va_arg(args, const char*));
                break;
            case 'd':
                putDecimal(chunk, va_arg(args, int));
                break;
            default:  // "%%"
                chunk.put('%');
                break;
        }
    }
}

// Most output fits on the stack. Longer output is formatted again into one block of its exact
// size, freed before returning, so nothing stays allocated between calls or at exit.
constexpr size_t kLocalOutput = 1024;

int formatWithCLibrary(Chunk& chunk, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char local[kLocalOutput];
    int length = std::vsnprintf(local, sizeof local, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof local) {
        chunk.put(local, static_cast<unsigned>(length));
    } else if (length >= 0) {
        const size_t size = static_cast<size_t>(length) + 1;
        char* block = static_cast<char*>(std::malloc(size));
        if (block != nullptr && std::vsnprintf(block, size, format, again) == length) {
            chunk.put(block, static_cast<unsigned>(length));
        } else {
            length = -1;
        }
        std::free(block);
    }
    va_end(again);
    return length;
}

}  // namespace

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The glyph loop's format, one character: straight to the writer.
    if (format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
        const char c = static_cast<char>(va_arg(args, int));
        va_end(args);
        __cputn(&c, 1, 0);
        return 1;
    }
    Chunk chunk;
    int result;
    if (isSimpleFormat(format)) {
        formatSimple(chunk, format, args);
        result = static_cast<int>(chunk.produced);
    } else {
        result = formatWithCLibrary(chunk, format, args);
    }
    va_end(args);
    chunk.handOver();
    // -1 only when the formatting failed (an encoding error, an output too long to count).
    return result < 0 ? -1 : result;
}

// The other compilers' name: the same function under a second symbol.
int _cprintf(const char* format, ...) __attribute__((alias("cprintf")));
