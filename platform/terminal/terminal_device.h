// The terminal device: a screen buffer shown on a terminal, with the terminal's keyboard.
//
// It has three parts: the screen buffer, which the services write at memory speed and which
// marks the cells they write; the key reader, which takes bytes off the keyboard only when the
// program asks for a key; and the frame thread, which owns the terminal's output. A frame, the
// difference between one state of the screen and what the terminal shows, goes out in one
// write. Every frame is a state the program left: a copy the program's thread hands over where
// it pauses (it waits for a key, beeps, finishes; or polls the keyboard once a frame is due, or
// ends a call once it has drawn for a frame's time without a pause), or the screen as the frame
// thread finds it once it has been still for a moment (frame_policy.h). Nothing goes out while
// nothing changes. The signal handlers only record events for the frame thread, which acts on them
// (signal_events.h).
//
// The hot path (one glyph is six service calls) makes no system call, takes no lock and reads
// no clock: the services call the buffer's cursor calls and one-cell write directly, and the
// peek is one load of the key readiness word while nothing waits. A mode switch takes the frame
// lock, which rendering holds.
//
// One device runs at a time, because the signal handlers are the process's.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_thread.h"
#include "key_reader.h"
#include "platform/buffered_device.h"
#include "platform/key_readiness.h"
#include "renderer.h"
#include "screen_copy.h"

