// Where the terminal's cursor is at start-up: the device asks (DSR, ESC [ 6 n) and the terminal
// answers ESC [ row ; column R, counted from 1. The program's output then goes on from where the
// shell left the cursor.
//
// The answer comes on the keyboard, among whatever the user typed meanwhile; those bytes are
// kept, in order, for the key reader. A terminal that does not answer in time leaves the cursor
// unknown (the top-left, as the screen starts).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::terminal {

inline constexpr char kCursorQuery[] = "\x1b[6n";

// The answer found in some bytes.
struct CursorReport {
    enum Found { kNone, kPartial, kWhole };
    Found found = kNone;  // kPartial: the bytes end inside what may be the answer
    int row = 0;          // from 1
    int column = 0;
    std::size_t start = 0;  // where the answer (or its start) lies in the bytes
    std::size_t length = 0;
};

// Looks for ESC [ digits ; digits R. Pure.
CursorReport findCursorReport(std::string_view bytes);

// Sends the query to `outputFd` and reads `inputFd` (in non-canonical mode, so the answer is not
// echoed) for at most `waitMillis`. True with `row` and `column` (from 0) when the answer came;
// every other byte read is appended to `typed`, in the order it came. `askedFirst` goes in the
// same write ahead of the query: another question, whose answer then comes first, in `typed`.
bool askCursorPosition(int inputFd, int outputFd, int waitMillis, int* row, int* column,
                       std::string* typed, std::string_view askedFirst = {});

}  // namespace platform::terminal
