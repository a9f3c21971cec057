// The logical screen in memory: cells of character and attribute, the cursor's position and
// shape, the current mode and a queue of waiting keys.
//
// It is the reference for what the services do, and it is safe against any argument: a row or
// column outside the screen is refused with an error code and changes nothing, a write or fill
// stops at the last cell, a scroll rectangle is clipped to the screen, a non-zero handle is
// refused. The cell buffer is allocated once, for the largest screen, so no call allocates.
//
// One thread writes (the program's); another may read the cells, the cursor's position and its
// shape at any time (the terminal device's frame thread): each cell, the position and the shape
// are relaxed atomics, plain moves on x86. A mode change resizes the screen and must be ordered
// against such a reader by the caller.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/change_notice.h"
#include "platform/code_pages.h"
#include "platform/device.h"
#include "platform/zeroed_allocator.h"

namespace platform {

// Answers a mode query with `source`: fills as much of `mode` after its length word as that
// word asks for, and never more than the record.
uint16_t copyModeRecord(const VIOMODEINFO& source, VIOMODEINFO* mode);

class MemoryScreen : public Device {
  public:
    static constexpr int kMaxSize = 255;  // columns and rows are 1..255
    static constexpr uint8_t kBlank = ' ';
    static constexpr uint8_t kBlankAttr = 7;     // light grey on black
    static constexpr uint16_t kCellHeight = 16;  // scan lines per row
    static constexpr uint16_t kCellWidth = 8;    // pixels per column

    // A colour text mode of `columns` × `rows` (each clamped to 1..255), blank, cursor at 0, 0.
    explicit MemoryScreen(int columns = 80, int rows = 25);

    uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) override;
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override;
    // The cursor's calls are inline: a device built on this one, and the services where they
    // call a plain memory screen directly, take them in a few instructions.
    uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) override {
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (row == nullptr || col == nullptr) return SERVICE_BAD_ARGUMENT;
        const uint32_t position = loadRelaxed(cursorPosition_);
        *row = static_cast<uint16_t>(position >> 16);
        *col = static_cast<uint16_t>(position & 0xFFFF);
        return SERVICE_OK;
    }
    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override {
        if (uint16_t rc = checkPosition(row, col, handle)) return rc;
        setCursorPosition(row, col);
        if (notice_ != nullptr) notice_->noteChange();
        return SERVICE_OK;
    }
    uint16_t readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                         uint16_t handle) override;
    uint16_t getBuf(void** buffer, uint16_t* length, uint16_t handle) override;
    uint16_t setCurType(const VIOCURSORINFO* cursor, uint16_t handle) override;
    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override;
    uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                        uint16_t handle) override;
    uint16_t scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                      const uint8_t* cell, uint16_t handle) override;
    uint16_t scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                        uint16_t lines, const uint8_t* cell, uint16_t handle) override;
    // Inline: a device whose keys come from elsewhere answers "none" here without a call while
    // its flag says nothing waits.
    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override {
        if (keyWaiting_ == nullptr) return peekQueuedKey(key, handle);
        if (keyWaiting_->load(std::memory_order_acquire)) return peekWaitingKey(key, handle);
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (key == nullptr) return SERVICE_BAD_ARGUMENT;
        *key = KBDKEYINFO{};
        return SERVICE_OK;
    }
    // Takes the oldest waiting keystroke. Nothing can arrive while it waits, so with none
    // waiting and none scheduled a KBD_WAIT read returns SERVICE_NO_KEY at once; a scheduled
    // keystroke arrives at once (the wait is the time that passes).
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    uint16_t getCodePage(uint16_t* codePage, uint16_t handle) override;
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override;
    // Beeps and tones are recorded (beeps()), a tone when it ends, with the time it sounded.
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    uint16_t toneOn(uint32_t frequency) override;
    uint16_t toneOff() override;

    // One character written as writeCharStrAttr writes a run of one. Inline, so that where the
    // services call the memory screen directly, the glyph's write is a check and a store (and
    // the mark and the change notice of a device that watches the writes).
    uint16_t writeCharAttr(char character, uint16_t row, uint16_t col, uint8_t attr,
                           uint16_t handle) {
        if (uint16_t rc = checkPosition(row, col, handle)) return rc;
        const std::size_t cell = cellNumber(row, col);
        storeCell(cell, cellValue(static_cast<uint8_t>(character), attr));
        if (marks_ != nullptr) {
            storeRelaxed(marks_[cell], uint8_t{1});
            notice_->noteChange();
        }
        return SERVICE_OK;
    }

    // Which of the glyph's calls the services may make on this screen's own code, inline,
    // instead of through the device's virtuals. `cursorAndWrite`: getCurPos, setCurPos and the
    // one-cell writeCharAttr do all that the device's versions do; `peek`: so does peekKey.
    // A plain memory screen answers yes to both; a derived device no, unless it says otherwise,
    // so one that overrides them is always called through its virtuals.
    struct DirectCalls {
        bool cursorAndWrite = false;
        bool peek = false;
    };
    virtual DirectCalls directCalls() const;

    // Direct access for tests, tools and devices built on this one.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    uint8_t charAt(int row, int col) const { return cellAt(cellNumber(row, col)) & 0xFF; }
    uint8_t attrAt(int row, int col) const { return cellAt(cellNumber(row, col)) >> 8; }
    // Cell `index` (row * columns() + column) as character | attribute << 8, read atomically, so
    // another thread may read it while the program writes.
    uint16_t cellAt(std::size_t index) const { return loadRelaxed(cells_[index]); }
    // The cells, row by row, two bytes each (character, attribute): columns() × rows() of them.
    // For the writing thread and single-threaded readers; another thread reads cellAt.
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

    // A keystroke: its character (0 for an extended key) and PC scan code.
    struct Keystroke {
        uint8_t character = 0;
        uint8_t scanCode = 0;
    };

    void pushKey(uint8_t character, uint8_t scanCode = 0);
    // Makes the keystroke arrive after `peeks` more key peeks have reported none (a key typed
    // while a program polls); 0 makes it wait at once.
    void scheduleKey(uint8_t character, uint64_t peeks, uint8_t scanCode = 0);
    // Takes the oldest waiting key; false when none waits.
    bool takeKey(Keystroke* key = nullptr);
    std::size_t keysWaiting() const { return keys_.size(); }

    // The page the cells' codes are read in. Another thread may read it while the program
    // sets it.
    const CodePage& codePage() const { return *loadRelaxed(codePage_); }

    // A beep or a tone that has ended: its frequency and how long it sounded.
    struct Beep {
        uint32_t frequency = 0;
        uint32_t milliseconds = 0;
    };
    const std::vector<Beep>& beeps() const { return beeps_; }
    int beepCount() const { return static_cast<int>(beeps_.size()); }

  protected:
    // For a device that shows the screen elsewhere: `marks`, one byte per cell in the screen's
    // layout (for the largest screen), is set to 1 where the one-cell write writes; `notice`
    // hears of each change it and the cursor's move make. Both or neither.
    void watchWrites(uint8_t* marks, ChangeNotice& notice) {
        marks_ = marks;
        notice_ = &notice;
    }
    // For a device whose keys come from elsewhere: `waiting` is set whenever a keystroke or
    // bytes of one may wait (it may be set when none does), and peekKey then asks
    // peekWaitingKey; while it is clear, no key waits. Null: the screen's own queue.
    void takeKeysFrom(const std::atomic<bool>* waiting) { keyWaiting_ = waiting; }
    // What peekKey answers while the device's flag is set; the screen's own queue by default.
    virtual uint16_t peekWaitingKey(KBDKEYINFO* key, uint16_t handle) {
        return peekQueuedKey(key, handle);
    }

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
    std::size_t cellCount() const { return static_cast<std::size_t>(columns_) * rows_; }
    uint16_t checkPosition(uint16_t row, uint16_t col, uint16_t handle) const {
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (row >= rows_) return SERVICE_BAD_ROW;
        if (col >= columns_) return SERVICE_BAD_COLUMN;
        return SERVICE_OK;
    }
    uint16_t scroll(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                    const uint8_t* cell, uint16_t handle, bool up);
    void resize(int columns, int rows);

    int columns_ = 0;
    int rows_ = 0;
    // For the largest screen, zero; only the cells in use are touched (ZeroedAllocator).
    std::vector<uint16_t, ZeroedAllocator<uint16_t>>
        cells_;  // character | attribute << 8: the bytes in display order
    VIOMODEINFO mode_{};
    // Read and written through std::atomic_ref, so the screen stays copyable.
    alignas(8) uint64_t cursorShape_ = 0;  // a VIOCURSORINFO
    uint32_t cursorPosition_ = 0;          // row << 16 | column
    // Counts a peek towards the scheduled keystroke, which then joins the queue.
    void countPeek();
    uint16_t peekQueuedKey(KBDKEYINFO* key, uint16_t handle);

    std::deque<Keystroke> keys_;
    uint64_t peeksUntilKey_ = 0;  // 0: no key scheduled
    Keystroke scheduledKey_;
    std::vector<Beep> beeps_;
    // The tone sounding now, if any, and since when.
    uint32_t toneFrequency_ = 0;
    std::chrono::steady_clock::time_point toneSince_;
    const CodePage* codePage_ = &kCodePage437;  // through std::atomic_ref
    uint8_t* marks_ = nullptr;
    ChangeNotice* notice_ = nullptr;
    const std::atomic<bool>* keyWaiting_ = nullptr;
};

}  // namespace platform
