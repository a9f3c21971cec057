// A copy of the text the console writes, for a start-up without a terminal: what the program
// writes through the writer (putch, cputs, cprintf and every other caller of __cputn) is also
// handed to `copy` as it was given, control codes and all, before it is drawn.
#pragma once

#include <cstddef>

namespace console {

using TextCopy = void (*)(const char* text, std::size_t count);

// Null: no copy (the default).
void copyWrittenTextTo(TextCopy copy);

}  // namespace console
