/*
 * Keeps a text screen as 16-bit cells, character in the low byte and attribute in the high one,
 * and carries out the mode, write, scroll and copy services on them. Writers run on one side; the
 * copy methods can run beside them when told so, which is why shared values go through relaxed
 * atomics. A write stores its cells, then marks them as written if the screen is watched, then
 * calls noteChange. Lines pushed off the top of a watched screen go to a ring, numbered by the
 * running total screenScrollLines_.
 */
#include "platform/screen_buffer.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr uint8_t kColorBits = 4;
constexpr std::size_t kCellsPerWord = sizeof(uint64_t) / sizeof(uint16_t);

int clampSize(int n) { return std::clamp(n, 1, ScreenBuffer::kMaxSize); }

// The word-sized atomics below need eight-byte alignment, so each caller tests for it or starts
// from storage known to have it.
bool wordAligned(const uint16_t* cell) {
    return reinterpret_cast<std::uintptr_t>(cell) % sizeof(uint64_t) == 0;
}

// Relaxed order keeps four cells whole as one value but says nothing about when other cells become
// visible. The const_cast is there because atomic_ref is given a non-const type; the cell is just
// read.
uint64_t loadWord(const uint16_t* cell) {
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(const_cast<uint16_t*>(cell)))
        .load(std::memory_order_relaxed);
}

void storeWord(uint16_t* cell, uint64_t value) {
    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(cell))
        .store(value, std::memory_order_relaxed);
}

uint16_t loadCell(const uint16_t* cell) {
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(*cell)).load(std::memory_order_relaxed);
}

void storeCellAt(uint16_t* cell, uint16_t value) {
    std::atomic_ref<uint16_t>(*cell).store(value, std::memory_order_relaxed);
}

// Copies `count` cells to `target` from `source`, front first (the target below the source, or
// apart from it), eight bytes at a time where both are so aligned.
void copyForward(uint16_t* target, const uint16_t* source, std::size_t count) {
    // At most three cells go singly until the target is on a word. The source is then aligned too
    // only if the distance is a multiple of four cells: one row of 80 columns is, one of 81 is
    // not, and then the rest goes cell by cell.
    std::size_t i = 0;
    for (; i < count && !wordAligned(target + i); ++i)
        storeCellAt(target + i, loadCell(source + i));
    if (wordAligned(source + i)) {
        for (; i + kCellsPerWord <= count; i += kCellsPerWord) {
            storeWord(target + i, loadWord(source + i));
        }
    }
    for (; i < count; ++i) storeCellAt(target + i, loadCell(source + i));
}

}  // namespace

uint16_t copyModeRecord(const VIOMODEINFO& source, VIOMODEINFO* mode) {
    if (mode == nullptr) return SERVICE_BAD_ARGUMENT;
    // The length word says how much of the record the caller has room for.
    const std::size_t wanted = std::min<std::size_t>(mode->length, sizeof(VIOMODEINFO));
    // The length word itself must fit. It is left as the caller set it, and the copy starts after
    // it: a length of 8 brings bytes 2 to 7, the type, colour bits, columns and rows.
    if (wanted < sizeof(mode->length)) return SERVICE_BAD_LENGTH;
    std::memcpy(reinterpret_cast<uint8_t*>(mode) + sizeof(mode->length),
                reinterpret_cast<const uint8_t*>(&source) + sizeof(source.length),
                wanted - sizeof(mode->length));
    return SERVICE_OK;
}

// The cells are allocated once for the largest screen, so a later mode set just lays them out anew
// and the address given by getBuf stays good. Sizes out of range are clamped here, where setMode
// refuses them.
ScreenBuffer::ScreenBuffer(int columns, int rows)
    : cells_(static_cast<std::size_t>(kMaxSize) * kMaxSize) {
    mode_.length = VIOMODEINFO_QUERY_LENGTH;
    mode_.fbType = MODE_TYPE_COLOR;
    mode_.colorBits = kColorBits;
    resize(clampSize(columns), clampSize(rows));
}

