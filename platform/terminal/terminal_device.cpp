#include "terminal_device.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cursor_query.h"
#include "locale_charset.h"
#include "platform/device.h"
#include "signal_events.h"
#include "tty.h"
#include "xterm_questions.h"

namespace platform::terminal {
namespace {

constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 25;
constexpr int kExitTerminalGone = 1;
constexpr long kNanosPerMilli = 1000000;
// How long the start-up waits for the terminal to say where its cursor is: a terminal answers
// in a few milliseconds, over ssh in a round trip. An answer later than this comes as bytes a
// peek counts as a key (a polling program would take it for a keypress), so the bound is
// generous; only a terminal that never answers pays it in full.
constexpr int kCursorAnswerWaitMillis = 1000;
constexpr int kModeReset = 2;  // DECRQM's answer for a mode that is off

// A write gives up waiting for the terminal once the terminal is handed back; a frame also for
// a quit or stop, which the frame thread then acts on, and when the frame thread is stopping.
bool handedBack(void*) { return terminalHandedBack(); }

// CONIO_COLORS=exact: plain text in the old console's light grey on black.
bool exactColorsAsked() {
    const char* colors = std::getenv("CONIO_COLORS");
    return colors != nullptr && std::strcmp(colors, "exact") == 0;
}

// CONIO_CTRL_KEYS set and not "0": Ctrl+C, Ctrl+Z and Ctrl+\ are keys from the start.
bool ctrlKeysAsKeysFromEnvironment() {
    const char* setting = std::getenv("CONIO_CTRL_KEYS");
    return setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
}

void sleepMilliseconds(uint32_t millis) {
    timespec wanted{static_cast<time_t>(millis / 1000),
                    static_cast<long>(millis % 1000) * kNanosPerMilli};
    timespec left{};
    while (nanosleep(&wanted, &left) == -1 && errno == EINTR) wanted = left;
}

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::start(const Options& options, std::string* error) {
    // Started in the background: the shell's modes and size are read once it is ours.
    waitForForeground(options.inputFd);
    termios original{};
    if (int rc = readModes(options.inputFd, &original)) {
        *error = std::string("the keyboard is not a terminal: ") + std::strerror(rc);
        return nullptr;
    }
    Capabilities caps;
    if (!loadCapabilities(options.term, &caps, error)) return nullptr;
    int columns = kFallbackColumns, rows = kFallbackRows;
    windowSize(options.outputFd, &columns, &rows);
    const bool utf8 = options.utf8 < 0 ? localeIsUtf8() : options.utf8 != 0;
    const bool exactColors =
        options.exactColors < 0 ? exactColorsAsked() : options.exactColors != 0;

    std::unique_ptr<TerminalDevice> device(
        new TerminalDevice(options, original, std::move(caps), utf8, exactColors, columns, rows));
    if (!device->frameThread_.open()) {
        *error = std::string("cannot make the frame thread's descriptors: ") + std::strerror(errno);
        return nullptr;
    }
    // Held until the frame thread runs: a signal that comes meanwhile is acted on then, as it
    // would have been, and the modes change with SIGTTOU held.
    const HeldSignals held;
    SignalSetup signals;
    signals.owner = device->owner_;
    signals.inputFd = device->input_;
    signals.restoreFd = device->writer_ != device->output_ ? device->writer_ : -1;
    signals.wakeFd = device->frameThread_.doorbell();
    signals.original = original;
    signals.restoreBytes = device->renderer_.restoreBytes(false);
    signals.restoreBytesAfterBlock = device->renderer_.restoreBytes(true);
    if (!installSignalHandlers(signals, held, error)) return nullptr;
    if (int rc = applyModes(device->input_, device->runningModesNow())) {
        uninstallSignalHandlers();
        *error = std::string("cannot set the terminal's modes: ") + std::strerror(rc);
        return nullptr;
    }
    if (options.askCursorPosition) device->startWhereTheCursorIs(true);
    device->active_ = true;
    if (!device->frameThread_.start(*device, device->input_, device->readiness_)) {
        device->active_ = false;
        applyModes(device->input_, original);
        uninstallSignalHandlers();
        *error = "cannot start the frame thread";
        return nullptr;
    }
    return device;
}

TerminalDevice::TerminalDevice(const Options& options, const termios& original, Capabilities caps,
                               bool utf8, bool exactColors, int columns, int rows)
    : BufferedDevice(columns, rows),
      input_(options.inputFd),
      output_(options.outputFd),
      writer_(openNonBlockingWriter(options.outputFd, options.path)),
      owner_(getpid()),
      original_(original),
      runningModes_(runningModes(original)),
      ctrlKeysAsKeys_(ctrlKeysAsKeysFromEnvironment()),
      // The screen starts blank in its plain attribute: that text is the terminal's own colours.
      renderer_(std::move(caps), utf8, {ScreenBuffer::kBlankAttr, !exactColors}),
      windowColumns_(columns),
      windowRows_(rows),
      keys_(options.inputFd, renderer_.capabilities().keys, readiness_,
            escapeDelayMillis(std::getenv("ESCDELAY")), *this) {
    if (writer_ < 0) writer_ = output_;
    buffer_.watchWrites(frameThread_);
    reserveCopies();
    // What the terminal shows of the screen is nothing yet: the blank screen stands for it.
    shownCopy_.take(buffer_, false);
    shownScrollLines_.store(shownCopy_.screenScrollLines, std::memory_order_relaxed);
    restoreBytes_ = renderer_.restoreBytes(false);
    restoreBytesAfterBlock_ = renderer_.restoreBytes(true);
    // The screen's size, clamped; the window may be larger.
    frame_.reserve(renderer_.largestFrame(buffer_.columns(), buffer_.rows()));
}

TerminalDevice::~TerminalDevice() {
    finish();
    frameThread_.stop();
    if (&installedDevice() == this) installDevice(nullptr);
    if (writer_ != output_) close(writer_);
}

void TerminalDevice::finish() {
    if (!active_ || getpid() != owner_) return;
    frameThread_.stop();
    restoreTerminal(false);
    active_ = false;
    uninstallSignalHandlers();
    // What came while finishing takes effect now, as it would have while running.
    if (const int sig = takeQuitSignal()) actOnSignalByDefault(sig);
    if (takeSignalEvents() & kStopRequested) actOnSignalByDefault(SIGTSTP);
}

void TerminalDevice::flush() {
    if (!active_) return;
    std::lock_guard lock(frameLock_);
    if (int rc = sendFrameLocked(-1, false); rc > 0) terminalGone(rc);
}

bool TerminalDevice::frameGivesUp(void* self) {
    return terminalHandedBack() || quitOrStopPending() ||
           static_cast<TerminalDevice*>(self)->frameThread_.stopping();
}

void TerminalDevice::keysWhileWriting(void* self) {
    // A key typed while the terminal takes nothing is still seen by a peek.
    static_cast<TerminalDevice*>(self)->readiness_.set(KeyReadiness::kBytesWaiting);
}

int TerminalDevice::writeToTerminal(const char* data, std::size_t size, int waitLimitMillis,
                                    bool giveUpForSignals) {
    WriteWait wait;
    wait.limitMillis = waitLimitMillis;
    wait.giveUp = giveUpForSignals ? frameGivesUp : handedBack;
    wait.context = this;
    if (!readiness_.keyMayWait()) {
        wait.inputFd = input_;
        wait.inputReady = keysWhileWriting;
    }
    return writeBounded(writer_, data, size, wait);
}

int TerminalDevice::sendFrameLocked(int waitLimitMillis, bool concurrent) {
    // Changes after this count get a frame of their own.
    const uint64_t changes = frameThread_.changeCount();
    copy_.take(buffer_, concurrent, shownCopy_.screenScrollLines);
    return sendCopyLocked(copy_, changes, waitLimitMillis);
}

int TerminalDevice::sendCopyLocked(ScreenCopy& copy, uint64_t changes, int waitLimitMillis) {
    if (handedOver_.load(std::memory_order_relaxed)) {
        // A child has the terminal: nothing goes out, and the take-back repaints in full.
        if (changes > frameThread_.shownCount()) frameThread_.shown(changes);
        return 0;
    }
    if (forgetTerminal_.exchange(false)) renderer_.forgetTerminal();
    const bool sameLayout = copy.columns == shownCopy_.columns && copy.rows == shownCopy_.rows;
    if (frameBufferHandedOut_.load(std::memory_order_relaxed)) {
        // A cell that differs from what was shown, marked or not, was put there by the program;
        // through the buffer, it stays written from then on.
        if (!sameLayout) touchedThroughBuffer_.assign(copy.cellCount(), 0);
        touchedThroughBuffer_.resize(copy.cellCount(), 0);
        for (std::size_t i = 0; i < copy.cellCount(); ++i) {
            if (sameLayout && copy.cells[i] != shownCopy_.cells[i]) touchedThroughBuffer_[i] = 1;
            copy.written[i] |= touchedThroughBuffer_[i];
        }
    }
    copy.scrolledSince(shownCopy_);
    frame_.clear();
    renderer_.renderFrame(copy, windowColumns(), windowRows(), frame_);
    // Never back: a state older than the one shown is not counted as shown.
    if (changes > frameThread_.shownCount()) frameThread_.shown(changes);
    std::swap(copy, shownCopy_);
    shownScrollLines_.store(shownCopy_.screenScrollLines, std::memory_order_relaxed);
    noteBlockShapeShown(renderer_.blockShapeShown());
    if (frame_.empty()) return 0;
    const int rc = writeToTerminal(frame_.data(), frame_.size(), waitLimitMillis, true);
    // Cut short: what the terminal shows is no longer known.
    if (rc == kWriteGaveUp) renderer_.forgetTerminal();
    return rc;
}

FrameThread::FrameResult TerminalDevice::sendFrame(FrameAction action, bool bell) {
    using Result = FrameThread::FrameResult;
    std::unique_lock lock(frameLock_, std::try_to_lock);
    if (!lock.owns_lock()) return Result::kBusy;
    int rc = 0;
    switch (action) {
        case FrameAction::kSendHanded: {
            uint64_t changes;
            {
                std::lock_guard handoff(handoffLock_);
                std::swap(handed_, copy_);
                changes = handedChanges_;
            }
            // A copy handed before the screen was last seen still is older than what is shown.
            if (changes >= frameThread_.shownCount()) rc = sendCopyLocked(copy_, changes, -1);
            break;
        }
        case FrameAction::kSendStill: {
            const uint64_t changes = frameThread_.changeCount();
            copy_.take(buffer_, true, shownCopy_.screenScrollLines);
            // Changed while it was copied: not one state, so not sent.
            if (frameThread_.changeCount() != changes) return Result::kChanged;
            rc = sendCopyLocked(copy_, changes, -1);
            break;
        }
        case FrameAction::kRepaint:
            renderer_.forgetTerminal();
            copy_ = shownCopy_;
            rc = sendCopyLocked(copy_, frameThread_.shownCount(), -1);
            break;
        case FrameAction::kBellOnly:
        case FrameAction::kNone:
            break;
    }
    if (rc == 0 && bell && !handedOver_.load(std::memory_order_relaxed)) {
        const std::string& bellBytes = renderer_.capabilities().bell;
        rc = writeToTerminal(bellBytes.data(), bellBytes.size(), -1, true);
    }
    if (rc > 0) terminalGone(rc);
    return rc == 0 ? Result::kSent : Result::kFailed;
}

void TerminalDevice::handCopy() {
    {
        std::lock_guard handoff(handoffLock_);
        handedChanges_ = frameThread_.changeCount();
        handed_.take(buffer_, false, shownScrollLines_.load(std::memory_order_relaxed));
    }
    frameThread_.takeCopyRequest();
    frameThread_.copyHanded();
}

void TerminalDevice::startUpFinished() { installRemainingSignalHandlers(); }

void TerminalDevice::waitBegins() {
    // A wait is a pause: what the program left is shown at once.
    if (frameThread_.changeCount() != frameThread_.shownCount() ||
        frameBufferHandedOut_.load(std::memory_order_relaxed)) {
        handCopy();
    }
    frameThread_.programWaits(true);
}

uint16_t TerminalDevice::getBuf(void** buffer, uint16_t* length, uint16_t handle) {
    const uint16_t rc = buffer_.getBuf(buffer, length, handle);
    if (rc == SERVICE_OK) {
        frameBufferHandedOut_.store(true, std::memory_order_relaxed);
        frameThread_.bufferHandedOut();
    }
    return rc;
}

void TerminalDevice::restoreTerminal(bool fromSignal) {
    // A slow terminal gets the last frame; one that has stopped reading does not hold the
    // ending up: what it has not taken is thrown away, so the restore gets through.
    const int limit = kRestoreWaitMillis;
    std::unique_lock lock(frameLock_, std::defer_lock);
    // From a signal, the program's thread may hold the lock, sending to a terminal that reads
    // nothing: the frame is left out then, and the restore is the one prepared for what the
    // last frame left.
    if (fromSignal ? lock.try_lock() : (lock.lock(), true)) {
        if (sendFrameLocked(limit, fromSignal) == kWriteGaveUp) discardOutput(output_);
        frame_.clear();
        renderer_.appendRestore(frame_);
        noteBlockShapeShown(renderer_.blockShapeShown());
        writeToTerminal(frame_.data(), frame_.size(), kRestoreWaitMillis, false);
    } else {
        const std::string& bytes = blockShapeNoted() ? restoreBytesAfterBlock_ : restoreBytes_;
        writeToTerminal(bytes.data(), bytes.size(), kRestoreWaitMillis, false);
    }
    applyModesFromAnyGroup(input_, original_);
}

bool TerminalDevice::handOver() {
    if (!active_ || getpid() != owner_ || handedOver_) return false;
    {
        std::lock_guard lock(frameLock_);
        sendFrameLocked(-1, false);
        frame_.clear();
        // The child's text starts at the console's cursor where the frames left the terminal's
        // unsure (hidden), and the take-back can tell whether the child moved it.
        renderer_.placeUnsureCursor(buffer_.cursorRow(), buffer_.cursorColumn(),
                                    std::min(buffer_.rows(), windowRows()),
                                    std::min(buffer_.columns(), windowColumns()), frame_);
        renderer_.appendRestore(frame_);
        noteBlockShapeShown(renderer_.blockShapeShown());
        writeToTerminal(frame_.data(), frame_.size(), kRestoreWaitMillis, false);
        if (!renderer_.terminalCursor(&handedOverRow_, &handedOverColumn_)) {
            handedOverRow_ = handedOverColumn_ = -1;
        }
        // Under the lock: a frame the frame thread sends after this sees it.
        handedOver_ = true;
    }
    applyModesFromAnyGroup(input_, original_);
    return true;
}

bool TerminalDevice::takeBack() {
    if (!active_ || getpid() != owner_ || !handedOver_) return false;
    enterModes();
    {
        std::lock_guard lock(frameLock_);
        handedOver_ = false;
        renderer_.forgetTerminal();
    }
    // The child may have moved the cursor anywhere; the program goes on from there. A child
    // that never wrote to the terminal (popen's reader) left it where it was: the program's
    // own text meanwhile has moved the console's cursor, which stays.
    startWhereTheCursorIs(false, handedOverRow_, handedOverColumn_);
    flush();
    return true;
}

void TerminalDevice::startWhereTheCursorIs(bool askXterm, int unmovedRow, int unmovedColumn) {
    int row = 0, column = 0;
    std::string typed;
    askXterm = askXterm && renderer_.capabilities().xtermQuestions;
    std::string questions;
    if (askXterm) questions = std::string(kShapeQuery) + kAltEscapeQuery;
    const bool answered = askCursorPosition(input_, writer_, kCursorAnswerWaitMillis, &row, &column,
                                            &typed, questions);
    if (askXterm) {
        // Their answers came ahead of the position's, if at all, among the keys typed meanwhile.
        bool changed = false;
        const ShapeReport shape = findShapeReport(typed);
        if (shape.found == ShapeReport::kWhole) {
            typed.erase(shape.start, shape.length);
            if (shape.shape > 0) {
                renderer_.endBlocksWithShape(shape.shape);
                changed = true;
            }
        }
        const AltEscapeReport alt = findAltEscapeReport(typed);
        if (alt.found) {
            typed.erase(alt.start, alt.length);
            if (alt.state == kModeReset) {
                renderer_.setAltSendsEscape();
                changed = true;
            }
        }
        if (changed) restoreBytesChanged();
    }
    if (answered && (row != unmovedRow || column != unmovedColumn)) {
        buffer_.setCurPos(static_cast<uint16_t>(std::min(row, buffer_.rows() - 1)),
                          static_cast<uint16_t>(std::min(column, buffer_.columns() - 1)), 0);
    }
    keys_.typedAhead(typed, !answered);
}

void TerminalDevice::restoreBytesChanged() {
    restoreBytes_ = renderer_.restoreBytes(false);
    restoreBytesAfterBlock_ = renderer_.restoreBytes(true);
    replaceRestoreBytes(restoreBytes_, restoreBytesAfterBlock_);
}

termios TerminalDevice::runningModesNow() const {
    termios modes = runningModes_;
    if (ctrlKeysAsKeys_.load()) modes.c_lflag &= ~ISIG;
    return modes;
}

void TerminalDevice::enterModes() {
    if (int rc = applyModesFromAnyGroup(input_, runningModesNow())) {
        if (rc == EIO) terminalGone(rc);
    }
}

void TerminalDevice::terminalGone(int error) {
    // Both threads may find the terminal gone at once; the first ends the process, the other
    // waits for that.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    active_ = false;
    uninstallSignalHandlers();
    applyModesFromAnyGroup(input_, original_);
    struct sigaction hangup {};
    sigaction(SIGHUP, nullptr, &hangup);
    if (hangup.sa_handler != SIG_IGN) actOnSignalByDefault(SIGHUP);
    std::fprintf(stderr, "%s: the terminal has gone away: %s\n", program_invocation_short_name,
                 std::strerror(error));
    // Not exit: this may run while the program is exiting already, or on the frame thread.
    std::fflush(nullptr);
    _exit(kExitTerminalGone);
}

void TerminalDevice::readWindowSize() {
    int columns = 0, rows = 0;
    if (windowSize(output_, &columns, &rows)) {
        windowColumns_ = columns;
        windowRows_ = rows;
    }
    forgetTerminal_ = true;
}

void TerminalDevice::endBySignal(int sig) {
    restoreTerminal(true);
    active_ = false;
    actOnSignalByDefault(sig);
    // Not reached: the signal's default action ends the process.
    _exit(128 + sig);
}

bool TerminalDevice::handleSignalEvents() {
    if (const int sig = takeQuitSignal()) endBySignal(sig);
    uint32_t events = takeSignalEvents();
    if (events == 0) return false;
    if (handedOver_) {
        // A child has the terminal: a stop stops this process with it, and the terminal, its
        // modes and a resume are the child's; a resize is seen at the take-back.
        if (events & kStopRequested) actOnSignalByDefault(SIGTSTP);
        if (const int sig = takeQuitSignal()) endBySignal(sig);
        readWindowSize();
        return false;
    }
    if (events & kStopRequested) {
        restoreTerminal(true);
        actOnSignalByDefault(SIGTSTP);
        // Continued (perhaps by a shell that sent SIGTERM first), or never stopped (an
        // orphaned process group): a quit now, or the modes again and a full repaint.
        if (const int sig = takeQuitSignal()) endBySignal(sig);
        events |= kContinued;
    }
    if (events & kContinued) enterModes();
    readWindowSize();
    return true;
}

uint16_t TerminalDevice::setMode(const VIOMODEINFO* mode, uint16_t handle) {
    std::lock_guard lock(frameLock_);
    const uint16_t rc = buffer_.setMode(mode, handle);
    if (rc == SERVICE_OK) {
        // The new mode is blank all over: the terminal is cleared and every cell is sent.
        renderer_.clearBeforeNextFrame();
        // A larger screen, larger frames and copies: reserved now rather than while painting.
        frame_.reserve(renderer_.largestFrame(buffer_.columns(), buffer_.rows()));
        std::lock_guard handoff(handoffLock_);
        reserveCopies();
    }
    return rc;
}

void TerminalDevice::reserveCopies() {
    // Room for the screen's size only (a start-up that maps the largest pays system calls
    // for it); setMode makes room for a larger one.
    copy_.reserveFor(buffer_);
    shownCopy_.reserveFor(buffer_);
    handed_.reserveFor(buffer_);
    touchedThroughBuffer_.reserve(copy_.cells.capacity());
}

uint16_t TerminalDevice::setCodePage(uint16_t codePage, uint16_t handle) {
    uint16_t rc;
    {
        std::lock_guard lock(frameLock_);
        rc = buffer_.setCodePage(codePage, handle);
        // Cells already shown are sent again in the new page's characters.
        if (rc == SERVICE_OK) renderer_.setCodePage(buffer_.codePage());
    }
    if (rc == SERVICE_OK) {
        keys_.setCodePage(buffer_.codePage());
        frameThread_.noteChange();
    }
    return rc;
}

uint16_t TerminalDevice::peekKey(KBDKEYINFO* key, uint16_t handle) {
    // A frame is due while the program keeps drawing: this poll is a pause to show.
    if (active_) {
        if (readiness_.has(KeyReadiness::kFrameWanted)) handCopy();
        // While a child has the terminal, its keys are its own.
        if (!handedOver_.load(std::memory_order_relaxed)) keys_.checkSeenBytes();
    }
    return keys_.peek(key, handle);
}

uint16_t TerminalDevice::readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    if (!active_) {
        // Finished: the screen is only memory, and no key comes.
        if (handle != 0) return SERVICE_BAD_HANDLE;
        if (key == nullptr) return SERVICE_BAD_ARGUMENT;
        if (wait != KBD_WAIT && wait != KBD_NOWAIT) return SERVICE_BAD_ARGUMENT;
        *key = KBDKEYINFO{};
        return wait == KBD_WAIT ? SERVICE_NO_KEY : SERVICE_OK;
    }
    return keys_.read(key, wait, handle);
}

uint16_t TerminalDevice::setCtrlKeys(bool asKeys, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    ctrlKeysAsKeys_ = asKeys;
    if (!active_) return SERVICE_OK;
    return applyModesFromAnyGroup(input_, runningModesNow()) == 0 ? SERVICE_OK
                                                                  : SERVICE_DEVICE_ERROR;
}

uint16_t TerminalDevice::beep(uint32_t, uint32_t duration) {
    // The bell follows the screen as the program left it before beeping.
    if (active_) {
        handCopy();
        frameThread_.requestBell();
    }
    // A terminal bell has no pitch; the duration is kept, as the program waits for the beep.
    sleepMilliseconds(duration);
    return SERVICE_OK;
}

uint16_t TerminalDevice::sleep(uint32_t milliseconds) {
    // A sleep is a wait: what the program left goes out at once, not when the screen is still.
    if (active_) waitBegins();
    sleepMilliseconds(milliseconds);
    if (active_) waitEnds();
    return SERVICE_OK;
}

uint16_t TerminalDevice::toneOn(uint32_t) {
    // As a beep's: the bell follows the screen as the program left it.
    if (active_) {
        handCopy();
        frameThread_.requestBell();
    }
    return SERVICE_OK;
}

}  // namespace platform::terminal
