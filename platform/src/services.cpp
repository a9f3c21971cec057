// Each service forwards to the installed device through one indirect call. The glyph's four
// services (cursor read and move, write, key peek) first look whether the device has let them
// use its screen buffer or its key readiness word (asked once at install) and, if so, use them
// directly: the compiler sees through such a call and inlines it into the console library's
// callers, where the virtual call would stay opaque.
#include "platform/device.h"
#include "platform/key_readiness.h"
#include "platform/screen_buffer.h"

namespace platform {
namespace {

class NullDevice final : public Device {
  public:
    constexpr NullDevice() = default;

    uint16_t getMode(VIOMODEINFO*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t setMode(const VIOMODEINFO*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t getCurPos(uint16_t*, uint16_t*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t setCurPos(uint16_t, uint16_t, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t readCellStr(uint8_t*, uint16_t*, uint16_t, uint16_t, uint16_t) override {
        return SERVICE_NO_DEVICE;
    }
    uint16_t getBuf(void**, uint16_t*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t setCurType(const VIOCURSORINFO*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t writeCharStrAttr(const char*, uint16_t, uint16_t, uint16_t, const uint8_t*,
                              uint16_t) override {
        return SERVICE_NO_DEVICE;
    }
    uint16_t writeNCell(const uint8_t*, uint16_t, uint16_t, uint16_t, uint16_t) override {
        return SERVICE_NO_DEVICE;
    }
    uint16_t scrollUp(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const uint8_t*,
                      uint16_t) override {
        return SERVICE_NO_DEVICE;
    }
    uint16_t scrollDown(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const uint8_t*,
                        uint16_t) override {
        return SERVICE_NO_DEVICE;
    }
    uint16_t peekKey(KBDKEYINFO*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t readKey(KBDKEYINFO*, uint16_t, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t getCodePage(uint16_t*, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t setCodePage(uint16_t, uint16_t) override { return SERVICE_NO_DEVICE; }
    uint16_t beep(uint32_t, uint32_t) override { return SERVICE_NO_DEVICE; }
    uint16_t sleep(uint32_t) override { return SERVICE_NO_DEVICE; }
    uint16_t toneOn(uint32_t) override { return SERVICE_NO_DEVICE; }
    uint16_t toneOff() override { return SERVICE_NO_DEVICE; }
    uint16_t setCtrlKeys(bool, uint16_t) override { return SERVICE_NO_DEVICE; }
};

// Constant-initialised, so a device installed from another unit's static initialiser is never
// overwritten by this unit's own initialisation.
constinit NullDevice nullDevice;
constinit Device* current = &nullDevice;
// What the installed device lets the glyph's services use without a virtual call (null: none).
constinit ScreenBuffer* directBuffer = nullptr;
constinit const KeyReadiness* directKeys = nullptr;

// The cursor's services when the device answers them itself (a test's recording device, the
// fuzzers' watched screen): out of line and cold, so that what the console's callers inline is
// the direct way alone, laid out straight.
[[gnu::noinline, gnu::cold]] uint16_t deviceGetCurPos(uint16_t* row, uint16_t* col,
                                                      uint16_t handle) {
    return current->getCurPos(row, col, handle);
}

[[gnu::noinline, gnu::cold]] uint16_t deviceSetCurPos(uint16_t row, uint16_t col, uint16_t handle) {
    return current->setCurPos(row, col, handle);
}

}  // namespace

void installDevice(Device* device) {
    current = device ? device : &nullDevice;
    directBuffer = current->directBuffer();
    directKeys = current->directKeys();
}

Device& installedDevice() { return *current; }

}  // namespace platform

using platform::current;
using platform::directBuffer;
using platform::directKeys;
using platform::ScreenBuffer;

extern "C" {

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t handle) { return current->getMode(mode, handle); }

uint16_t VioSetMode(const VIOMODEINFO* mode, uint16_t handle) {
    return current->setMode(mode, handle);
}

uint16_t VioGetCurPos(uint16_t* row, uint16_t* col, uint16_t handle) {
    if (ScreenBuffer* buffer = directBuffer) [[likely]]
        return buffer->getCurPos(row, col, handle);
    return platform::deviceGetCurPos(row, col, handle);
}

uint16_t VioSetCurPos(uint16_t row, uint16_t col, uint16_t handle) {
    if (ScreenBuffer* buffer = directBuffer) [[likely]]
        return buffer->setCurPos(row, col, handle);
    return platform::deviceSetCurPos(row, col, handle);
}

uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                        uint16_t handle) {
    return current->readCellStr(cells, length, row, col, handle);
}

uint16_t VioGetBuf(void** buffer, uint16_t* length, uint16_t handle) {
    return current->getBuf(buffer, length, handle);
}

uint16_t VioSetCurType(const VIOCURSORINFO* cursor, uint16_t handle) {
    return current->setCurType(cursor, handle);
}

uint16_t VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                          const uint8_t* attr, uint16_t handle) {
    if (ScreenBuffer* buffer = directBuffer) {
        if (count == 1 && chars != nullptr && attr != nullptr) {
            return buffer->writeCharAttr(chars[0], row, col, *attr, handle);
        }
    }
    return current->writeCharStrAttr(chars, count, row, col, attr, handle);
}

uint16_t VioWrtNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                     uint16_t handle) {
    return current->writeNCell(cell, count, row, col, handle);
}

uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t handle) {
    return current->scrollUp(top, left, bottom, right, lines, cell, handle);
}

uint16_t VioScrollDn(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t handle) {
    return current->scrollDown(top, left, bottom, right, lines, cell, handle);
}

uint16_t KbdPeek(KBDKEYINFO* key, uint16_t handle) {
    if (const platform::KeyReadiness* keys = directKeys; keys != nullptr && keys->nothing()) {
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (key == nullptr) return SERVICE_BAD_ARGUMENT;
        *key = KBDKEYINFO{};
        return SERVICE_OK;
    }
    return current->peekKey(key, handle);
}

uint16_t KbdCharIn(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    return current->readKey(key, wait, handle);
}

uint16_t VioGetCp(uint16_t, uint16_t* codePage, uint16_t handle) {
    return current->getCodePage(codePage, handle);
}

uint16_t VioSetCp(uint16_t, uint16_t codePage, uint16_t handle) {
    return current->setCodePage(codePage, handle);
}

uint16_t DosBeep(uint32_t frequency, uint32_t duration) {
    return current->beep(frequency, duration);
}

uint16_t DosSleep(uint32_t milliseconds) { return current->sleep(milliseconds); }

uint16_t DosToneOn(uint32_t frequency) { return current->toneOn(frequency); }

uint16_t DosToneOff(void) { return current->toneOff(); }
uint16_t KbdSetCtrlKeys(uint16_t asKeys, uint16_t handle) {
    return current->setCtrlKeys(asKeys != 0, handle);
}

}  // extern "C"