// The marks are allocated at the first call; a later call keeps them and changes the notice. The
// notice is held by address, so it must outlive its use here.
void ScreenBuffer::watchWrites(ChangeNotice& notice) {
    if (marks_.empty()) {
        marks_.resize(static_cast<std::size_t>(kMaxSize) * kMaxSize);
        rowMarked_.resize(kMaxSize);
    }
    notice_ = &notice;
}

// Expects sizes already in range. The new size is set before the fill, which covers the cells of
// the new layout. Marks and the change notice are left to setMode, since the constructor has no
// watcher yet.
void ScreenBuffer::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    mode_.col = static_cast<uint16_t>(columns);
    mode_.row = static_cast<uint16_t>(rows);
    mode_.hres = static_cast<uint16_t>(columns * kCellWidth);
    mode_.vres = static_cast<uint16_t>(rows * kCellHeight);
    fillCells(0, cellCount(), cellValue(kBlank, kBlankAttr));
    setCursorPosition(0, 0);
    const VIOCURSORINFO normal{kCellHeight - 2, kCellHeight - 1, 0, CURSOR_ATTR_VISIBLE};
    // UINT64_MAX means that no line has been kept yet. Otherwise the record now starts at the
    // current total, which puts the older lines out of reach.
    setCursorShape(normal);
    // Lines of another width no longer fit the record's slots.
    if (scrolledOffFrom_ != UINT64_MAX) storeRelaxed(scrolledOffFrom_, screenScrollLines_);
}

uint16_t ScreenBuffer::getMode(VIOMODEINFO* mode, uint16_t handle) const {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    return copyModeRecord(mode_, mode);
}

uint16_t ScreenBuffer::setMode(const VIOMODEINFO* mode, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (mode == nullptr) return SERVICE_BAD_ARGUMENT;
    if (mode->length < VIOMODEINFO_SET_LENGTH) return SERVICE_BAD_LENGTH;
    if ((mode->fbType & MODE_TYPE_GRAPHICS) != 0) return SERVICE_BAD_MODE;
    // All checks come before the first change, so a refused mode leaves the screen as it was.
    if (mode->col < 1 || mode->col > kMaxSize || mode->row < 1 || mode->row > kMaxSize) {
        return SERVICE_BAD_MODE;
    }
    mode_.fbType = mode->fbType;
    mode_.colorBits = mode->colorBits;
    // Setting a mode blanks the screen and homes the cursor, as on a display.
    resize(mode->col, mode->row);
    // This count tells a reader that rows changed place in a way the scroll total does not show.
    storeRelaxed(otherRowMoves_, otherRowMoves_ + 1);
    // Every cell of the new screen is written; marks past it are never read in its layout.
    if (watched()) markRows(0, rows_ - 1, 0, columns_);
    noteChange();
    return SERVICE_OK;
}

uint16_t ScreenBuffer::readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                                   uint16_t handle) const {
    if (uint16_t rc = checkPosition(row, col, handle)) return rc;
    if (cells == nullptr || length == nullptr) return SERVICE_BAD_ARGUMENT;
    // Offsets here are in bytes, two per cell. On an 80 by 25 screen, row 24 and column 79 start
    // at byte 3998 of 4000, so at most 2 bytes are copied and the length is set to 2. An odd
    // length ends with a character without its attribute.
    const std::size_t start = cellNumber(row, col) * 2;
    const std::size_t n = std::min<std::size_t>(*length, cellCount() * 2 - start);
    for (std::size_t byte = 0; byte < n; ++byte) {
        const uint16_t cell = cellAt((start + byte) / 2);
        cells[byte] = static_cast<uint8_t>(byte % 2 == 0 ? cell & 0xFF : cell >> 8);
    }
    *length = static_cast<uint16_t>(n);
    return SERVICE_OK;
}

