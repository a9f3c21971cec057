#include "terminal_device.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/device.h"
#include "tty.h"

namespace platform::terminal {
namespace {

constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 25;
constexpr int kExitTerminalGone = 1;
constexpr long kNanosPerMilli = 1000000;

// The locale's character set as the environment sets it, without changing the program's own
// locale.
bool localeIsUtf8() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

void sleepMilliseconds(uint32_t millis, void (*whileWaiting)(void*), void* context) {
    timespec wanted{static_cast<time_t>(millis / 1000),
                    static_cast<long>(millis % 1000) * kNanosPerMilli};
    timespec left{};
    while (nanosleep(&wanted, &left) == -1 && errno == EINTR) {
        wanted = left;
        whileWaiting(context);
    }
}

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::start(const Options& options, std::string* error) {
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

    std::unique_ptr<TerminalDevice> device(
        new TerminalDevice(options, original, std::move(caps), utf8, columns, rows));
    if (!installSignalHandlers(device->input_, device->output_, original, device->restoreBytes_,
                               error)) {
        return nullptr;
    }
    if (int rc = applyModes(device->input_, device->runningModes_)) {
        uninstallSignalHandlers();
        *error = std::string("cannot set the terminal's modes: ") + std::strerror(rc);
        return nullptr;
    }
    device->active_ = true;
    return device;
}

TerminalDevice::TerminalDevice(const Options& options, const termios& original, Capabilities caps,
                               bool utf8, int columns, int rows)
    : MemoryScreen(columns, rows),
      input_(options.inputFd),
      output_(options.outputFd),
      original_(original),
      runningModes_(runningModes(original)),
      renderer_(std::move(caps), utf8),
      written_(static_cast<std::size_t>(kMaxSize) * kMaxSize, 0),
      windowColumns_(columns),
      windowRows_(rows) {
    const Capabilities& c = renderer_.capabilities();
    restoreBytes_ = std::string(kSyncEnd) + c.resetAttributes + c.normalCursor;
    // The screen's size, clamped; the window may be larger.
    frame_.reserve(renderer_.largestFrame(MemoryScreen::columns(), MemoryScreen::rows()));
}

TerminalDevice::~TerminalDevice() {
    finish();
    if (&installedDevice() == this) installDevice(nullptr);
}

void TerminalDevice::finish() {
    if (!active_) return;
    restoreTerminal();
    active_ = false;
    uninstallSignalHandlers();
}

void TerminalDevice::restoreTerminal() {
    frame_.clear();
    renderer_.renderFrame(*this, written_.data(), windowColumns_, windowRows_, frame_);
    // A block the program asked for ends; no shape is sent otherwise.
    renderer_.appendShapeRestore(frame_);
    if (writeAll(output_, frame_.data(), frame_.size()) == 0) {
        writeAll(output_, restoreBytes_.data(), restoreBytes_.size());
    }
    applyModes(input_, original_);
}

void TerminalDevice::enterModes() {
    if (int rc = applyModes(input_, runningModes_)) {
        if (rc == EIO) terminalGone(rc);
    }
}

void TerminalDevice::send(const std::string& bytes) {
    if (!active_ || bytes.empty()) return;
    if (int rc = writeAll(output_, bytes.data(), bytes.size())) terminalGone(rc);
}

void TerminalDevice::sendFrame() {
    if (!active_) return;
    frame_.clear();
    renderer_.renderFrame(*this, written_.data(), windowColumns_, windowRows_, frame_);
    send(frame_);
}

void TerminalDevice::terminalGone(int error) {
    active_ = false;
    uninstallSignalHandlers();
    applyModes(input_, original_);
    struct sigaction hangup {};
    sigaction(SIGHUP, nullptr, &hangup);
    if (hangup.sa_handler != SIG_IGN) actOnSignalByDefault(SIGHUP);
    std::fprintf(stderr, "%s: the terminal has gone away: %s\n", program_invocation_short_name,
                 std::strerror(error));
    // Not exit: this may run while the program is exiting already.
    std::fflush(nullptr);
    _exit(kExitTerminalGone);
}

void TerminalDevice::readWindowSize() {
    int columns = 0, rows = 0;
    if (windowSize(output_, &columns, &rows)) {
        windowColumns_ = columns;
        windowRows_ = rows;
    }
}

void TerminalDevice::checkKeyboard() {
    const int waiting = bytesWaiting(input_);
    if (waiting < 0 && errno == EIO) terminalGone(errno);
    keyWaiting_ = waiting > 0;
}

void TerminalDevice::handleEvents() {
    SignalFlags& flags = signalFlags;
    // Cleared first: a signal from now on raises it again.
    flags.pending = 0;
    if (!active_) return;
    if (const int sig = flags.quitSignal) {
        finish();
        actOnSignalByDefault(sig);
        return;
    }
    bool frameNow = false;
    if (flags.stopRequested) {
        flags.stopRequested = 0;
        restoreTerminal();
        actOnSignalByDefault(SIGTSTP);
        // Continued, or never stopped (an orphaned process group): the modes again and a full
        // repaint, just below.
        flags.resumed = 1;
    }
    if (flags.resumed) {
        flags.resumed = 0;
        enterModes();
        readWindowSize();
        renderer_.forgetTerminal();
        frameNow = true;
    }
    if (flags.resized) {
        flags.resized = 0;
        readWindowSize();
        renderer_.forgetTerminal();
        frameNow = true;
    }
    if (flags.checkInput) {
        flags.checkInput = 0;
        const bool wasWaiting = keyWaiting_;
        checkKeyboard();
        if (keyWaiting_ && !wasWaiting) frameNow = true;
    }
    if (flags.frameDue) {
        flags.frameDue = 0;
        frameNow = true;
    }
    if (frameNow) sendFrame();
}

void TerminalDevice::markWritten(uint16_t row, uint16_t col, uint16_t count) {
    // Called after a write the memory screen accepted, so row and col are on the screen.
    const std::size_t start = static_cast<std::size_t>(row) * columns() + col;
    // One glyph, one cell: the painter's case, a single store.
    if (count == 1) [[likely]] {
        written_[start] = 1;
        return;
    }
    // A longer run stops at the last cell, as the write did.
    const std::size_t end = std::min(start + count, static_cast<std::size_t>(columns()) * rows());
    if (end > start) std::memset(written_.data() + start, 1, end - start);
}

void TerminalDevice::markRectangle(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right) {
    const int lastRow = std::min<int>(bottom, rows() - 1);
    const int lastCol = std::min<int>(right, columns() - 1);
    for (int r = top; r <= lastRow; ++r) {
        markWritten(static_cast<uint16_t>(r), left, static_cast<uint16_t>(lastCol - left + 1));
    }
}

uint16_t TerminalDevice::getMode(VIOMODEINFO* mode, uint16_t handle) {
    pump();
    return MemoryScreen::getMode(mode, handle);
}

uint16_t TerminalDevice::setMode(const VIOMODEINFO* mode, uint16_t handle) {
    const uint16_t rc = MemoryScreen::setMode(mode, handle);
    if (rc == SERVICE_OK) {
        // The new mode is blank all over: the terminal is cleared and every cell is sent.
        std::fill(written_.begin(), written_.begin() + columns() * rows(), 1);
        renderer_.clearBeforeNextFrame();
        // A larger screen, larger frames: reserved now rather than while painting.
        frame_.reserve(renderer_.largestFrame(columns(), rows()));
    }
    pump();
    return rc;
}

uint16_t TerminalDevice::getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) {
    pump();
    return MemoryScreen::getCurPos(row, col, handle);
}

uint16_t TerminalDevice::setCurPos(uint16_t row, uint16_t col, uint16_t handle) {
    const uint16_t rc = MemoryScreen::setCurPos(row, col, handle);
    pump();
    return rc;
}

uint16_t TerminalDevice::readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                                     uint16_t handle) {
    pump();
    return MemoryScreen::readCellStr(cells, length, row, col, handle);
}