namespace platform::terminal {

class TerminalDevice final : public BufferedDevice,
                             private FrameThread::Client,
                             private KeyReader::Owner {
  public:
    struct Options {
        int inputFd = -1;            // the keyboard: modes are set and keys read here
        int outputFd = -1;           // the screen
        const char* term = nullptr;  // terminal type; nullptr: $TERM
        int utf8 = -1;  // send UTF-8: 1 yes, 0 no (ASCII), -1 when the locale's charset is UTF-8
        // Text in the screen's first attribute in light grey on black (1) rather than the
        // terminal's own colours (0); -1: as CONIO_COLORS says ("exact" for the former).
        int exactColors = -1;
        // Ask the terminal where its cursor is, and start the screen's cursor there (the
        // program's start-up does; a test that plays the terminal itself need not answer).
        bool askCursorPosition = false;
        // Where the screen's descriptor was opened ("/dev/tty"); nullptr: its name is looked up.
        const char* path = nullptr;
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
    // restores the original modes; afterwards the screen is only memory and no key comes. Safe to
    // call twice; does nothing in a process forked from the one that started it. Best effort: on a
    // terminal that has gone away it restores what it can and returns. A quit signal or a stop
    // that arrives meanwhile is acted on once the terminal is restored.
    void finish();

    // Sends the difference now, from the calling thread.
    void flush();

    // For a child program that uses the terminal (system(), popen, fork and exec): sends the
    // last frame, resets the colours, shows the cursor in the user's shape and puts the user's
    // modes back. Until takeBack nothing is sent, and a stop or resume leaves the terminal to
    // the child. False when the device is not running or has handed it over already.
    bool handOver();
    // Takes the terminal back from the child: the running modes again, the console's cursor
    // where the child left the terminal's (as the terminal answers; where the terminal's is
    // still where the hand-over left it, the console's stays where the program put it
    // meanwhile), and a repaint in full that assumes nothing about what the terminal shows.
    bool takeBack();

    // Takes the frame lock: the renderer's record and the frame follow the new size.
    uint16_t setMode(const VIOMODEINFO* mode, uint16_t handle) override;
    // What the program stores in the buffer is looked for in every frame, and while the
    // program is away from the library.
    uint16_t getBuf(void** buffer, uint16_t* length, uint16_t handle) override;
    // Without a system call: the keystroke already decoded, or only whether bytes wait. Hands
    // the frame thread a copy of the screen first when it has asked for one.
    uint16_t peekKey(KBDKEYINFO* key, uint16_t handle) override;
    // Reads the terminal's bytes (only now, so a key nobody reads stays for the shell) and
    // decodes one keystroke. KBD_WAIT blocks in poll() until one comes; KBD_NOWAIT returns at
    // once, without KEY_STATUS_WAITING when none is complete.
    uint16_t readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) override;
    // A new page: the renderer shows the cells and the key decoder turns typed characters
    // into codes in it.
    uint16_t setCodePage(uint16_t codePage, uint16_t handle) override;
    uint16_t beep(uint32_t frequency, uint32_t duration) override;
    uint16_t sleep(uint32_t milliseconds) override;
    // A terminal can neither hold a tone nor give it a pitch: the bell rings once as it starts,
    // and nothing waits.
    uint16_t toneOn(uint32_t frequency) override;
    uint16_t toneOff() override { return SERVICE_OK; }
    // Clears or sets the terminal's ISIG in the running modes, and applies them now.
    uint16_t setCtrlKeys(bool asKeys, uint16_t handle) override;

    const KeyReadiness* directKeys() override { return &readiness_; }

    int windowColumns() const { return windowColumns_.load(std::memory_order_relaxed); }
    int windowRows() const { return windowRows_.load(std::memory_order_relaxed); }

  private:
    TerminalDevice(const Options& options, const termios& original, Capabilities caps, bool utf8,
                   bool exactColors, int columns, int rows);

    // On the frame thread.
    bool handleSignalEvents() override;
    FrameThread::FrameResult sendFrame(FrameAction action, bool bell) override;
    void terminalHungUp() override { terminalGone(EIO); }
    // On the program's thread: the screen as it stands, for the frame thread to send.
    void handCopy() override;
    // The fatal signals rarely sent are caught from here on.
    void startUpFinished() override;
    // Makes room in the copies for the screen's size, so no copy allocates: under the frame
    // lock and the hand-over lock, or before the frame thread runs.
    void reserveCopies();
    // The key reader's.
    void keyboardDrained() override { frameThread_.keyboardDrained(); }
    [[noreturn]] void keyboardGone(int error) override { terminalGone(error); }
    void waitBegins() override;
    void waitEnds() override { frameThread_.programWaits(false); }
    [[noreturn]] void endBySignal(int sig);

    // Copies the screen (from the frame thread: `concurrent`), renders the copy into frame_ and
    // sends it; the frame lock is held.
    int sendFrameLocked(int waitLimitMillis, bool concurrent);
    // Renders `copy`, the state of change count `changes`, into frame_ and sends it; the copy
    // is then what the terminal shows. The frame lock is held.
    int sendCopyLocked(ScreenCopy& copy, uint64_t changes, int waitLimitMillis);
    // Writes to the terminal, waiting for room as long as `waitLimitMillis` (-1: as long as it
    // takes). 0, the errno that stopped it (EIO: the terminal has gone away), or kWriteGaveUp
    // when the wait ran out, a quit or stop came (with `giveUpForSignals`), or a fatal signal
    // has handed the terminal back.
    int writeToTerminal(const char* data, std::size_t size, int waitLimitMillis,
                        bool giveUpForSignals);
    static bool frameGivesUp(void* self);
    static void keysWhileWriting(void* self);
    // The last frame, colours reset, cursor shown, original modes; errors are ignored. From a
    // signal, each write waits a bounded time and the frame is left out if the program's thread
    // is sending one.
    void restoreTerminal(bool fromSignal);
    void enterModes();
    // Asks the terminal for its cursor, puts the screen's there (unless the terminal's stands at
    // `unmovedRow`, `unmovedColumn`), and hands what was typed meanwhile to the key reader. With
    // `askXterm` (at start-up), where terminfo's shapes are xterm's kind, the terminal is asked
    // too for the user's cursor shape, which then ends a block, and whether Alt sends ESC, which
    // is turned on while the program runs where it is off.
    void startWhereTheCursorIs(bool askXterm, int unmovedRow = -1, int unmovedColumn = -1);
    // The renderer's restore bytes changed (the start-up's questions were answered): for every
    // ending, a fatal signal's included.
    void restoreBytesChanged();
    void readWindowSize();
    // The terminal failed while running (EIO: hung up). Ends the program as a hang-up does, by
    // SIGHUP; where SIGHUP is ignored, with a message and status 1.
    [[noreturn]] void terminalGone(int error);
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

    KeyReadiness readiness_;  // what a peek may find; the key reader's and the frame thread's

    std::mutex frameLock_;  // the renderer, the copies below, frame_ and the screen's size
    Renderer renderer_;
    ScreenCopy shownCopy_;  // the state the terminal shows
    // Its total of whole-screen scroll lines, for a copy taken without the frame lock: the lines
    // scrolled off from there on go with it. Stale is safe: only more lines are copied.
    std::atomic<uint64_t> shownScrollLines_{0};
    ScreenCopy copy_;  // the state being sent
    // Cells the program has changed through the buffer, found by comparing copies.
    std::vector<uint8_t> touchedThroughBuffer_;
    std::atomic<bool> frameBufferHandedOut_{false};
    std::string frame_;

    // The copy handed over by the program's thread, not yet taken by the frame thread.
    std::mutex handoffLock_;
    ScreenCopy handed_;
    uint64_t handedChanges_ = 0;
    std::atomic<bool> forgetTerminal_{false};  // resized or resumed: repaint in full
    std::atomic<int> windowColumns_;
    std::atomic<int> windowRows_;
    std::atomic<bool> active_{false};      // between start and finish, while the terminal is there
    std::atomic<bool> handedOver_{false};  // a child has the terminal: nothing is sent
    // Where the hand-over left the terminal's cursor (-1: not known).
    int handedOverRow_ = -1;
    int handedOverColumn_ = -1;

    // The program's thread alone reads keys.
    KeyReader keys_;

    FrameThread frameThread_;
};

}  // namespace platform::terminal