uint16_t ScreenBuffer::getBuf(void** buffer, uint16_t* length, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (buffer == nullptr || length == nullptr) return SERVICE_BAD_ARGUMENT;
    *buffer = cells_.data();
    // The length word is 16 bits; a screen of more than 32767 cells reports the first 65535 bytes.
    *length = static_cast<uint16_t>(std::min<std::size_t>(cellCount() * 2, 0xFFFF));
    // The caller can now write cells through the pointer, with neither marks nor a notice, and the
    // flag records that.
    storeRelaxed(bufferHandedOut_, true);
    return SERVICE_OK;
}

uint16_t ScreenBuffer::setCurType(const VIOCURSORINFO* cursor, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (cursor == nullptr) return SERVICE_BAD_ARGUMENT;
    setCursorShape(*cursor);
    noteChange();
    return SERVICE_OK;
}

uint16_t ScreenBuffer::writeCharStrAttr(const char* chars, uint16_t count, uint16_t row,
                                        uint16_t col, const uint8_t* attr, uint16_t handle) {
    // The single character has a short path, and its position and handle go on unchecked to
    // writeCharAttr.
    if (count == 1 && chars != nullptr && attr != nullptr) [[likely]] {
        return writeCharAttr(chars[0], row, col, *attr, handle);
    }
    if (uint16_t rc = checkPosition(row, col, handle)) return rc;
    if (count == 0) return SERVICE_OK;
    if (chars == nullptr || attr == nullptr) return SERVICE_BAD_ARGUMENT;
    const std::size_t start = cellNumber(row, col);
    // A run goes on into the next row and is cut at the last cell: ten characters from row 24,
    // column 75 of an 80 by 25 screen start at cell 1995, and five are written.
    const std::size_t n = std::min<std::size_t>(count, cellCount() - start);
    const uint8_t a = *attr;
    for (std::size_t i = 0; i < n; ++i) {
        storeCell(start + i, cellValue(static_cast<uint8_t>(chars[i]), a));
    }
    markRun(start, n);
    noteChange();
    return SERVICE_OK;
}

uint16_t ScreenBuffer::writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                                  uint16_t handle) {
    if (uint16_t rc = checkPosition(row, col, handle)) return rc;
    // A count of 0 succeeds even with a null cell, but the position must still be on the screen.
    if (count == 0) return SERVICE_OK;
    if (cell == nullptr) return SERVICE_BAD_ARGUMENT;
    const std::size_t start = cellNumber(row, col);
    const std::size_t n = std::min<std::size_t>(count, cellCount() - start);
    fillCells(start, n, cellValue(cell[0], cell[1]));
    markRun(start, n);
    noteChange();
    return SERVICE_OK;
}

// Positions and count are in cells, and the two ranges may overlap.
void ScreenBuffer::moveCells(std::size_t to, std::size_t from, std::size_t count) {
    uint16_t* target = cells_.data() + to;
    const uint16_t* source = cells_.data() + from;
    // Moving towards the start copies from the front, towards the end from the back, so no cell
    // is read after it is overwritten.
    if (to < from) {
        copyForward(target, source, count);
    } else {
        // Here i is the number of cells still to move. Single cells go first until the end of the
        // target is on a word, then whole words downwards, then what is left at the front.
        std::size_t i = count;
        for (; i > 0 && !wordAligned(target + i); --i) {
            storeCellAt(target + i - 1, loadCell(source + i - 1));
        }
        if (wordAligned(source + i)) {
            for (; i >= kCellsPerWord; i -= kCellsPerWord) {
                storeWord(target + i - kCellsPerWord, loadWord(source + i - kCellsPerWord));
            }
        }
        for (; i > 0; --i) storeCellAt(target + i - 1, loadCell(source + i - 1));
    }
}

void ScreenBuffer::fillCells(std::size_t start, std::size_t count, uint16_t value) {
    uint16_t* cell = cells_.data() + start;
    // The product repeats the cell in all four places of the word: 0x0720 becomes
    // 0x0720072007200720.
    const uint64_t word = value * 0x0001000100010001ULL;
    std::size_t i = 0;
    for (; i < count && !wordAligned(cell + i); ++i) storeCellAt(cell + i, value);
    for (; i + kCellsPerWord <= count; i += kCellsPerWord) storeWord(cell + i, word);
    for (; i < count; ++i) storeCellAt(cell + i, value);
}

