// The line editor that cgets, cscanf and standard input on the console share.
#pragma once

namespace console {

enum class LineEnd {
    kEnter,       // Enter was pressed
    kNoMoreKeys,  // no key can come (getch gave EOF)
    kEndOfFile,   // Ctrl+D on an empty line, where asked for
};

struct LineOptions {
    bool endOfFileKey = false;  // Ctrl+D on an empty line ends the input
    bool echoEnter = false;     // Enter moves the cursor to the start of the next line
};

// Reads keys into text (at most capacity characters, no terminator added) with echo at the
// cursor through the writer, until Enter. Backspace takes back the last character and blanks
// it on the screen; other control characters and extended keys are ignored, and characters
// beyond the capacity are dropped. Returns the number of characters read.
int readLine(char* text, int capacity, LineOptions options, LineEnd* end);

}  // namespace console
