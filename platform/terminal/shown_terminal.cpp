/*
 * Moves or invalidates the record's cells when the terminal is resized, scrolled or lost track of;
 * doubtful cells become kUnknownCell, which no 16-bit screen cell can equal.
 */
#include "shown_terminal.h"

#include <algorithm>

namespace platform::terminal {

void ShownTerminal::forget() {
    std::fill(cells.begin(), cells.end(), kUnknownCell);
    row = column = -1;
    penKnown = false;
    cursor = CursorState::kUnknown;
}

void ShownTerminal::fit(int screenColumns, int screenRows) {
    const std::size_t count = static_cast<std::size_t>(screenColumns) * screenRows;
    if (screenColumns != columns) {
        cells.assign(count, kUnknownCell);
        columns = screenColumns;
    } else if (cells.size() < count) {
        // Fewer rows shrink nothing, so the vector may hold rows below the screen.
        cells.resize(count, kUnknownCell);
    }
}

void ShownTerminal::scrollUp(int lines, int visibleRows) {
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t kept = lines < visibleRows ? width * (visibleRows - lines) : 0;
    if (kept > 0) {
        // With 80 columns, 25 visible rows and 3 lines, cells 240 to 1999 move to 0 to 1759.
        std::copy(cells.begin() + static_cast<std::ptrdiff_t>(width * lines),
                  cells.begin() + static_cast<std::ptrdiff_t>(width * lines + kept), cells.begin());
    }
    std::fill(cells.begin() + static_cast<std::ptrdiff_t>(kept), cells.end(), kUnknownCell);
}

}  // namespace platform::terminal