void ScreenBuffer::markRun(std::size_t start, std::size_t count) {
    if (!watched()) return;
    for (std::size_t cell = start; cell < start + count; ++cell) {
        storeRelaxed(marks_[cell], uint8_t{1});
    }
}

// Marks a rectangle. A set rowMarked_ entry stands for the whole row, so such a row is skipped and
// its single marks may be out of date; readers must look at the row's entry first.
void ScreenBuffer::markRows(int top, int bottom, int left, int width) {
    for (int row = top; row <= bottom; ++row) {
        if (loadRelaxed(rowMarked_[row])) continue;
        markRun(cellNumber(row, left), static_cast<std::size_t>(width));
        // A row marked from end to end stays so, whatever moves into it.
        if (width == columns_) storeRelaxed(rowMarked_[row], uint8_t{1});
    }
}

// Moves the marks along with a scroll of the whole screen, so cells nobody wrote stay unmarked in
// their new row. Going from the top down reads each source row before it is overwritten. The rows
// filled at the bottom count as written.
void ScreenBuffer::moveMarksUp(int shift) {
    const std::size_t width = static_cast<std::size_t>(columns_);
    for (int row = 0; row + shift < rows_; ++row) {
        const int from = row + shift;
        if (loadRelaxed(rowMarked_[from])) {
            storeRelaxed(rowMarked_[row], uint8_t{1});
            continue;
        }
        // Only rows that hold cells never written come here: the shell's lines, a few at most.
        for (std::size_t c = 0; c < width; ++c) {
            storeRelaxed(marks_[cellNumber(row, 0) + c],
                         loadRelaxed(marks_[cellNumber(from, 0) + c]));
        }
        // The row may have been fully marked before the move. Left set, the entry would make the
        // unwritten cells that moved in look written.
        storeRelaxed(rowMarked_[row], uint8_t{0});
    }
    markRows(std::max(rows_ - shift, 0), rows_ - 1, 0, columns_);
}

void ScreenBuffer::keepScrolledOff(int shift) {
    const std::size_t width = static_cast<std::size_t>(columns_);
    if (scrolledOffCells_.empty()) {
        // Room is made for the widest screen, so another width needs no new allocation, although
        // each line takes up just columns_ entries.
        constexpr std::size_t kSlots = static_cast<std::size_t>(kScrolledOffSlots) * kMaxSize;
        scrolledOffCells_.resize(kSlots);
        scrolledOffMarks_.resize(kSlots);
        // Published with the scroll total that follows: a reader sees the record only once
        // that total tells it there are lines in it.
        storeRelaxed(scrolledOffFrom_, screenScrollLines_);
    }
    for (int row = 0; row < shift; ++row) {
        const uint64_t line = screenScrollLines_ + row;
        const std::size_t slot = static_cast<std::size_t>(line % kScrolledOffSlots) * width;
        copyForward(scrolledOffCells_.data() + slot, cells_.data() + cellNumber(row, 0), width);
        // The single marks of a fully marked row may be stale, so the row's entry decides.
        const bool whole = rowMarked_[row] != 0;
        for (std::size_t c = 0; c < width; ++c) {
            const uint8_t mark = whole ? 1 : marks_[cellNumber(row, 0) + c];
            storeRelaxed(scrolledOffMarks_[slot + c], mark);
        }
    }
}

// The kept lines run from the result up to, but not including, the total; a result equal to the
// total means there are none. The total is read before the record's start, the reverse of the
// order in which they are first stored.
uint64_t ScreenBuffer::firstScrolledOffKept() const {
    const uint64_t total = screenScrollLines();
    const uint64_t from = loadRelaxed(scrolledOffFrom_);
    if (from == UINT64_MAX) return total;
    // The test keeps the unsigned subtraction from wrapping while fewer lines have scrolled than
    // are kept.
    const uint64_t oldest = total > kScrolledOffKept ? total - kScrolledOffKept : 0;
    return std::max(from, oldest);
}

