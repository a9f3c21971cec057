// The terminal's keyboard, as the program's thread reads it: bytes are taken off the terminal
// only when the program asks for a key (so a key nobody reads stays for the shell), decoded into
// keystrokes, and a peek answers from what is decoded or from the readiness word, with no
// system call.
//
// The readiness word is shared with the frame thread, which sets kBytesWaiting when it sees
// bytes arrive; the reader sets kKeyHeld while it holds a decoded keystroke, and clears both
// once every byte is read (then the frame thread is told to watch the keyboard again).
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "key_decoder.h"
#include "platform/key_readiness.h"
#include "platform/services.h"

namespace platform::terminal {

class KeyReader {
  public:
    // What the reader needs from the device.
    class Owner {
      public:
        // Every byte is read: the keyboard should be watched again.
        virtual void keyboardDrained() = 0;
        // The keyboard hung up or failed; does not return.
        [[noreturn]] virtual void keyboardGone(int error) = 0;
        // The program's thread is about to block waiting for a key, and is back from it.
        virtual void waitBegins() = 0;
        virtual void waitEnds() = 0;

      protected:
        ~Owner() = default;
    };

    // `escapeDelayMillis`: how long undecided bytes wait for the next one.
    KeyReader(int fd, const KeyStrings& keys, KeyReadiness& readiness, int escapeDelayMillis,
              Owner& owner);

    // Bytes read off the keyboard behind the reader's back (while the start-up, or a take-back
    // from a child, waited for the terminal's answer): decoded first, in the order typed. With
    // `lateCursorReport`, the terminal's answer to the cursor query may still come, and is then not
    // taken for a key.
    void typedAhead(const std::string& bytes, bool lateCursorReport);

    // Whether the bytes the frame thread saw arrive are still there, so the next peek knows
    // whether a key waits.
    void checkSeenBytes();
    // A peek: the decoded keystroke, or only that one is coming (half a sequence, or bytes not
    // read yet).
    uint16_t peek(KBDKEYINFO* key, uint16_t handle) const;
    // Reads and decodes one keystroke. KBD_WAIT blocks in poll() until one comes, telling the
    // owner each time it blocks; KBD_NOWAIT returns at once, without KEY_STATUS_WAITING when
    // none is complete.
    uint16_t read(KBDKEYINFO* key, uint16_t wait, uint16_t handle);

    // The page typed characters are turned into.
    void setCodePage(const CodePage& page) { decoder_.setCodePage(page); }

  private:
    // Reads what the keyboard has into the decoder, waiting up to `timeoutMillis` (-1: for
    // ever) for the first byte. False when nothing came in that time.
    bool readKeyboard(int timeoutMillis);
    // After a keystroke is taken (or none was found): when nothing more waits, peeks say so at
    // once and the frame thread watches the keyboard again.
    void keystrokeTaken();

    int fd_;
    KeyDecoder decoder_;
    KeyReadiness& readiness_;
    Owner& owner_;
    const int escapeDelayMillis_;
    timespec bytesPendingSince_{};  // when the last byte came while the decoder awaits more
};

}  // namespace platform::terminal
