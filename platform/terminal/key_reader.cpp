#include "key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "tty.h"

namespace platform::terminal {

KeyReader::KeyReader(int fd, const KeyStrings& keys, KeyReadiness& readiness, int escapeDelayMillis,
                     Owner& owner)
    : fd_(fd),
      decoder_(keys),
      readiness_(readiness),
      owner_(owner),
      escapeDelayMillis_(escapeDelayMillis) {}

void KeyReader::checkSeenBytes() {
    // The frame thread saw bytes arrive, but a read waiting beside it may have taken them since:
    // the keyboard is asked again (not read: a key only peeked at stays the terminal's, for the
    // shell after the program), so a peek never answers a key that a read would then wait for.
    if (!decoder_.hasKey() && readiness_.has(KeyReadiness::kBytesWaiting)) keystrokeTaken();
}

uint16_t KeyReader::peek(KBDKEYINFO* key, uint16_t handle) const {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    if (decoder_.hasKey()) {
        const Keystroke front = decoder_.frontKey();
        key->character = front.character;
        key->scanCode = front.scanCode;
        key->fbStatus = KEY_STATUS_WAITING;
    } else if (readiness_.has(KeyReadiness::kBytesWaiting)) {
        // Bytes wait in the terminal's queue, not yet read: what they are is not known.
        key->fbStatus = KEY_STATUS_WAITING;
    }
    return SERVICE_OK;
}

void KeyReader::typedAhead(const std::string& bytes, bool lateCursorReport) {
    if (lateCursorReport) decoder_.dropLateCursorReport();
    decoder_.feed(bytes.data(), bytes.size());
    if (decoder_.hasKey()) readiness_.set(KeyReadiness::kKeyHeld);
    if (decoder_.awaitingMore()) {
        // Half a sequence: a read looks for the rest, and decides it once the delay is up.
        clock_gettime(CLOCK_MONOTONIC, &bytesPendingSince_);
        readiness_.set(KeyReadiness::kBytesWaiting);
    }
    // Bytes the frame thread saw arrive may have been these, or a child's keys: when nothing
    // waits now, peeks say so and the keyboard is watched again.
    keystrokeTaken();
}

bool KeyReader::readKeyboard(int timeoutMillis) {
    pollfd ready{fd_, POLLIN, 0};
    const int rc = poll(&ready, 1, timeoutMillis);
    if (rc <= 0) return false;  // nothing in time, or a signal: the caller looks again
    if (!(ready.revents & POLLIN)) owner_.keyboardGone(EIO);
    char bytes[256];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    // End of file or an error: the terminal has hung up.
    if (n <= 0) owner_.keyboardGone(n < 0 ? errno : EIO);
    decoder_.feed(bytes, static_cast<std::size_t>(n));
    // Each byte that comes gives the undecided ones the whole delay again: a sequence whose
    // bytes arrive at most the delay apart is one key.
    if (decoder_.awaitingMore()) clock_gettime(CLOCK_MONOTONIC, &bytesPendingSince_);
    return true;
}

void KeyReader::keystrokeTaken() {
    // A keystroke decoded and not yet taken keeps the peek's word set, as waiting bytes do.
    if (decoder_.hasKey()) {
        readiness_.set(KeyReadiness::kKeyHeld);
        return;
    }
    readiness_.clear(KeyReadiness::kKeyHeld);
    if (decoder_.awaitingMore() || !readiness_.has(KeyReadiness::kBytesWaiting)) return;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0) {
        readiness_.clear(KeyReadiness::kBytesWaiting);
        owner_.keyboardDrained();
    }
}

uint16_t KeyReader::read(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    if (wait != KBD_WAIT && wait != KBD_NOWAIT) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    // Bytes already waiting are read even for KBD_NOWAIT: that costs no wait.
    if (!decoder_.hasKey()) readKeyboard(0);
    for (;;) {
        Keystroke taken{};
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
        const bool blocks = timeout != 0;
        if (blocks) owner_.waitBegins();
        const bool read = readKeyboard(timeout);
        if (blocks) owner_.waitEnds();
        if (!read && wait == KBD_NOWAIT) {
            keystrokeTaken();
            return SERVICE_OK;
        }
    }
}

}  // namespace platform::terminal