uint16_t TerminalDevice::getBuf(void** buffer, uint16_t* length, uint16_t handle) {
    pump();
    return MemoryScreen::getBuf(buffer, length, handle);
}

uint16_t TerminalDevice::setCurType(const VIOCURSORINFO* cursor, uint16_t handle) {
    const uint16_t rc = MemoryScreen::setCurType(cursor, handle);
    pump();
    return rc;
}

uint16_t TerminalDevice::writeCharStrAttr(const char* chars, uint16_t count, uint16_t row,
                                          uint16_t col, const uint8_t* attr, uint16_t handle) {
    const uint16_t rc = MemoryScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    if (rc == SERVICE_OK) [[likely]]
        markWritten(row, col, count);
    pump();
    return rc;
}

uint16_t TerminalDevice::writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                                    uint16_t handle) {
    const uint16_t rc = MemoryScreen::writeNCell(cell, count, row, col, handle);
    if (rc == SERVICE_OK) [[likely]]
        markWritten(row, col, count);
    pump();
    return rc;
}

uint16_t TerminalDevice::scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                  uint16_t lines, const uint8_t* cell, uint16_t handle) {
    const uint16_t rc = MemoryScreen::scrollUp(top, left, bottom, right, lines, cell, handle);
    if (rc == SERVICE_OK) markRectangle(top, left, bottom, right);
    pump();
    return rc;
}

uint16_t TerminalDevice::scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                    uint16_t lines, const uint8_t* cell, uint16_t handle) {
    const uint16_t rc = MemoryScreen::scrollDown(top, left, bottom, right, lines, cell, handle);
    if (rc == SERVICE_OK) markRectangle(top, left, bottom, right);
    pump();
    return rc;
}

uint16_t TerminalDevice::peekKey(KBDKEYINFO* key, uint16_t handle) {
    pump();
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    // The key stays in the terminal's queue; only its presence is known, not its value.
    if (keyWaiting_) key->fbStatus = KEY_STATUS_WAITING;
    return SERVICE_OK;
}

uint16_t TerminalDevice::beep(uint32_t, uint32_t duration) {
    pump();
    sendFrame();
    send(renderer_.capabilities().bell);
    // A terminal bell has no pitch; the duration is kept, as the program waits for the beep.
    sleepMilliseconds(
        duration, [](void* self) { static_cast<TerminalDevice*>(self)->pump(); }, this);
    return SERVICE_OK;
}

}  // namespace platform::terminal
