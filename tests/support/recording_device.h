// A device for tests: logs every service call with its arguments, in order, and lets a test
// script each call's return code and answer. Calls that are not scripted to fail reach the
// memory screen behind it, so their effects can be checked too.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_screen.h"

namespace test_support {

using Calls = std::vector<std::string>;

// A mode record with the fields the services read; the rest zero.
inline VIOMODEINFO modeRecord(uint16_t length, uint8_t type, uint8_t colors, uint16_t cols,
                              uint16_t rows, uint16_t vres = 0) {
    VIOMODEINFO mode{};
    mode.length = length;
    mode.fbType = type;
    mode.colorBits = colors;
    mode.col = cols;
    mode.row = rows;
    mode.vres = vres;
    return mode;
}

class RecordingDevice : public platform::Device {
  public:
    explicit RecordingDevice(platform::MemoryScreen& screen) : screen_(screen) {}

    // Every call so far, as "Name(arg, arg, ...)": numbers in decimal, characters as a quoted
    // string, a record or cell by its fields.
    Calls calls;

    // The next calls of the named service ("VioSetMode", ...) return these codes, one each,
    // without reaching the screen: 0 is a success with no effect, any other code a failure.
    void scriptCodes(const std::string& service, std::vector<uint16_t> codes);
    // VioGetMode answers with this record (as far as the caller's length word asks).
    std::optional<VIOMODEINFO> modeAnswer;
    // KbdPeek reports a key waiting from peek number keyAfterPeeks + 1 on; -1 defers to the screen.
    int keyAfterPeeks = -1;

    // Forgets the calls logged so far.
    void clearCalls() { calls.clear(); }

    uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) override;
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override;
    uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) override;
    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override;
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
    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override;
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    uint16_t getCodePage(uint16_t* codePage, uint16_t handle) override;
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override;
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    uint16_t sleep(uint32_t milliseconds) override;
    uint16_t toneOn(uint32_t frequency) override;
    uint16_t toneOff() override;

  private:
    // Logs the call; returns its scripted code, if it has one.
    std::optional<uint16_t> record(const std::string& service, const std::string& args);

    platform::MemoryScreen& screen_;
    std::map<std::string, std::deque<uint16_t>> codes_;
    int peeks_ = 0;
};

}  // namespace test_support
