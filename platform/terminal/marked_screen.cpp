/*
 * Keeps the written-cell marks in step with the memory screen's contents. An overridden write goes
 * to the memory screen first, and only when that returns SERVICE_OK are the cells it covered
 * marked, so a refused call leaves the marks as they were. Marks are indexed by row times current
 * width plus column, the same layout as the cells. Except for a mode switch, the change notice
 * follows the marking. The reading side takes a single mark or a copy of the whole screen.
 */
#include "marked_screen.h"

#include <algorithm>

namespace platform::terminal {

// The marks are sized once for the largest screen, so a mode switch never moves them and the
// address handed to the memory screen stays good.
MarkedScreen::MarkedScreen(int columns, int rows)
    : MemoryScreen(columns, rows), marks_(static_cast<std::size_t>(kMaxSize) * kMaxSize) {
    // The memory screen's one-cell write and cursor move mark the cells themselves.
    watchWrites(marks_.data(), unread_);
}

// Both paths must change together: longer writes and scrolls go through notice_, one-cell writes
// and cursor moves through the memory screen's own reference. Only the address is kept, so the
// notice must outlive its use here.
void MarkedScreen::noticeChangesIn(ChangeNotice& notice) {
    notice_ = &notice;
    watchWrites(marks_.data(), notice);
}

bool MarkedScreen::written(int row, int col) const {
    if (row < 0 || row >= rows() || col < 0 || col >= columns()) return false;
    const std::size_t cell = static_cast<std::size_t>(row) * columns() + col;
    // atomic_ref needs a non-const object, hence the cast; the mark is only loaded.
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(marks_[cell]))
               .load(std::memory_order_relaxed) != 0;
}

// Cells are copied one at a time, so a concurrent write may appear in part. The size must hold
// still meanwhile, which is why a mode switch has to be ordered against this call.
void MarkedScreen::copyInto(ScreenCopy& copy) const {
    copy.columns = columns();
    copy.rows = rows();
    const std::size_t cells = copy.cellCount();
    copy.cells.resize(cells);
    copy.written.resize(cells);
    for (std::size_t cell = 0; cell < cells; ++cell) {
        copy.cells[cell] = cellAt(cell);
        copy.written[cell] = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(marks_[cell]))
                                 .load(std::memory_order_relaxed);
    }
    copy.cursorRow = cursorRow();
    copy.cursorColumn = cursorColumn();
    copy.cursorShape = cursorShape();
    // The copy is the screen as it stands, with no scroll for its user to replay.
    copy.scrolledUp = 0;
}

void MarkedScreen::markRun(uint16_t row, uint16_t col, uint16_t count) {
    // Called after a write the memory screen accepted, so row and col are on the screen.
    const std::size_t start = static_cast<std::size_t>(row) * columns() + col;
    // One glyph, one cell: the painter's case, a single store.
    if (count == 1) [[likely]] {
        mark(start);
        return;
    }
    // A longer run stops at the last cell, as the write did.
    const std::size_t end = std::min(start + count, static_cast<std::size_t>(columns()) * rows());
    // The run goes on into the next row: at 80x25, five cells from row 24, column 78 start at 1998
    // and would end at 2003, but stop at 2000, marking two.
    for (std::size_t cell = start; cell < end; ++cell) mark(cell);
}

void MarkedScreen::markRunAndNote(uint16_t row, uint16_t col, uint16_t count) {
    markRun(row, col, count);
    noteChange();
}

void MarkedScreen::markRectangle(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right) {
    // Edges past the screen are clamped: with 80 columns, left 10 and right 65535 give column 79
    // and runs of 70 cells.
    const int lastRow = std::min<int>(bottom, rows() - 1);
    const int lastCol = std::min<int>(right, columns() - 1);
    for (int r = top; r <= lastRow; ++r) {
        markRun(static_cast<uint16_t>(r), left, static_cast<uint16_t>(lastCol - left + 1));
    }
}

uint16_t MarkedScreen::setMode(const VIOMODEINFO* mode, uint16_t handle) {
    // The size is asked for after this call, so the loop covers the new screen.
    const uint16_t rc = MemoryScreen::setMode(mode, handle);
    if (rc == SERVICE_OK) {
        // Every cell of the new screen is written; marks past it are never read in its layout.
        const std::size_t cells = static_cast<std::size_t>(columns()) * rows();
        for (std::size_t cell = 0; cell < cells; ++cell) mark(cell);
    }
    return rc;
}

uint16_t MarkedScreen::writeCharStrAttr(const char* chars, uint16_t count, uint16_t row,
                                        uint16_t col, const uint8_t* attr, uint16_t handle) {
    // One glyph, one cell: the memory screen's inline write, which marks it.
    if (count == 1 && chars != nullptr && attr != nullptr) [[likely]] {
        return writeCharAttr(chars[0], row, col, *attr, handle);
    }
    // Longer runs, and null pointers of any count, are left to the memory screen to accept or
    // refuse.
    const uint16_t rc = MemoryScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    if (rc == SERVICE_OK) [[likely]]
        markRunAndNote(row, col, count);
    return rc;
}

uint16_t MarkedScreen::writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                                  uint16_t handle) {
    const uint16_t rc = MemoryScreen::writeNCell(cell, count, row, col, handle);
    if (rc == SERVICE_OK) [[likely]]
        markRunAndNote(row, col, count);
    return rc;
}

uint16_t MarkedScreen::scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                uint16_t lines, const uint8_t* cell, uint16_t handle) {
    const uint16_t rc = MemoryScreen::scrollUp(top, left, bottom, right, lines, cell, handle);
    // Marks do not travel with the cells: the whole rectangle counts as written afterwards, even
    // where an unwritten cell was moved. One notice then covers all its rows.
    if (rc == SERVICE_OK) markRectangle(top, left, bottom, right);
    if (rc == SERVICE_OK) noteChange();
    return rc;
}

uint16_t MarkedScreen::scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                  uint16_t lines, const uint8_t* cell, uint16_t handle) {
    const uint16_t rc = MemoryScreen::scrollDown(top, left, bottom, right, lines, cell, handle);
    if (rc == SERVICE_OK) markRectangle(top, left, bottom, right);
    if (rc == SERVICE_OK) noteChange();
    return rc;
}

}  // namespace platform::terminal
