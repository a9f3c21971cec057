// The seam between the services and what implements them.
//
// Every service forwards to the one device installed for the process. Until a device is
// installed, a null device answers every call with SERVICE_NO_DEVICE, so no caller needs a
// null check. The memory screen, the terminal device and the tests' recording device are devices.
//
// The glyph's services may skip the virtual call: a device that says its cursor calls and
// one-cell write are exactly its screen buffer's (directBuffer), or that its peek answers "no
// key" and does nothing else while a readiness word is clear (directKeys), is called there
// without one. Both are asked once, at install.
#pragma once

#include "platform/services.h"

namespace platform {

class KeyReadiness;
class ScreenBuffer;

class Device {
  public:
    virtual ~Device() = default;

    virtual uint16_t getMode(VIOMODEINFO* mode, uint16_t handle) = 0;
    virtual uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) = 0;
    virtual uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) = 0;
    virtual uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) = 0;
    virtual uint16_t readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                                 uint16_t handle) = 0;
    virtual uint16_t getBuf(void** buffer, uint16_t* length, uint16_t handle) = 0;
    virtual uint16_t setCurType(const VIOCURSORINFO* cursor, uint16_t handle) = 0;
    virtual uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                                      const uint8_t* attr, uint16_t handle) = 0;
    virtual uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                                uint16_t handle) = 0;
    virtual uint16_t scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                              uint16_t lines, const uint8_t* cell, uint16_t handle) = 0;
    virtual uint16_t scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                uint16_t lines, const uint8_t* cell, uint16_t handle) = 0;
    virtual uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) = 0;
    virtual uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) = 0;
    virtual uint16_t getCodePage(uint16_t* codePage, uint16_t handle) = 0;
    virtual uint16_t setCodePage(uint16_t codePage, uint16_t handle) = 0;
    virtual uint16_t beep(uint32_t frequency, uint32_t duration) = 0;
    virtual uint16_t sleep(uint32_t milliseconds) = 0;
    virtual uint16_t toneOn(uint32_t frequency) = 0;
    virtual uint16_t toneOff() = 0;

    // The buffer whose getCurPos, setCurPos and writeCharAttr do all that this device's
    // getCurPos, setCurPos and one-cell writeCharStrAttr do; null: they are called as virtuals.
    virtual ScreenBuffer* directBuffer() { return nullptr; }
    // A word that, while it says nothing, means peekKey would answer "no key" and change
    // nothing; null: every peek is a virtual call.
    virtual const KeyReadiness* directKeys() { return nullptr; }

    // Only a terminal has keys that raise signals; every other device has nothing to change.
    virtual uint16_t setCtrlKeys(bool asKeys, uint16_t handle) {
        (void)asKeys;
        return handle == 0 ? SERVICE_OK : SERVICE_BAD_HANDLE;
    }
};

// Makes `device` answer every service call from now on; nullptr goes back to the null device.
// The caller keeps ownership and must keep the device alive while it is installed.
void installDevice(Device* device);

// The device that answers service calls now (the null device when none is installed).
Device& installedDevice();

}  // namespace platform
