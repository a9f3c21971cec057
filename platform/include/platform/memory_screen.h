// The memory screen: a device that is a screen buffer and a queue of keys a test or tool puts
// in (pushKey, or scheduleKey for a key typed while a program polls), with its beeps recorded.
// Nothing is shown anywhere; programs on it run at memory speed, so tests, benchmarks and tools
// use it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/buffered_device.h"
#include "platform/key_readiness.h"

namespace platform {

class MemoryScreen final : public BufferedDevice {
  public:
    static constexpr int kMaxSize = ScreenBuffer::kMaxSize;
    static constexpr uint16_t kCellHeight = ScreenBuffer::kCellHeight;

    // A colour text mode of `columns` × `rows` (each clamped to 1..255), blank, cursor at 0, 0.
    explicit MemoryScreen(int columns = 80, int rows = 25) : BufferedDevice(columns, rows) {}

    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override;
    // Takes the oldest waiting keystroke. Nothing can arrive while it waits, so with none
    // waiting and none scheduled a KBD_WAIT read returns SERVICE_NO_KEY at once; a scheduled
    // keystroke arrives at once (the wait is the time that passes).
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    // Beeps and tones are recorded (beeps()), a tone when it ends, with the time it sounded.
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    // Sleeps for real: a tone's recorded length is the time the program waited.
    uint16_t sleep(uint32_t milliseconds) override;
    uint16_t toneOn(uint32_t frequency) override;
    uint16_t toneOff() override;

    const KeyReadiness* directKeys() override { return &readiness_; }

    // The buffer itself, for a test or tool to set up or look at.
    ScreenBuffer& buffer() { return buffer_; }
    const ScreenBuffer& buffer() const { return buffer_; }

    // The buffer's view, for tests and tools.
    int columns() const { return buffer_.columns(); }
    int rows() const { return buffer_.rows(); }
    uint8_t charAt(int row, int col) const { return buffer_.charAt(row, col); }
    uint8_t attrAt(int row, int col) const { return buffer_.attrAt(row, col); }
    uint16_t cellAt(std::size_t index) const { return buffer_.cellAt(index); }
    const uint8_t* cells() const { return buffer_.cells(); }
    void putCell(int row, int col, uint8_t character, uint8_t attr) {
        buffer_.putCell(row, col, character, attr);
    }
    std::string rowText(int row) const { return buffer_.rowText(row); }
    uint16_t cursorRow() const { return buffer_.cursorRow(); }
    uint16_t cursorColumn() const { return buffer_.cursorColumn(); }
    VIOCURSORINFO cursorShape() const { return buffer_.cursorShape(); }
    const VIOMODEINFO& mode() const { return buffer_.mode(); }
    const CodePage& codePage() const { return buffer_.codePage(); }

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

    // A beep or a tone that has ended: its frequency and how long it sounded.
    struct Beep {
        uint32_t frequency = 0;
        uint32_t milliseconds = 0;
    };
    const std::vector<Beep>& beeps() const { return beeps_; }
    int beepCount() const { return static_cast<int>(beeps_.size()); }

  private:
    // Counts a peek towards the scheduled keystroke, which then joins the queue.
    void countPeek();
    void queueKey(const Keystroke& key);

    std::deque<Keystroke> keys_;
    uint64_t peeksUntilKey_ = 0;  // 0: no key scheduled
    Keystroke scheduledKey_;
    // Set while a key is queued or scheduled, so every other peek is the services' own.
    KeyReadiness readiness_;
    std::vector<Beep> beeps_;
    // The tone sounding now, if any, and since when.
    uint32_t toneFrequency_ = 0;
    std::chrono::steady_clock::time_point toneSince_;
};

}  // namespace platform
