// The terminal device: the memory screen plus a terminal that shows it.
//
// The services change the logical screen only, at memory speed, and mark the cells they write
// (MarkedScreen). A frame thread owns the terminal's output: a frame, the difference between
// the logical screen and what the terminal shows, goes out in one write within a frame's time
// of a change, at most 60 times a second, whatever the program does meanwhile; nothing goes out
// while nothing changes. The signal handlers only record events for the frame thread, which
// acts on them (signal_events.h).
//
// The hot path (one glyph is six service calls) makes no system call, takes no lock and reads
// no clock: each writing call does its memory-screen work, marks its cells and bumps the change
// counter. A mode switch takes the frame lock, which rendering holds.
//
// One device runs at a time, because the signal handlers are the process's. Writes through the
// buffer that VioGetBuf hands out are not tracked, so they are not shown; the console library
// never writes there.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "frame_thread.h"
#include "key_decoder.h"
#include "marked_screen.h"
#include "renderer.h"

namespace platform::terminal {

class TerminalDevice final : public MarkedScreen, private FrameThread::Client {
  public:
    struct Options {
        int inputFd = -1;            // the keyboard: modes are set and keys read here
        int outputFd = -1;           // the screen
        const char* term = nullptr;  // terminal type; nullptr: $TERM
        int utf8 = -1;  // send UTF-8: 1 yes, 0 no (ASCII), -1 when the locale's charset is UTF-8
        // Text in the screen's first attribute in light grey on black (1) rather than the
        // terminal's own colours (0); -1: as CONIO_COLORS says ("exact" for the former).
        int exactColors = -1;
    };

    // Reads the terminal's modes, capabilities and size, enters the running modes and starts
    // the frame thread; started in the background, it first waits for the foreground
    // (waitForForeground). Nothing is sent until the program writes. On failure, nullptr with
    // `error` saying what failed, and the terminal as it was.
    static std::unique_ptr<TerminalDevice> start(const Options& options, std::string* error);

    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Stops the frame thread, sends the last frame, resets the colours, shows the cursor and
    // restores the original modes; afterwards the device is a plain memory screen. Safe to call
    // twice; does nothing in a process forked from the one that started it. Best effort: on a
    // terminal that has gone away it restores what it can and returns. A quit signal or a stop
    // that arrives meanwhile is acted on once the terminal is restored.
    void finish();

    // Sends the difference now, from the calling thread.
    void flush();

    // The writes and the cursor's move are the marked screen's, which tell the frame thread.
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override;
    uint16_t setCurType(const VIOCURSORINFO* cursor, uint16_t handle) override;
    // The cursor's calls, the one-cell write and the peek are the memory screen's own, so the
    // services call them directly; the peek asks peekWaitingKey only while the frame thread's
    // key flag is set.
    DirectCalls directCalls() const override { return {true, true}; }
    // Without a system call: the keystroke already decoded, or only whether bytes wait.
    uint16_t peekWaitingKey(KBDKEYINFO* key, uint16_t handle) override;
    // Reads the terminal's bytes (only now, so a key nobody reads stays for the shell) and
    // decodes one keystroke. KBD_WAIT blocks in poll() until one comes; KBD_NOWAIT returns at
    // once, without KEY_STATUS_WAITING when none is complete.
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    // A new page: the renderer shows the cells and the key decoder turns typed characters
    // into codes in it.
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override;
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    // The bell, once; the tone is recorded as the memory screen records it.
    uint16_t toneOn(uint32_t frequency) override;
    // Clears or sets the terminal's ISIG in the running modes, and applies them now.
    uint16_t setCtrlKeys(bool asKeys, uint16_t handle) override;

    int windowColumns() const { return windowColumns_.load(std::memory_order_relaxed); }
    int windowRows() const { return windowRows_.load(std::memory_order_relaxed); }

  private:
    TerminalDevice(const Options& options, const termios& original, Capabilities caps, bool utf8,
                   bool exactColors, int columns, int rows);

    // On the frame thread.
    bool handleSignalEvents() override;
    bool sendFrame(bool bell) override;
    void terminalHungUp() override { terminalGone(EIO); }
    [[noreturn]] void endBySignal(int sig);

    // Renders a copy of the screen into frame_ and sends it; the frame lock is held.
    int sendFrameLocked(int waitLimitMillis);
    // Writes to the terminal, waiting for room as long as `waitLimitMillis` (-1: as long as it
    // takes). 0, the errno that stopped it (EIO: the terminal has gone away), or kGaveUp when
    // the wait ran out, a quit or stop came while the terminal took nothing (with
    // `giveUpForSignals`), or a fatal signal has handed the terminal back.
    int writeToTerminal(const char* data, std::size_t size, int waitLimitMillis,
                        bool giveUpForSignals);
    static constexpr int kGaveUp = -1;
    // The last frame, colours reset, cursor shown, original modes; errors are ignored. From a
    // signal, each write waits a bounded time and the frame is left out if the program's thread
    // is sending one.
    void restoreTerminal(bool fromSignal);
    void enterModes();
    void readWindowSize();
    // The terminal failed while running (EIO: hung up). Ends the program as a hang-up does, by
    // SIGHUP; where SIGHUP is ignored, with a message and status 1.
    [[noreturn]] void terminalGone(int error);
    // Reads what the keyboard has into the decoder, waiting up to `timeoutMillis` (-1: for
    // ever) for the first byte. False when nothing came in that time.
    bool readKeyboard(int timeoutMillis);
    // After a keystroke is taken: when nothing more waits, peeks say so at once and the frame
    // thread watches the keyboard again.
    void keystrokeTaken();

    int input_;
    int output_;
    int writer_;  // output_ opened again, non-blocking, or output_ itself where that fails
    pid_t owner_;
    termios original_;
    termios runningModes_;  // with ISIG as at start: see runningModesNow
    std::atomic<bool> ctrlKeysAsKeys_;
    termios runningModesNow() const;
    // The renderer's restore, prepared for an ending that cannot take the frame lock: sync end,
    // colours reset, cursor shown; and the same with a block cursor's shape ended.
    std::string restoreBytes_;
    std::string restoreBytesAfterBlock_;

    std::mutex frameLock_;  // the renderer, copy_, frame_ and the screen's size
    Renderer renderer_;
    ScreenCopy copy_;  // the screen as the frame being sent found it
    std::string frame_;
    std::atomic<bool> forgetTerminal_{false};  // resized or resumed: repaint in full
    std::atomic<int> windowColumns_;
    std::atomic<int> windowRows_;
    std::atomic<bool> active_{false};  // between start and finish, while the terminal is there

    // The program's thread alone reads keys.
    KeyDecoder decoder_;
    const int escapeDelayMillis_;   // how long an undecided byte waits for the next
    timespec bytesPendingSince_{};  // when the last byte came while the decoder awaits more

    FrameThread frameThread_;
};

}  // namespace platform::terminal