// The line must be one that firstScrolledOffKept allows, as no check is made here, and both
// targets need room for columns_ entries. With concurrent set each entry is read whole, but the
// line is not read as one unit.
void ScreenBuffer::copyScrolledOff(uint64_t line, uint16_t* cells, uint8_t* marks,
                                   bool concurrent) const {
    const std::size_t width = static_cast<std::size_t>(columns_);
    const std::size_t slot = static_cast<std::size_t>(line % kScrolledOffSlots) * width;
    if (!concurrent) {
        std::memcpy(cells, scrolledOffCells_.data() + slot, width * sizeof(uint16_t));
        std::memcpy(marks, scrolledOffMarks_.data() + slot, width);
        return;
    }
    for (std::size_t c = 0; c < width; ++c) {
        cells[c] = loadCell(scrolledOffCells_.data() + slot + c);
        marks[c] = loadRelaxed(scrolledOffMarks_[slot + c]);
    }
}

// Does the work of scrollUp and scrollDown. The top left corner must be on the screen, while the
// bottom and right edges are cut to it. On an 80 by 25 screen, top 5, bottom 65535 and 3 lines
// give last row 24, height 20 and 17 rows moved: upwards, rows 8 to 24 go to 5 to 21, and rows 22
// to 24 are filled.
uint16_t ScreenBuffer::scroll(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                              uint16_t lines, const uint8_t* cell, uint16_t handle, bool up) {
    if (uint16_t rc = checkPosition(top, left, handle)) return rc;
    if (cell == nullptr) return SERVICE_BAD_ARGUMENT;
    const int lastRow = std::min<int>(bottom, rows_ - 1);
    const int lastCol = std::min<int>(right, columns_ - 1);
    if (lastRow < top || lastCol < left) return SERVICE_BAD_ARGUMENT;
    const int height = lastRow - top + 1;
    // Asking for as many lines as the rectangle has, or more, moves nothing and fills all of it.
    const int shift = std::min<int>(lines, height);
    const std::size_t width = static_cast<std::size_t>(lastCol - left + 1);
    const int moved = height - shift;
    const bool wholeScreen = up && top == 0 && left == 0 && lastRow == rows_ - 1 &&
                             width == static_cast<std::size_t>(columns_);
    // The top rows have to be saved before the move below overwrites them.
    if (wholeScreen && shift > 0 && watched()) keepScrolledOff(shift);
    if (width == static_cast<std::size_t>(columns_)) {
        // Full rows lie end to end: one move for all of them.
        const std::size_t kept = static_cast<std::size_t>(moved) * width;
        if (up) {
            moveCells(cellNumber(top, 0), cellNumber(top + shift, 0), kept);
        } else {
            moveCells(cellNumber(top + shift, 0), cellNumber(top, 0), kept);
        }
    } else {
        // Rows are taken from the side they move towards, so each one is read before another lands
        // on it.
        for (int i = 0; i < moved; ++i) {
            const int to = up ? top + i : lastRow - i;
            const int from = up ? to + shift : to - shift;
            moveCells(cellNumber(to, left), cellNumber(from, left), width);
        }
    }
    const uint16_t fill = cellValue(cell[0], cell[1]);
    const int firstVacated = up ? lastRow - shift + 1 : top;
    for (int r = firstVacated; r < firstVacated + shift; ++r)
        fillCells(cellNumber(r, left), width, fill);

    if (wholeScreen) {
        // Released: a reader that sees the total sees the lines the scroll kept.
        std::atomic_ref<uint64_t>(screenScrollLines_)
            .store(screenScrollLines_ + shift, std::memory_order_release);
    } else if (shift > 0) {
        // A scroll down or of a part of the screen cannot be followed through the scroll total, so
        // it is counted apart.
        storeRelaxed(otherRowMoves_, otherRowMoves_ + 1);
    }
    if (watched()) {
        // After a scroll of the whole screen the marks follow their cells; after any other, the
        // entire rectangle counts as written.
        if (wholeScreen) {
            moveMarksUp(shift);
        } else {
            markRows(top, lastRow, left, static_cast<int>(width));
        }
    }
    noteChange();
    return SERVICE_OK;
}

