// One state of the screen that the program left, as the renderer draws it: taken on the
// program's thread where it pauses (or from a screen seen still), then handed to whoever
// renders. Nothing in it is shared while it is read, so the renderer reads plain memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen_buffer.h"
#include "platform/services.h"

namespace platform::terminal {

struct ScreenCopy {
    int columns = 0;
    int rows = 0;
    // character | attribute << 8, row by row: columns × rows of them.
    std::vector<uint16_t> cells;
    // One byte per cell in the same layout, non-zero where the program has put something (by a
    // service or through the video buffer). A cell never written is never sent, so what the
    // terminal showed there stays.
    std::vector<uint8_t> written;
    uint16_t cursorRow = 0;
    uint16_t cursorColumn = 0;
    VIOCURSORINFO cursorShape{};
    // Lines the whole screen has scrolled up since the previous copy handed to the renderer
    // (cells, marks and all, already moved in this copy), at most its rows; 0 when it did not,
    // or when anything but whole-screen scrolls moved rows. The renderer may let the terminal
    // scroll instead of resending the rows.
    int scrolledUp = 0;
    // The buffer's totals of row moves when the copy was taken (ScreenBuffer::screenScrollLines,
    // otherRowMoves), from which scrolledUp is worked out against the copy shown before.
    uint64_t screenScrollLines = 0;
    uint64_t otherRowMoves = 0;
    // The total of the copy shown before, set with scrolledUp: the lines from it up to
    // screenScrollLines left the top since the terminal last showed the screen.
    uint64_t scrolledFrom = 0;

    // Lines that left the top row in whole-screen scrolls, oldest first, as they were when they
    // left: scrolledOffLines of them, each `columns` cells and marks, the first being line
    // scrolledOffFirst of the buffer's count. Only lines the caller asked for, of those the
    // buffer still holds; the storage is made when the first is copied.
    uint64_t scrolledOffFirst = 0;
    int scrolledOffLines = 0;
    std::vector<uint16_t> scrolledOffCells;
    std::vector<uint8_t> scrolledOffMarks;

    std::size_t cellCount() const { return static_cast<std::size_t>(columns) * rows; }
    uint16_t cellAt(std::size_t index) const { return cells[index]; }

    // Room for a screen of `buffer`'s size, so that taking a copy of it never allocates (but for
    // the room for scrolled-off lines, made once, by the first copy that carries any).
    void reserveFor(const ScreenBuffer& buffer);
    // Takes `buffer` as it stands. `concurrent`: on another thread than the writer's. With the
    // lines the whole screen scrolled off from line `scrolledOffFrom` of the buffer's count on
    // (those it still holds): from the total of the copy the terminal shows, or one older.
    void take(const ScreenBuffer& buffer, bool concurrent, uint64_t scrolledOffFrom = UINT64_MAX);
    // Sets scrolledUp and scrolledFrom from the totals of `previous`, the copy the terminal
    // shows.
    void scrolledSince(const ScreenCopy& previous);

    // The lines that left the top since the copy shown before, of those copied: the first is
    // scrolledOffLine(firstPushed()), up to scrolledOffLines. Where the screen did not scroll as
    // a whole (scrolledUp 0), none.
    int firstPushed() const;
    const uint16_t* scrolledOffLine(int i) const {
        return scrolledOffCells.data() + static_cast<std::size_t>(i) * columns;
    }
    const uint8_t* scrolledOffLineMarks(int i) const {
        return scrolledOffMarks.data() + static_cast<std::size_t>(i) * columns;
    }
};

}  // namespace platform::terminal
