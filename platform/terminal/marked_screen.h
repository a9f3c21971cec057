// The logical screen of the terminal device: the memory screen, plus the record of which cells
// the program has written. What the terminal showed before the program started is unknown, so
// only written cells are ever sent; this is the one place that decides which cells those are.
//
// Each mark is a relaxed atomic byte, set after the cell it marks, so another thread (the frame
// thread) may read marks and cells while the program writes. The memory screen holds the marks'
// address, so its inline one-cell write marks too, and the services may call it directly.
// Every write, and the cursor's move, is told to the change notice, when there is one; a mode
// switch is left to the device, which orders it against its reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/memory_screen.h"
#include "platform/zeroed_allocator.h"
#include "screen_copy.h"

namespace platform::terminal {

class MarkedScreen : public MemoryScreen {
  public:
    MarkedScreen(int columns, int rows);
    // The marks' address stays this screen's own.
    MarkedScreen(const MarkedScreen&) = delete;
    MarkedScreen& operator=(const MarkedScreen&) = delete;

    // Tells `notice` of every change from now on (until then, nobody).
    void noticeChangesIn(ChangeNotice& notice);

    // The program's writes, marking every cell they change; a mode switch marks the whole new
    // screen, which is blank all over.
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override;
    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override;
    uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                        uint16_t handle) override;
    uint16_t scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                      const uint8_t* cell, uint16_t handle) override;
    uint16_t scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                        uint16_t lines, const uint8_t* cell, uint16_t handle) override;

    // One byte per cell in the screen's layout, non-zero where the program has written. Read
    // each byte with std::atomic_ref from another thread.
    const uint8_t* marks() const { return marks_.data(); }
    bool written(int row, int col) const;

    // Copies the cells, marks, cursor and shape as they stand into `copy`, reading each through
    // its atomic, so another thread may copy while the program writes. Reuses the copy's
    // buffers: once they have held the largest screen, nothing allocates.
    void copyInto(ScreenCopy& copy) const;

  private:
    void mark(std::size_t cell) {
        std::atomic_ref<uint8_t>(marks_[cell]).store(1, std::memory_order_relaxed);
    }
    void markRun(uint16_t row, uint16_t col, uint16_t count);
    void markRunAndNote(uint16_t row, uint16_t col, uint16_t count);
    void noteChange() { notice_->noteChange(); }
    void markRectangle(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right);

    // A notice nobody reads: it never sleeps, so it is never woken.
    class Unread final : public ChangeNotice {
      public:
        Unread() { idle_ = false; }

      private:
        void wakeFromIdle() override {}
    };

    std::vector<uint8_t, ZeroedAllocator<uint8_t>> marks_;  // zero; only those in use touched
    Unread unread_;
    ChangeNotice* notice_ = &unread_;
};

}  // namespace platform::terminal
