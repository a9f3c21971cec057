// A small logical screen for renderer tests that remembers which cells were written, as the
// terminal device does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_screen.h"
#include "terminal/screen_copy.h"

namespace test_support {

struct ScreenUnderTest {
    ScreenUnderTest(int columns, int rows)
        : screen(columns, rows), written(static_cast<std::size_t>(columns) * rows, 0) {}

    // Writes `text` (code page 437 codes) from row, col in `attr`.
    void write(int row, int col, const std::string& text, uint8_t attr) {
        screen.writeCharStrAttr(text.data(), static_cast<uint16_t>(text.size()),
                                static_cast<uint16_t>(row), static_cast<uint16_t>(col), &attr, 0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t cell = static_cast<std::size_t>(row) * screen.columns() + col + i;
            if (cell < written.size()) written[cell] = 1;
        }
    }

    // Fills the whole screen with `character` in `attr`, as a clear does.
    void fill(uint8_t character, uint8_t attr) {
        const uint8_t cell[2] = {character, attr};
        const auto count = static_cast<uint16_t>(screen.columns() * screen.rows());
        screen.writeNCell(cell, count, 0, 0, 0);
        std::fill(written.begin(), written.begin() + count, 1);
    }

    // Scrolls the whole screen up by `lines`, the marks with the cells; the rows that come in
    // are blanks in `attr`, written. The next copy says so.
    void scrollUp(int lines, uint8_t attr) {
        const uint8_t cell[2] = {' ', attr};
        const int columns = screen.columns(), rows = screen.rows();
        screen.scrollUp(0, 0, static_cast<uint16_t>(rows - 1), static_cast<uint16_t>(columns - 1),
                        static_cast<uint16_t>(lines), cell, 0);
        const std::size_t moved = static_cast<std::size_t>(lines) * columns;
        const std::size_t cells = static_cast<std::size_t>(columns) * rows;
        for (std::size_t i = 0; i < cells; ++i)
            written[i] = i + moved < cells ? written[i + moved] : 1;
        scrolledUp += lines;
    }

    void cursor(int row, int col, uint16_t yStart, uint16_t attr = CURSOR_ATTR_VISIBLE) {
        screen.setCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
        const VIOCURSORINFO shape{yStart, platform::MemoryScreen::kCellHeight - 1, 0, attr};
        screen.setCurType(&shape, 0);
    }

    void hideCursor() {
        const VIOCURSORINFO hidden{0, 0, 0, CURSOR_ATTR_HIDDEN};
        screen.setCurType(&hidden, 0);
    }

    // The state as the renderer takes it; the scroll since the last copy goes with it.
    platform::terminal::ScreenCopy copy() {
        platform::terminal::ScreenCopy c;
        c.columns = screen.columns();
        c.rows = screen.rows();
        for (std::size_t i = 0; i < c.cellCount(); ++i) c.cells.push_back(screen.cellAt(i));
        c.written.assign(written.begin(), written.begin() + static_cast<long>(c.cellCount()));
        c.cursorRow = screen.cursorRow();
        c.cursorColumn = screen.cursorColumn();
        c.cursorShape = screen.cursorShape();
        c.scrolledUp = scrolledUp;
        scrolledUp = 0;
        return c;
    }

    platform::MemoryScreen screen;
    std::vector<uint8_t> written;
    int scrolledUp = 0;
};

}  // namespace test_support
