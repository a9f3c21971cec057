#include "screen_copy.h"

#include <algorithm>

namespace platform::terminal {

void ScreenCopy::reserveFor(const ScreenBuffer& buffer) {
    const std::size_t count = static_cast<std::size_t>(buffer.columns()) * buffer.rows();
    cells.reserve(count);
    written.reserve(count);
}

void ScreenCopy::take(const ScreenBuffer& buffer, bool concurrent, uint64_t scrolledOffFrom) {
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
    scrolledFrom = screenScrollLines;
    // A later total than the one read above only means fewer lines held: the older are dropped.
    const uint64_t first = std::max(scrolledOffFrom, buffer.firstScrolledOffKept());
    scrolledOffFirst = first;
    scrolledOffLines = first < screenScrollLines ? static_cast<int>(screenScrollLines - first) : 0;
    if (scrolledOffLines == 0) return;
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t room = static_cast<std::size_t>(ScreenBuffer::kScrolledOffKept) * width;
    // Made once, for as many lines as the buffer holds.
    if (scrolledOffCells.capacity() < room) {
        scrolledOffCells.reserve(room);
        scrolledOffMarks.reserve(room);
    }
    scrolledOffCells.resize(scrolledOffLines * width);
    scrolledOffMarks.resize(scrolledOffLines * width);
    for (int i = 0; i < scrolledOffLines; ++i) {
        buffer.copyScrolledOff(first + i, scrolledOffCells.data() + i * width,
                               scrolledOffMarks.data() + i * width, concurrent);
    }
}

int ScreenCopy::firstPushed() const {
    if (scrolledUp == 0 || screenScrollLines <= scrolledOffFirst) return scrolledOffLines;
    const uint64_t from = std::max(scrolledFrom, scrolledOffFirst);
    return static_cast<int>(std::min<uint64_t>(from - scrolledOffFirst, scrolledOffLines));
}

void ScreenCopy::scrolledSince(const ScreenCopy& previous) {
    const bool onlyScrolls = otherRowMoves == previous.otherRowMoves &&
                             columns == previous.columns && rows == previous.rows;
    const uint64_t lines = screenScrollLines - previous.screenScrollLines;
    // More lines than the screen has scrolled it all away: as far as the terminal goes, a scroll
    // of the whole screen, which takes what it showed up into its history.
    scrolledUp = onlyScrolls ? static_cast<int>(std::min<uint64_t>(lines, rows)) : 0;
    scrolledFrom = previous.screenScrollLines;
}

}  // namespace platform::terminal
