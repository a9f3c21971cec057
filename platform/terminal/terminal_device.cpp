#include "terminal_device.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "locale_charset.h"
#include "platform/device.h"
#include "signal_events.h"
#include "tty.h"

namespace platform::terminal {
namespace {

constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 25;
constexpr int kExitTerminalGone = 1;
constexpr long kNanosPerMilli = 1000000;
// A write waiting for a terminal that takes nothing looks at the signal events this often.
constexpr int kWriteWaitSliceMillis = 100;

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
    if (!loadCapabilities(options.term, options.outputFd, &caps, error)) return nullptr;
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
    SignalSetup signals;
    signals.inputFd = device->input_;
    signals.restoreFd = device->writer_ != device->output_ ? device->writer_ : -1;
    signals.wakeFd = device->frameThread_.doorbell();
    signals.original = original;
    signals.restoreBytes = device->renderer_.restoreBytes(false);
    signals.restoreBytesAfterBlock = device->renderer_.restoreBytes(true);
    if (!installSignalHandlers(signals, error)) return nullptr;
    if (int rc = applyModesFromAnyGroup(device->input_, device->runningModesNow())) {
        uninstallSignalHandlers();
        *error = std::string("cannot set the terminal's modes: ") + std::strerror(rc);
        return nullptr;
    }
    device->active_ = true;
    if (!device->frameThread_.start(*device, device->input_)) {
        device->active_ = false;
        applyModesFromAnyGroup(device->input_, original);
        uninstallSignalHandlers();
        *error = "cannot start the frame thread";
        return nullptr;
    }
    return device;
}

TerminalDevice::TerminalDevice(const Options& options, const termios& original, Capabilities caps,
                               bool utf8, bool exactColors, int columns, int rows)
    : MarkedScreen(columns, rows),
      input_(options.inputFd),
      output_(options.outputFd),
      writer_(openNonBlockingWriter(options.outputFd)),
      owner_(getpid()),
      original_(original),
      runningModes_(runningModes(original)),
      ctrlKeysAsKeys_(ctrlKeysAsKeysFromEnvironment()),
      // The screen starts blank in its plain attribute: that text is the terminal's own colours.
      renderer_(std::move(caps), utf8, {MemoryScreen::kBlankAttr, !exactColors}),
      windowColumns_(columns),
      windowRows_(rows),
      decoder_(renderer_.capabilities().keys),
      escapeDelayMillis_(escapeDelayMillis(std::getenv("ESCDELAY"))) {
    if (writer_ < 0) writer_ = output_;
    noticeChangesIn(frameThread_);
    takeKeysFrom(&frameThread_.keyWaitingFlag());
    restoreBytes_ = renderer_.restoreBytes(false);
    restoreBytesAfterBlock_ = renderer_.restoreBytes(true);
    // Room for the largest screen, so taking a copy never allocates.
    const std::size_t largestScreen = static_cast<std::size_t>(kMaxSize) * kMaxSize;
    copy_.cells.reserve(largestScreen);
    copy_.written.reserve(largestScreen);
    // The screen's size, clamped; the window may be larger.
    frame_.reserve(renderer_.largestFrame(MemoryScreen::columns(), MemoryScreen::rows()));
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
    if (int rc = sendFrameLocked(-1); rc > 0) terminalGone(rc);
}

int TerminalDevice::writeToTerminal(const char* data, std::size_t size, int waitLimitMillis,
                                    bool giveUpForSignals) {
    timespec start{};
    if (waitLimitMillis >= 0) clock_gettime(CLOCK_MONOTONIC, &start);
    while (size > 0) {
        if (terminalHandedBack()) return kGaveUp;
        const ssize_t n = write(writer_, data, size);
        if (n > 0) [[likely]] {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing taken and no error: it would take nothing next time either.
        if (n == 0) return EIO;
        if (errno != EAGAIN) return errno;
        if (giveUpForSignals && quitOrStopPending()) return kGaveUp;
        int wait = kWriteWaitSliceMillis;
        if (waitLimitMillis >= 0) {
            const long left = waitLimitMillis - millisSince(start);
            if (left <= 0) return kGaveUp;
            wait = static_cast<int>(std::min<long>(wait, left));
        }
        pollfd room{writer_, POLLOUT, 0};
        poll(&room, 1, wait);
    }
    return 0;
}

int TerminalDevice::sendFrameLocked(int waitLimitMillis) {
    if (forgetTerminal_.exchange(false)) renderer_.forgetTerminal();
    // Changes after this count get a frame of their own.
    const uint64_t changes = frameThread_.changeCount();
    frame_.clear();
    copyInto(copy_);
    renderer_.renderFrame(copy_, windowColumns(), windowRows(), frame_);
    frameThread_.shown(changes);
    noteBlockShapeShown(renderer_.blockShapeShown());
    if (frame_.empty()) return 0;
    const int rc = writeToTerminal(frame_.data(), frame_.size(), waitLimitMillis, true);
    // Cut short: what the terminal shows is no longer known.
    if (rc == kGaveUp) renderer_.forgetTerminal();
    return rc;
}

bool TerminalDevice::sendFrame(bool bell) {
    std::unique_lock lock(frameLock_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    int rc = sendFrameLocked(-1);
    if (rc == 0 && bell) {
        const std::string& bellBytes = renderer_.capabilities().bell;
        rc = writeToTerminal(bellBytes.data(), bellBytes.size(), -1, true);
    }
    if (rc > 0) terminalGone(rc);
    return true;
}

void TerminalDevice::restoreTerminal(bool fromSignal) {
    const int limit = fromSignal ? kRestoreWaitMillis : -1;
    std::unique_lock lock(frameLock_, std::defer_lock);
    // From a signal, the program's thread may hold the lock, sending to a terminal that reads
    // nothing: the frame is left out then, and the restore is the one prepared for what the
    // last frame left.
    if (fromSignal ? lock.try_lock() : (lock.lock(), true)) {
        sendFrameLocked(limit);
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
    uint16_t rc;
    {
        std::lock_guard lock(frameLock_);
        rc = MarkedScreen::setMode(mode, handle);
        if (rc == SERVICE_OK) {
            // The new mode is blank all over: the terminal is cleared and every cell is sent.
            renderer_.clearBeforeNextFrame();
            // A larger screen, larger frames: reserved now rather than while painting.
            frame_.reserve(renderer_.largestFrame(columns(), rows()));
        }
    }
    if (rc == SERVICE_OK) frameThread_.noteChange();
    return rc;
}

uint16_t TerminalDevice::setCodePage(uint16_t codePage, uint16_t handle) {
    uint16_t rc;
    {
        std::lock_guard lock(frameLock_);
        rc = MarkedScreen::setCodePage(codePage, handle);
        // Cells already shown are sent again in the new page's characters.
        if (rc == SERVICE_OK) renderer_.setCodePage(this->codePage());
    }
    if (rc == SERVICE_OK) {
        decoder_.setCodePage(this->codePage());
        frameThread_.noteChange();
    }
    return rc;
}

uint16_t TerminalDevice::setCurType(const VIOCURSORINFO* cursor, uint16_t handle) {
    const uint16_t rc = MemoryScreen::setCurType(cursor, handle);
    if (rc == SERVICE_OK) frameThread_.noteChange();
    return rc;
}

uint16_t TerminalDevice::peekWaitingKey(KBDKEYINFO* key, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    if (decoder_.hasKey()) {
        const terminal::Keystroke front = decoder_.frontKey();
        key->character = front.character;
        key->scanCode = front.scanCode;
        key->fbStatus = KEY_STATUS_WAITING;
    } else if (frameThread_.keyBytesWaiting()) {
        // Bytes wait in the terminal's queue, not yet read: what they are is not known.
        key->fbStatus = KEY_STATUS_WAITING;
    }
    return SERVICE_OK;
}

bool TerminalDevice::readKeyboard(int timeoutMillis) {
    pollfd ready{input_, POLLIN, 0};
    const int rc = poll(&ready, 1, timeoutMillis);
    if (rc <= 0) return false;  // nothing in time, or a signal: the caller looks again
    if (!(ready.revents & POLLIN)) terminalGone(EIO);
    char bytes[256];
    const ssize_t n = read(input_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    // End of file or an error: the terminal has hung up.
    if (n <= 0) terminalGone(n < 0 ? errno : EIO);
    decoder_.feed(bytes, static_cast<std::size_t>(n));
    // Each byte that comes gives the undecided ones the whole delay again: a sequence whose
    // bytes arrive at most the delay apart is one key.
    if (decoder_.awaitingMore()) clock_gettime(CLOCK_MONOTONIC, &bytesPendingSince_);
    return true;
}

void TerminalDevice::keystrokeTaken() {
    // A keystroke decoded and not yet taken keeps the peek's flag set, as waiting bytes do.
    if (decoder_.hasKey()) {
        frameThread_.keyDecoded();
        return;
    }
    if (decoder_.awaitingMore() || !frameThread_.keyBytesWaiting()) return;
    pollfd ready{input_, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0) frameThread_.keyboardDrained();
}

uint16_t TerminalDevice::readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    if (!active_) return MemoryScreen::readKey(key, wait, handle);
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    if (wait != KBD_WAIT && wait != KBD_NOWAIT) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    // Bytes already waiting are read even for KBD_NOWAIT: that costs no wait.
    if (!decoder_.hasKey()) readKeyboard(0);
    for (;;) {
        terminal::Keystroke taken{};
        if (decoder_.takeKey(&taken)) {
            key->character = taken.character;
            key->scanCode = taken.scanCode;
            key->fbStatus = KEY_STATUS_WAITING;
            keystrokeTaken();
            return SERVICE_OK;
        }
        int timeout = wait == KBD_WAIT ? -1 : 0;
        if (decoder_.awaitingMore()) {
            // A lone ESC, or half a sequence: more bytes soon, or it is decided as it stands.
            const long left = escapeDelayMillis_ - millisSince(bytesPendingSince_);
            if (left <= 0) {
                decoder_.expire();
                continue;
            }
            if (wait == KBD_WAIT) timeout = static_cast<int>(left);
        }
        if (!readKeyboard(timeout) && wait == KBD_NOWAIT) {
            keystrokeTaken();
            return SERVICE_OK;
        }
    }
}

uint16_t TerminalDevice::setCtrlKeys(bool asKeys, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    ctrlKeysAsKeys_ = asKeys;
    if (!active_) return SERVICE_OK;
    return applyModesFromAnyGroup(input_, runningModesNow()) == 0 ? SERVICE_OK
                                                                  : SERVICE_DEVICE_ERROR;
}

uint16_t TerminalDevice::beep(uint32_t, uint32_t duration) {
    if (active_) frameThread_.requestBell();
    // A terminal bell has no pitch; the duration is kept, as the program waits for the beep.
    sleepMilliseconds(duration);
    return SERVICE_OK;
}

uint16_t TerminalDevice::toneOn(uint32_t frequency) {
    // A terminal cannot hold a tone, nor give it a pitch: the bell rings once as it starts.
    if (active_) frameThread_.requestBell();
    return MarkedScreen::toneOn(frequency);
}

}  // namespace platform::terminal
