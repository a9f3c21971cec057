#include "screen_copy.h"

#include <algorithm>

namespace platform::terminal {

void ScreenCopy::reserveFor(const ScreenBuffer& buffer) {
    const std::size_t count = static_cast<std::size_t>(buffer.columns()) * buffer.rows();
    cells.reserve(count);
    written.reserve(count);
}

void ScreenCopy::take(const ScreenBuffer& buffer, bool concurrent) {
    // The totals first: a scroll that lands while the cells are copied is then counted again by
    // the next copy, never missed.
    screenScrollLines = buffer.screenScrollLines();
    otherRowMoves = buffer.otherRowMoves();
    columns = buffer.columns();
    rows = buffer.rows();
    cells.resize(cellCount());
    written.resize(cellCount());
    buffer.copyCells(cells.data(), concurrent);
    buffer.copyMarks(written.data(), concurrent);
    cursorRow = buffer.cursorRow();
    cursorColumn = buffer.cursorColumn();
    cursorShape = buffer.cursorShape();
    scrolledUp = 0;
}

void ScreenCopy::scrolledSince(const ScreenCopy& previous) {
    const bool onlyScrolls = otherRowMoves == previous.otherRowMoves &&
                             columns == previous.columns && rows == previous.rows;
    const uint64_t lines = screenScrollLines - previous.screenScrollLines;
    // More lines than the screen has scrolled it all away: as far as the terminal goes, a scroll
    // of the whole screen, which takes what it showed up into its history.
    scrolledUp = onlyScrolls ? static_cast<int>(std::min<uint64_t>(lines, rows)) : 0;
}

}  // namespace platform::terminal
