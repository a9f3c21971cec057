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

#include "platform/buffered_device.h"

namespace platform {

class ByteKeyboardScreen final : public BufferedDevice {
  public:
    // A blank colour text screen of `columns` × `rows` (each clamped to 1..255).
    ByteKeyboardScreen(std::FILE* input, int columns, int rows);

    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override;
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    // Nothing to sound; the program waits the duration as the service does.
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    uint16_t sleep(uint32_t milliseconds) override;
    // Nothing to sound, and a tone waits for nothing.
    uint16_t toneOn(uint32_t) override { return SERVICE_OK; }
    uint16_t toneOff() override { return SERVICE_OK; }

  private:
    // The next byte, waiting for it or not; -1 when none came (or none can come: ended_).
    int nextByte(bool wait);

    std::FILE* input_;
    bool ended_ = false;
};

}  // namespace platform
