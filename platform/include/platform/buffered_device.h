// A device whose screen is a ScreenBuffer of its own: each video service is the buffer's, and the
// devices built on it (the memory screen, the keyboard-from-a-stream screen, the terminal device)
// add their keyboard and sound, and whatever more a video call does for them.
//
// The cursor calls and the one-cell write are final here, and so is directBuffer: the services
// call the buffer for them directly, so no device may make them do anything else.
#pragma once

#include "platform/device.h"
#include "platform/screen_buffer.h"

namespace platform {

class BufferedDevice : public Device {
  public:
    uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) override {
        return buffer_.getMode(mode, handle);
    }
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override {
        return buffer_.setMode(mode, handle);
    }
    uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) final {
        return buffer_.getCurPos(row, col, handle);
    }
    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) final {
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
                              const uint8_t* attr, uint16_t handle) final {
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
    uint16_t getCodePage(uint16_t* codePage, uint16_t handle) override {
        return buffer_.getCodePage(codePage, handle);
    }
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override {
        return buffer_.setCodePage(codePage, handle);
    }

    ScreenBuffer* directBuffer() final { return &buffer_; }

    const ScreenBuffer& buffer() const { return buffer_; }

  protected:
    // A colour text mode of `columns` × `rows` (each clamped to 1..255), blank, cursor at 0, 0.
    BufferedDevice(int columns, int rows) : buffer_(columns, rows) {}

    ScreenBuffer buffer_;
};

}  // namespace platform
