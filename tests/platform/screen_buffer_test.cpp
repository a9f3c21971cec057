// The screen buffer's own bookkeeping: scrolls move rows whole (eight bytes at a time where the
// rows allow it, so widths and shifts of every alignment are swept against a cell-by-cell
// model), a watched buffer marks what its writes change, and copies carry the cells, the marks
// and the totals of row moves.
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::ScreenBuffer;

namespace {

const uint8_t kFill[2] = {'.', 0x20};

void letter(ScreenBuffer& buffer) {
    for (int r = 0; r < buffer.rows(); ++r)
        for (int c = 0; c < buffer.columns(); ++c)
            buffer.putCell(r, c, static_cast<uint8_t>('A' + (r * buffer.columns() + c) % 58),
                           static_cast<uint8_t>(r + 1));
}

std::vector<uint16_t> cellsOf(const ScreenBuffer& buffer) {
    std::vector<uint16_t> cells(buffer.cellCount());
    buffer.copyCells(cells.data(), false);
    return cells;
}

class Notice final : public platform::ChangeNotice {
  public:
    Notice() { attention_ = 0; }
    uint64_t changes() const { return changes_.load(); }

  private:
    void attend(bool) override {}
};

TEST(ScreenBuffer, ScrollsMatchACellByCellModel) {
    for (int columns : {4, 6, 8, 9}) {
        const int rows = 6;
        for (int top = 0; top < rows; ++top)
            for (int bottom = top; bottom < rows; ++bottom)
                for (int left = 0; left < columns; ++left)
                    for (int right = left; right < columns; ++right)
                        for (int lines = 0; lines <= 3; ++lines)
                            for (bool up : {true, false}) {
                                ScreenBuffer buffer(columns, rows);
                                letter(buffer);
                                const std::vector<uint16_t> before = cellsOf(buffer);
                                auto scroll =
                                    up ? &ScreenBuffer::scrollUp : &ScreenBuffer::scrollDown;
                                ASSERT_EQ(
                                    (buffer.*scroll)(top, left, bottom, right, lines, kFill, 0),
                                    SERVICE_OK);
                                const std::vector<uint16_t> after = cellsOf(buffer);
                                for (int r = 0; r < rows; ++r) {
                                    for (int c = 0; c < columns; ++c) {
                                        uint16_t expected = before[r * columns + c];
                                        if (r >= top && r <= bottom && c >= left && c <= right) {
                                            const int from = up ? r + lines : r - lines;
                                            expected = from >= top && from <= bottom
                                                           ? before[from * columns + c]
                                                           : static_cast<uint16_t>(kFill[0] |
                                                                                   kFill[1] << 8);
                                        }
                                        ASSERT_EQ(after[r * columns + c], expected)
                                            << columns << " columns, rows " << top << "-" << bottom
                                            << ", columns " << left << "-" << right << ", " << lines
                                            << (up ? " up" : " down") << ": cell " << r << ", "
                                            << c;
                                    }
                                }
                            }
    }
}

TEST(ScreenBuffer, AWatchedBufferMarksWhatItsWritesChangeAndTellsEachChange) {
    ScreenBuffer buffer(10, 5);
    Notice notice;
    const uint8_t attr = 0x1E;
    buffer.writeCharStrAttr("ab", 2, 0, 0, &attr, 0);
    EXPECT_FALSE(buffer.written(0, 0)) << "an unwatched buffer marks nothing";
    buffer.watchWrites(notice);
    buffer.writeCharStrAttr("xyz", 3, 1, 8, &attr, 0);  // runs on into the next row
    buffer.writeCharAttr('q', 3, 4, attr, 0);
    const uint8_t cell[2] = {'-', 7};
    buffer.writeNCell(cell, 2, 4, 0, 0);
    EXPECT_EQ(notice.changes(), 3u);
    std::vector<uint8_t> marks(buffer.cellCount());
    buffer.copyMarks(marks.data(), true);
    std::vector<uint8_t> expected(buffer.cellCount(), 0);
    for (int cellNumber : {18, 19, 20, 34, 40, 41}) expected[cellNumber] = 1;
    EXPECT_EQ(marks, expected);
    // A scroll of full rows marks them from end to end; a narrower one only its rectangle.
    buffer.scrollUp(0, 0, 1, 9, 1, kFill, 0);
    buffer.scrollDown(2, 2, 2, 3, 1, kFill, 0);
    buffer.copyMarks(marks.data(), false);
    for (int c = 0; c < 10; ++c) expected[c] = expected[10 + c] = 1;
    expected[22] = expected[23] = 1;
    EXPECT_EQ(marks, expected);
    EXPECT_TRUE(buffer.written(1, 0));
    EXPECT_FALSE(buffer.written(2, 4));
    EXPECT_EQ(notice.changes(), 5u);
}

// What the terminal showed before the program (a shell's lines) scrolls up with the program's
// text: the marks go up with the rows, and only the rows left at the bottom become written.
TEST(ScreenBuffer, AWholeScreenScrollTakesTheMarksUpWithTheRows) {
    ScreenBuffer buffer(4, 4);
    Notice notice;
    buffer.watchWrites(notice);
    const uint8_t attr = 7;
    buffer.writeCharStrAttr("ab", 2, 2, 1, &attr, 0);    // part of row 2
    buffer.writeCharStrAttr("wxyz", 4, 3, 0, &attr, 0);  // all of row 3
    buffer.scrollUp(0, 0, 3, 3, 1, kFill, 0);
    std::vector<uint8_t> marks(buffer.cellCount());
    buffer.copyMarks(marks.data(), false);
    const std::vector<uint8_t> once = {0, 0, 0, 0,  //
                                       0, 1, 1, 0,  //
                                       1, 1, 1, 1,  //
                                       1, 1, 1, 1};
    EXPECT_EQ(marks, once);
    buffer.scrollUp(0, 0, 3, 3, 2, kFill, 0);
    buffer.copyMarks(marks.data(), true);
    const std::vector<uint8_t> thrice(buffer.cellCount(), 1);
    EXPECT_EQ(marks, thrice);
    EXPECT_TRUE(buffer.written(0, 0));
}

TEST(ScreenBuffer, RowMovesAreCountedAsWholeScreenScrollsOrOthers) {
    ScreenBuffer buffer(6, 4);
    buffer.scrollUp(0, 0, 3, 5, 1, kFill, 0);
    buffer.scrollUp(0, 0, 0xFFFF, 0xFFFF, 2, kFill, 0);
    EXPECT_EQ(buffer.screenScrollLines(), 3u);
    EXPECT_EQ(buffer.otherRowMoves(), 0u);
    buffer.scrollUp(0, 0, 3, 5, 0, kFill, 0);  // moves nothing
    buffer.scrollUp(0, 0, 3, 5, 9, kFill, 0);  // the whole screen away: its 4 lines
    EXPECT_EQ(buffer.screenScrollLines(), 7u);
    buffer.scrollUp(1, 0, 3, 5, 1, kFill, 0);
    buffer.scrollUp(0, 1, 3, 5, 1, kFill, 0);
    buffer.scrollDown(0, 0, 3, 5, 1, kFill, 0);
    EXPECT_EQ(buffer.screenScrollLines(), 7u);
    EXPECT_EQ(buffer.otherRowMoves(), 3u);
}

TEST(ScreenBuffer, ACopyFromAnotherThreadReadsTheSameCells) {
    for (int columns : {1, 5, 80, 255}) {
        ScreenBuffer buffer(columns, 3);
        letter(buffer);
        std::vector<uint16_t> atomic(buffer.cellCount());
        buffer.copyCells(atomic.data(), true);
        EXPECT_EQ(atomic, cellsOf(buffer)) << columns << " columns";
    }
}

// The program's thread may stop inside a whole-screen scroll (preempted, or in a signal handler
// of the program's own) for as long as the frame thread waits for a still screen: a copy taken
// then, with no change counted during it, is sent, and its scrolled-off lines go into the
// terminal's scrollback for good. Each line the buffer says it holds is whole then, however far
// the writer has got with the scroll.
std::atomic<bool> writerStopped{false};
std::atomic<bool> writerMayGoOn{false};

void stopTheWriter(int) {
    writerStopped.store(true);
    while (!writerMayGoOn.load()) {
    }
    writerStopped.store(false);
}

TEST(ScreenBuffer, ScrolledOffLinesHeldAreWholeWhileTheWriterIsInsideAScroll) {
    struct Case {
        int columns, rows, shift;
    };
    // A line at a time, and the most a scroll can take at once.
    for (const Case& c : {Case{80, 25, 1}, Case{8, 255, 255}}) {
        SCOPED_TRACE(c.shift);
        ScreenBuffer buffer(c.columns, c.rows);
        Notice notice;
        buffer.watchWrites(notice);
        // Line n of the count leaves with the letter of n in all its cells.
        const auto letterOf = [](uint64_t line) { return static_cast<uint8_t>('A' + line % 26); };
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (uint64_t n = 0; !done.load(std::memory_order_relaxed); n += c.shift) {
                for (int r = 0; r < c.shift; ++r) {
                    const uint8_t cell[2] = {letterOf(n + r), 7};
                    buffer.writeNCell(cell, static_cast<uint16_t>(c.columns),
                                      static_cast<uint16_t>(r), 0, 0);
                }
                buffer.scrollUp(0, 0, 0xFFFF, 0xFFFF, static_cast<uint16_t>(c.shift), kFill, 0);
            }
        });
        struct sigaction stop {};
        stop.sa_handler = stopTheWriter;
        struct sigaction before {};
        ASSERT_EQ(sigaction(SIGUSR1, &stop, &before), 0);
        // The record has gone round more than once.
        while (buffer.screenScrollLines() < 3 * ScreenBuffer::kScrolledOffKept) {
            std::this_thread::yield();
        }

        std::vector<uint16_t> cells(static_cast<std::size_t>(c.columns));
        std::vector<uint8_t> marks(cells.size());
        int wrong = 0;
        for (int stops = 0; stops < 300; ++stops) {
            writerMayGoOn.store(false);
            pthread_kill(writer.native_handle(), SIGUSR1);
            while (!writerStopped.load()) std::this_thread::yield();
            const uint64_t total = buffer.screenScrollLines();
            for (uint64_t line = buffer.firstScrolledOffKept(); line < total; ++line) {
                buffer.copyScrolledOff(line, cells.data(), marks.data(), true);
                bool whole = true;
                for (uint16_t cell : cells) whole = whole && (cell & 0xFF) == letterOf(line);
                if (!whole && wrong++ == 0) ADD_FAILURE() << "line " << line << " of " << total;
            }
            writerMayGoOn.store(true);
            while (writerStopped.load()) std::this_thread::yield();
        }
        done.store(true);
        writer.join();
        sigaction(SIGUSR1, &before, nullptr);
        EXPECT_EQ(wrong, 0) << "lines held that were not as they left";
    }
}

}  // namespace
