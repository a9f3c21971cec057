// The logical screen: cells of character and attribute, the cursor's position and shape, the
// current mode, and (for a device that shows the screen elsewhere) which cells were written.
//
// It is the reference for what the video services do, and it is safe against any argument: a
// row or column outside the screen is refused with an error code and changes nothing, a write
// or fill stops at the last cell, a scroll rectangle is clipped to the screen, a non-zero handle
// is refused. The cell buffer is allocated once, for the largest screen, so no call allocates.
//
// A final class: every device that has a screen has one of these, and the services may call its
// inline cursor calls and one-cell write directly, knowing that nothing overrides them.
//
// One thread writes (the program's); another may read the cells, the cursor's position and its
// shape at any time (the terminal device's frame thread): each cell, mark, the position and the
// shape are relaxed atomics, plain moves on x86. A mode change resizes the screen and must be
// ordered against such a reader by the caller.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/change_notice.h"
#include "platform/code_pages.h"
#include "platform/services.h"
#include "platform/zeroed_allocator.h"

namespace platform {

// Answers a mode query with `source`: fills as much of `mode` after its length word as that
// word asks for, and never more than the record.
uint16_t copyModeRecord(const VIOMODEINFO& source, VIOMODEINFO* mode);

class ScreenBuffer final {
  public:
    static constexpr int kMaxSize = 255;  // columns and rows are 1..255
    static constexpr uint8_t kBlank = ' ';
    static constexpr uint8_t kBlankAttr = 7;     // light grey on black
    static constexpr uint16_t kCellHeight = 16;  // scan lines per row
    static constexpr uint16_t kCellWidth = 8;    // pixels per column

    // A colour text mode of `columns` × `rows` (each clamped to 1..255), blank, cursor at 0, 0.
    explicit ScreenBuffer(int columns = 80, int rows = 25);

