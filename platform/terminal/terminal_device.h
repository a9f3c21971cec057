// The terminal device: the memory screen plus a terminal that shows it.
//
// The services change the logical screen only, at memory speed. A frame, the difference between
// the logical screen and what the terminal shows, goes out in one write at most 60 times a
// second (the frame clock) and whenever the screen must be current: a key seen waiting, before a
// beep, at exit, after a resize or a resume. The hot path (one glyph is six service calls) makes
// no system call and reads no clock: each call does its memory-screen work and tests one flag
// that the signal handlers set.
//
// One device runs at a time, because the signal handlers and the frame clock are the process's.
// Writes through the buffer that VioGetBuf hands out are not tracked, so they are not shown; the
// console library never writes there.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/memory_screen.h"
#include "renderer.h"
#include "signal_events.h"

namespace platform::terminal {

class TerminalDevice final : public MemoryScreen {
  public:
    struct Options {
        int inputFd = -1;            // the keyboard: modes are set and keys peeked here
        int outputFd = -1;           // the screen
        const char* term = nullptr;  // terminal type; nullptr: $TERM
        int utf8 = -1;  // send UTF-8: 1 yes, 0 no (ASCII), -1 when the locale's charset is UTF-8
    };

    // Reads the terminal's modes, capabilities and size, enters the running modes and starts
    // the frame clock. Nothing is sent until the program writes. On failure, nullptr with
    // `error` saying what failed, and the terminal as it was.
    static std::unique_ptr<TerminalDevice> start(const Options& options, std::string* error);

    ~TerminalDevice() override;

    // Sends the last frame, resets the colours, shows the cursor and restores the original
    // modes; afterwards the device is a plain memory screen. Safe to call twice. Best effort:
    // on a terminal that has gone away it restores what it can and returns.
    void finish();

    // Sends the difference now.
    void flush() { sendFrame(); }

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
    uint16_t beep(uint32_t frequency, uint32_t duration) override;

    int windowColumns() const { return windowColumns_; }
    int windowRows() const { return windowRows_; }

  private:
    TerminalDevice(const Options& options, const termios& original, Capabilities caps, bool utf8,
                   int columns, int rows);

    void pump() {
        if (signalFlags.pending) [[unlikely]]
            handleEvents();
    }
    void handleEvents();
    void sendFrame();
    void send(const std::string& bytes);
    void checkKeyboard();
    void readWindowSize();
    void enterModes();
    // The last frame, colours reset, cursor shown, original modes; errors are ignored.
    void restoreTerminal();
    // The terminal failed while running (EIO: hung up). Ends the program as a hang-up does, by
    // SIGHUP; where SIGHUP is ignored, with a message and status 1.
    [[noreturn]] void terminalGone(int error);
    void markWritten(uint16_t row, uint16_t col, uint16_t count);
    void markRectangle(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right);

    int input_;
    int output_;
    termios original_;
    termios runningModes_;
    Renderer renderer_;
    // Sync end, colours reset, normal visible cursor. Starting with ESC, it also ends a sequence
    // that a frame cut short left unfinished.
    std::string restoreBytes_;
    std::string frame_;
    std::vector<uint8_t> written_;  // one byte per cell: has the program written it?
    int windowColumns_;
    int windowRows_;
    bool keyWaiting_ = false;
    bool active_ = false;  // between start and finish, while the terminal is there
};

}  // namespace platform::terminal
