// The cursor-address sequence of ANSI terminals, ESC [ row ; column H counted from 1, written
// with a small integer formatter instead of a terminfo expansion: the renderer sends one for
// nearly every changed cell of a scattered frame. The column address likewise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::terminal {

// The terminfo template of that sequence; a terminal whose cup is exactly this gets the
// formatter.
inline constexpr std::string_view kAnsiCursorAddress = "\033[%i%p1%d;%p2%dH";

// The longest sequence appendAnsiCursorAddress writes for a row and column below 256.
inline constexpr std::size_t kAnsiCursorAddressMaxBytes = sizeof "\033[256;256H" - 1;

// Appends the sequence that moves the cursor to `row`, `col` (from 0, not negative).
void appendAnsiCursorAddress(int row, int col, std::string& out);

// The column address in the same row, ESC [ column G (CHA) counted from 1, and its terminfo
// template (hpa); the renderer sends it for the cell after a glyph of ambiguous width.
inline constexpr std::string_view kAnsiColumnAddress = "\033[%i%p1%dG";
inline constexpr std::size_t kAnsiColumnAddressMaxBytes = sizeof "\033[256G" - 1;
void appendAnsiColumnAddress(int col, std::string& out);

}  // namespace platform::terminal
