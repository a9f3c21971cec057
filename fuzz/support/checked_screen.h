// What the console fuzzers share: failing with a message, the window test, a device that lets a
// fuzzer look at every service call before a memory screen answers it, and the checks run
// after every call.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "conio.h"
#include "platform/device.h"
#include "platform/memory_screen.h"

namespace fuzz_support {

// The fuzzer's name in its failure messages.
extern const char* const kFuzzerName;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", kFuzzerName, what);
    std::abort();
}

inline void expect(bool holds, const char* what) {
    if (!holds) fail(what);
}

inline bool insideWindow(long row, long col) {
    return row >= _video.winTop && row <= _video.winBottom && col >= _video.winLeft &&
           col <= _video.winRight;
}

// A device over a memory screen of the largest size whose every call a fuzzer may look at by
// overriding it: it offers the services no direct way, so each call reaches its virtual.
class WatchedScreen : public platform::Device {
  public:
    static constexpr int kMaxSize = platform::MemoryScreen::kMaxSize;

    platform::MemoryScreen& screen() { return screen_; }
    const platform::MemoryScreen& screen() const { return screen_; }

    uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) override {
        return screen_.getMode(mode, handle);
    }
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override {
        return screen_.setMode(mode, handle);
    }
    uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) override {
        return screen_.getCurPos(row, col, handle);
    }
    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override {
        return screen_.setCurPos(row, col, handle);
    }
    uint16_t readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                         uint16_t handle) override {
        return screen_.readCellStr(cells, length, row, col, handle);
    }
    uint16_t getBuf(void** buffer, uint16_t* length, uint16_t handle) override {
        return screen_.getBuf(buffer, length, handle);
    }
    uint16_t setCurType(const VIOCURSORINFO* cursor, uint16_t handle) override {
        return screen_.setCurType(cursor, handle);
    }
    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override {
        return screen_.writeCharStrAttr(chars, count, row, col, attr, handle);
    }
    uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                        uint16_t handle) override {
        return screen_.writeNCell(cell, count, row, col, handle);
    }
    uint16_t scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                      const uint8_t* cell, uint16_t handle) override {
        return screen_.scrollUp(top, left, bottom, right, lines, cell, handle);
    }
    uint16_t scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                        uint16_t lines, const uint8_t* cell, uint16_t handle) override {
        return screen_.scrollDown(top, left, bottom, right, lines, cell, handle);
    }
    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override {
        return screen_.peekKey(key, handle);
    }
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override {
        return screen_.readKey(key, wait, handle);
    }
    uint16_t getCodePage(uint16_t* codePage, uint16_t handle) override {
        return screen_.getCodePage(codePage, handle);
    }
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override {
        return screen_.setCodePage(codePage, handle);
    }
    uint16_t beep(uint32_t frequency, uint32_t duration) override {
        return screen_.beep(frequency, duration);
    }
    uint16_t sleep(uint32_t milliseconds) override { return screen_.sleep(milliseconds); }
    uint16_t toneOn(uint32_t frequency) override { return screen_.toneOn(frequency); }
    uint16_t toneOff() override { return screen_.toneOff(); }

  private:
    platform::MemoryScreen screen_{kMaxSize, kMaxSize};
};

// Sets `device`'s screen to a colour text mode of this size.
inline void setScreenSize(platform::Device& device, int columns, int rows) {
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_SET_LENGTH;
    mode.fbType = MODE_TYPE_COLOR;
    mode.colorBits = 4;
    mode.col = static_cast<uint16_t>(columns);
    mode.row = static_cast<uint16_t>(rows);
    expect(device.setMode(&mode, 0) == SERVICE_OK, "screen size refused");
}

inline void checkCursorInsideWindow(const platform::MemoryScreen& s) {
    expect(s.cursorRow() < s.rows() && s.cursorColumn() < s.columns(), "cursor outside the screen");
    expect(insideWindow(s.cursorRow(), s.cursorColumn()), "cursor outside the window");
}

// Mostly numbers near the interesting range, sometimes anything at all.
inline int someNumber(FuzzedDataProvider& in, int low, int high) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange(low, high) : in.ConsumeIntegral<int>();
}

}  // namespace fuzz_support