    // The video services' effects.
    uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) const;
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle);
    // The services' calls are the writing thread's: its own reads of what only it writes need no
    // atomic load, so two reads with no write between them are one.
    [[gnu::always_inline]] uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) const {
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (row == nullptr || col == nullptr) return SERVICE_BAD_ARGUMENT;
        const uint32_t position = cursorPosition_;
        *row = static_cast<uint16_t>(position >> 16);
        *col = static_cast<uint16_t>(position & 0xFFFF);
        return SERVICE_OK;
    }
    [[gnu::always_inline]] uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) {
        if (uint16_t rc = checkPosition(row, col, handle)) return rc;
        setCursorPosition(row, col);
        // The library's calls end with the cursor's move: the screen is then a state to show.
        if (notice_ != nullptr) notice_->noteChange(true);
        return SERVICE_OK;
    }
    uint16_t readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                         uint16_t handle) const;
    // Hands out the cells themselves: what the program stores there is the screen.
    uint16_t getBuf(void** buffer, uint16_t* length, uint16_t handle);
    uint16_t setCurType(const VIOCURSORINFO* cursor, uint16_t handle);
    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle);
    uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                        uint16_t handle);
    uint16_t scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                      const uint8_t* cell, uint16_t handle);
    uint16_t scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                        uint16_t lines, const uint8_t* cell, uint16_t handle);

    // One character written as writeCharStrAttr writes a run of one. Inline, so that where the
    // services call the buffer directly, the glyph's write is a check and a store (and the mark
    // and the change notice of a watched buffer).
    [[gnu::always_inline]] uint16_t writeCharAttr(char character, uint16_t row, uint16_t col,
                                                  uint8_t attr, uint16_t handle) {
        if (uint16_t rc = checkPosition(row, col, handle)) return rc;
        const std::size_t cell = cellNumber(row, col);
        storeCell(cell, cellValue(static_cast<uint8_t>(character), attr));
        if (notice_ != nullptr) {
            storeRelaxed(marks_[cell], uint8_t{1});
            notice_->noteChange();
        }
        return SERVICE_OK;
    }

    // For a device that shows the screen elsewhere: from now on every write marks the cells it
    // changes, and every change (cursor moves and shapes too) is told to `notice`.
    void watchWrites(ChangeNotice& notice);
    bool watched() const { return notice_ != nullptr; }

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    std::size_t cellCount() const { return static_cast<std::size_t>(columns_) * rows_; }
    uint8_t charAt(int row, int col) const { return cellAt(cellNumber(row, col)) & 0xFF; }
    uint8_t attrAt(int row, int col) const { return cellAt(cellNumber(row, col)) >> 8; }
    // Cell `index` (row * columns() + column) as character | attribute << 8, read atomically, so
    // another thread may read it while the program writes.
    uint16_t cellAt(std::size_t index) const { return loadRelaxed(cells_[index]); }
    // The cells, row by row, two bytes each (character, attribute): columns() × rows() of them.
    // For the writing thread and single-threaded readers.
    const uint8_t* cells() const { return reinterpret_cast<const uint8_t*>(cells_.data()); }
    // Puts a cell directly (for setting up a test); positions outside the screen are ignored.
    void putCell(int row, int col, uint8_t character, uint8_t attr);
    // The characters of one row as they stand, one byte per cell.
    std::string rowText(int row) const;

    uint16_t cursorRow() const { return static_cast<uint16_t>(loadRelaxed(cursorPosition_) >> 16); }
    uint16_t cursorColumn() const {
        return static_cast<uint16_t>(loadRelaxed(cursorPosition_) & 0xFFFF);
    }
    VIOCURSORINFO cursorShape() const {
        return std::bit_cast<VIOCURSORINFO>(loadRelaxed(cursorShape_));
    }
    const VIOMODEINFO& mode() const { return mode_; }

    // The page the cells' codes are read in (437 until set): VioGetCp and VioSetCp. Another
    // thread may read it while the program sets it.
    uint16_t getCodePage(uint16_t* codePage, uint16_t handle) const;
    uint16_t setCodePage(uint16_t codePage, uint16_t handle);
    const CodePage& codePage() const { return *loadRelaxed(codePage_); }

    // Of a watched buffer: whether the program has written the cell by a service.
    bool written(int row, int col) const;
    // Copies the cells in use (cellCount() of them), and of a watched buffer the marks (1 where
    // written), into `cells` and `marks`. `concurrent`: the caller is another thread than the
    // writer's, so every load is atomic.
    void copyCells(uint16_t* cells, bool concurrent) const;
    void copyMarks(uint8_t* marks, bool concurrent) const;
    // Whether VioGetBuf has handed the cells out: stores there change the screen unannounced.
    bool bufferHandedOut() const { return loadRelaxed(bufferHandedOut_); }

    // How rows have moved, as totals since the start: lines that the whole screen scrolled up,
    // and every other scroll. Whoever shows the screen compares the totals of two copies: where
    // only whole-screen scroll-ups happened between them, the terminal may scroll too.
    // Acquires what the scrolls it counts stored, the lines they took off the top included.
    uint64_t screenScrollLines() const {
        return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(screenScrollLines_))
            .load(std::memory_order_acquire);
    }
    uint64_t otherRowMoves() const { return loadRelaxed(otherRowMoves_); }

    // Of a watched buffer: the lines that left the top row in whole-screen scrolls, as they were
    // when they left (cells and marks), so that whoever shows the screen can hand them to the
    // terminal's scrollback. Line n is the n-th such line since the start (screenScrollLines()
    // counts them); only the most recent kScrolledOffKept are held, about what a terminal keeps
    // in its own scrollback by default (xterm 1024 lines), at 80 columns about 0.3 MiB.
    // The record is made at the first such scroll, so a program that never scrolls pays
    // nothing; a mode change drops the lines of the old width.
    static constexpr int kScrolledOffKept = 1000;
    // The oldest line held: lines from it up to screenScrollLines() can be copied (none when it
    // is not below that).
    uint64_t firstScrolledOffKept() const;
    // Copies line `line` of those held: columns() cells and as many marks (1 where written).
    // `concurrent` as for copyCells; a line the writer replaces meanwhile comes out torn, as
    // the cells would.
    void copyScrolledOff(uint64_t line, uint16_t* cells, uint8_t* marks, bool concurrent) const;

  private:
    static_assert(std::endian::native == std::endian::little,
                  "a cell's bytes are its character, then its attribute");
    static_assert(sizeof(VIOCURSORINFO) == sizeof(uint64_t));

    std::size_t cellNumber(int row, int col) const {
        return static_cast<std::size_t>(row) * columns_ + col;
    }
    static uint16_t cellValue(uint8_t character, uint8_t attr) {
        return static_cast<uint16_t>(character | attr << 8);
    }
    template <typename T>
    static T loadRelaxed(const T& value) {
        return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
    }
    template <typename T>
    static void storeRelaxed(T& place, T value) {
        std::atomic_ref<T>(place).store(value, std::memory_order_relaxed);
    }
    void storeCell(std::size_t index, uint16_t value) { storeRelaxed(cells_[index], value); }
    void setCursorPosition(uint16_t row, uint16_t col) {
        storeRelaxed(cursorPosition_, static_cast<uint32_t>(row) << 16 | col);
    }
    void setCursorShape(const VIOCURSORINFO& shape) {
        storeRelaxed(cursorShape_, std::bit_cast<uint64_t>(shape));
    }
    uint16_t checkPosition(uint16_t row, uint16_t col, uint16_t handle) const {
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (row >= rows_) return SERVICE_BAD_ROW;
        if (col >= columns_) return SERVICE_BAD_COLUMN;
        return SERVICE_OK;
    }
    uint16_t scroll(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                    const uint8_t* cell, uint16_t handle, bool up);
    void resize(int columns, int rows);
    // Moves `count` cells from `from` to `to` (overlapping as a scroll's rows do), eight bytes at
    // a time where both are so aligned.
    void moveCells(std::size_t to, std::size_t from, std::size_t count);
    void fillCells(std::size_t start, std::size_t count, uint16_t value);
    void markRun(std::size_t start, std::size_t count);
    void markRows(int top, int bottom, int left, int width);
    // A whole-screen scroll up by `shift` rows: the marks go up with their rows, so a cell the
    // program never wrote stays unwritten (the terminal scrolls what it shows there), and the
    // rows left at the bottom are marked.
    void moveMarksUp(int shift);
    void noteChange() {
        if (notice_ != nullptr) notice_->noteChange();
    }
    // Before a whole-screen scroll up by `shift`: its first rows go into the scrolled-off record.
    void keepScrolledOff(int shift);

    int columns_ = 0;
    int rows_ = 0;
    // For the largest screen, zero; only the cells in use are touched (ZeroedAllocator).
    std::vector<uint16_t, ZeroedAllocator<uint16_t>>
        cells_;  // character | attribute << 8: the bytes in display order
    VIOMODEINFO mode_{};
    // Read and written through std::atomic_ref, so the buffer stays copyable.
    alignas(8) uint64_t cursorShape_ = 0;  // a VIOCURSORINFO
    uint32_t cursorPosition_ = 0;          // row << 16 | column
    bool bufferHandedOut_ = false;
    const CodePage* codePage_ = &kCodePage437;
    uint64_t screenScrollLines_ = 0;
    uint64_t otherRowMoves_ = 0;

    // Of a watched buffer: one byte per cell in the screen's layout, and one per row that is
    // marked in full, so a scroll marks a row once, not at every line it moves.
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> marks_;
    std::vector<uint8_t> rowMarked_;
    ChangeNotice* notice_ = nullptr;

    // The scrolled-off lines in a ring of columns_-wide slots: line n in slot n %
    // kScrolledOffSlots. A scroll stores its lines before its total says they are there, so the
    // ring has room for a scroll's worth (the most rows) beyond the lines a reader is told of: a
    // reader that finds the writer inside a scroll, the change not yet counted, copies lines the
    // scroll does not touch. Empty until the first whole-screen scroll of a watched buffer;
    // mapped for the widest screen, touched only as far as the width in use.
    static constexpr int kScrolledOffSlots = kScrolledOffKept + kMaxSize;
    std::vector<uint16_t, ZeroedAllocator<uint16_t>> scrolledOffCells_;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> scrolledOffMarks_;
    // The first line the record holds in the current width; none before the record is made.
    uint64_t scrolledOffFrom_ = UINT64_MAX;
};

}  // namespace platform
