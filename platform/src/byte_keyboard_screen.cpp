/*
 * Offers a stdio stream as the keyboard of a buffered screen, one byte per keystroke with scan
 * code 0. peekKey and readKey both fetch through nextByte, which handles interrupted reads and
 * keeps the end of the input in ended_. A peek pushes its byte back, so the next peek or read gets
 * the same one. Beeps make no sound but last as long as asked.
 */
#include "platform/byte_keyboard_screen.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace platform {
namespace {

// Whether a read would not wait: bytes in the stream's buffer, or on its descriptor (or its end).
bool readable(std::FILE* stream) {
#ifdef __GLIBC__
    // poll sees just the descriptor, so bytes stdio has already taken in, or that peekKey pushed
    // back, must be looked for here first.
    if (stream->_IO_read_ptr < stream->_IO_read_end) return true;
#endif
    pollfd ready{fileno(stream), POLLIN, 0};
    int rc;
    do rc = poll(&ready, 1, 0);
    while (rc == -1 && errno == EINTR);
    // A hang-up or a failed poll also counts as readable: getc then runs and finds the end.
    return rc != 0;
}

}  // namespace

ByteKeyboardScreen::ByteKeyboardScreen(std::FILE* input, int columns, int rows)
    : BufferedDevice(columns, rows), input_(input) {}

int ByteKeyboardScreen::nextByte(bool wait) {
    if (ended_ || (!wait && !readable(input_))) return -1;
    for (;;) {
        errno = 0;
        const int byte = std::getc(input_);
        if (byte != EOF) return byte;
        if (std::ferror(input_) && (errno == EINTR || errno == EAGAIN)) {
            std::clearerr(input_);
            if (errno == EINTR) continue;
            return -1;
        }
        // The end of the input, or a stream that cannot be read: no key can come from it.
        ended_ = true;
        return -1;
    }
}

uint16_t ByteKeyboardScreen::peekKey(KBDKEYINFO* key, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    const int byte = nextByte(false);
    if (byte >= 0) {
        std::ungetc(byte, input_);
        key->character = static_cast<uint8_t>(byte);
    }
    // At the end of the input a peek reports a waiting key with character 0, so a polling caller
    // goes on to read, and a waiting read answers SERVICE_NO_KEY.
    if (byte >= 0 || ended_) key->fbStatus = KEY_STATUS_WAITING;
    return SERVICE_OK;
}

uint16_t ByteKeyboardScreen::readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    if (wait != KBD_WAIT && wait != KBD_NOWAIT) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    const int byte = nextByte(wait == KBD_WAIT);
    if (byte < 0) return ended_ && wait == KBD_WAIT ? SERVICE_NO_KEY : SERVICE_OK;
    key->character = static_cast<uint8_t>(byte);
    key->fbStatus = KEY_STATUS_WAITING;
    return SERVICE_OK;
}

uint16_t ByteKeyboardScreen::beep(uint32_t, uint32_t duration) { return sleep(duration); }

uint16_t ByteKeyboardScreen::sleep(uint32_t milliseconds) {
    timespec wanted{static_cast<time_t>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep puts the time left back into wanted, so an interrupted sleep resumes and does not
    // start over.
    while (nanosleep(&wanted, &wanted) == -1 && errno == EINTR) {
    }
    return SERVICE_OK;
}

}  // namespace platform