uint16_t ScreenBuffer::scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                uint16_t lines, const uint8_t* cell, uint16_t handle) {
    return scroll(top, left, bottom, right, lines, cell, handle, true);
}

uint16_t ScreenBuffer::scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                  uint16_t lines, const uint8_t* cell, uint16_t handle) {
    return scroll(top, left, bottom, right, lines, cell, handle, false);
}

// False outside the screen or without a watcher. The row's entry is asked first because a marked
// row's single marks may be stale.
bool ScreenBuffer::written(int row, int col) const {
    if (!watched() || row < 0 || row >= rows_ || col < 0 || col >= columns_) return false;
    return loadRelaxed(rowMarked_[row]) != 0 || loadRelaxed(marks_[cellNumber(row, col)]) != 0;
}

// The target needs room for cellCount() cells. A plain copy will do when no writer runs at the
// same time; otherwise each load is atomic, though the picture as a whole may mix older and newer
// cells.
void ScreenBuffer::copyCells(uint16_t* cells, bool concurrent) const {
    const std::size_t count = cellCount();
    if (!concurrent) {
        std::memcpy(cells, cells_.data(), count * sizeof(uint16_t));
        return;
    }
    // The cells' storage starts on a word: whole words, then the odd cells.
    const uint16_t* source = cells_.data();
    std::size_t i = 0;
    for (; i + kCellsPerWord <= count; i += kCellsPerWord) {
        const uint64_t word = loadWord(source + i);
        // memcpy is used because the caller's array need not be aligned to a word.
        std::memcpy(cells + i, &word, sizeof word);
    }
    for (; i < count; ++i) cells[i] = loadCell(source + i);
}

// Fills one byte per cell, 1 for written. Without a watcher all are 0, and a row marked as a whole
// is filled from its entry, not from its single marks.
void ScreenBuffer::copyMarks(uint8_t* marks, bool concurrent) const {
    if (!watched()) {
        std::memset(marks, 0, cellCount());
        return;
    }
    for (int row = 0; row < rows_; ++row) {
        uint8_t* out = marks + cellNumber(row, 0);
        const std::size_t width = static_cast<std::size_t>(columns_);
        if (loadRelaxed(rowMarked_[row])) {
            std::memset(out, 1, width);
        } else if (!concurrent) {
            std::memcpy(out, marks_.data() + cellNumber(row, 0), width);
        } else {
            for (std::size_t c = 0; c < width; ++c)
                out[c] = loadRelaxed(marks_[cellNumber(row, 0) + c]);
        }
    }
}

// A position outside the screen is ignored. Neither markRun nor noteChange is called here.
void ScreenBuffer::putCell(int row, int col, uint8_t character, uint8_t attr) {
    if (row < 0 || row >= rows_ || col < 0 || col >= columns_) return;
    storeCell(cellNumber(row, col), cellValue(character, attr));
}

// Gives one character per column as the raw code, not translated by the code page, so the text can
// hold zero bytes. A row outside the screen gives an empty string.
std::string ScreenBuffer::rowText(int row) const {
    std::string text;
    if (row < 0 || row >= rows_) return text;
    for (int c = 0; c < columns_; ++c) text.push_back(static_cast<char>(charAt(row, c)));
    return text;
}

uint16_t ScreenBuffer::getCodePage(uint16_t* codePage, uint16_t handle) const {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (codePage == nullptr) return SERVICE_BAD_ARGUMENT;
    *codePage = static_cast<uint16_t>(this->codePage().number());
    return SERVICE_OK;
}

uint16_t ScreenBuffer::setCodePage(uint16_t codePage, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    const CodePage* page = codePageNumbered(codePage);
    // An unknown number is refused before the store, so the current page stays in force.
    if (page == nullptr) return SERVICE_BAD_ARGUMENT;
    storeRelaxed(codePage_, page);
    return SERVICE_OK;
}

}  // namespace platform
