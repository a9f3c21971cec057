// A memory screen whose keyboard is a byte stream: the program's standard input when there is no
// terminal to run on (cron, CI, `prog < input > output`). Each byte is one keystroke, its
// character that byte; at the end of the input no key can come, so a read gives SERVICE_NO_KEY
// (getch's EOF) and a peek says a key is waiting, so that a program polling kbhit goes on to
// read and sees the end.
//
// The bytes are read through the C stream itself, one at a time and only when asked for (a peek
// puts its byte back), so keys and the program's own scanf or std::cin take the input in order.
#pragma once

#include <cstdio>

#include "platform/device.h"
#include "platform/screen_buffer.h"

namespace platform {

class ByteKeyboardScreen final : public Device {
  public:
    // A blank colour text screen of `columns` × `rows` (each clamped to 1..255).
    ByteKeyboardScreen(std::FILE* input, int columns, int rows);

    uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) override {
        return buffer_.getMode(mode, handle);
    }
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override {
        return buffer_.setMode(mode, handle);
    }
    uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) override {
        return buffer_.getCurPos(row, col, handle);
    }
    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override {
        return buffer_.setCurPos(row, col, handle);
    }
    uint16_t readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                         uint16_t handle) override {
        return buffer_.readCellStr(cells, length, row, col, handle);
    }
    uint16_t getBuf(void** buffer, uint16_t* length, uint16_t handle) override {
        return buffer_.getBuf(buffer, length, handle);
    }
    uint16_t setCurType(const VIOCURSORINFO* cursor, uint16_t handle) override {
        return buffer_.setCurType(cursor, handle);
    }
    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override {
        return buffer_.writeCharStrAttr(chars, count, row, col, attr, handle);
    }
    uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                        uint16_t handle) override {
        return buffer_.writeNCell(cell, count, row, col, handle);
    }
    uint16_t scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                      const uint8_t* cell, uint16_t handle) override {
        return buffer_.scrollUp(top, left, bottom, right, lines, cell, handle);
    }
    uint16_t scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                        uint16_t lines, const uint8_t* cell, uint16_t handle) override {
        return buffer_.scrollDown(top, left, bottom, right, lines, cell, handle);
    }
    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override;
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    uint16_t getCodePage(uint16_t* codePage, uint16_t handle) override {
        return buffer_.getCodePage(codePage, handle);
    }
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override {
        return buffer_.setCodePage(codePage, handle);
    }
    // Nothing to sound; the program waits the duration as the service does.
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    uint16_t sleep(uint32_t milliseconds) override;
    // Nothing to sound, and a tone waits for nothing.
    uint16_t toneOn(uint32_t) override { return SERVICE_OK; }
    uint16_t toneOff() override { return SERVICE_OK; }

    ScreenBuffer* directBuffer() override { return &buffer_; }

  private:
    // The next byte, waiting for it or not; -1 when none came (or none can come: ended_).
    int nextByte(bool wait);

    ScreenBuffer buffer_;
    std::FILE* input_;
    bool ended_ = false;
};

}  // namespace platform
