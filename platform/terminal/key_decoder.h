// Turns the bytes a terminal sends for key presses into the old keyboard's keystrokes: a
// character and a PC scan code (character 0 and an extended scan code for the arrows, the
// editing and function keys and Alt+key).
//
// Pure: bytes go in, keystrokes come out; no file descriptor, no clock and no lock (one thread
// at a time). A lone ESC cannot be told from the start of a sequence until time has passed, so
// the caller waits up to the escape delay for each further byte while awaitingMore() and then
// calls expire().
//
// Both the normal (ESC [ A) and the application (ESC O A) forms of the cursor and function keys
// are decoded, so the terminal's keypad-transmit mode (smkx/rmkx) is never changed. The
// terminal's own strings from terminfo are matched first; the common xterm/VT forms, with
// xterm's modifier parameter (ESC [ 1 ; m A, ESC [ n ; m ~), are known for every terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/code_pages.h"

namespace platform::terminal {

// As the old keyboard's records: the character, and the key's PC scan code.
struct Keystroke {
    uint8_t character;
    uint8_t scanCode;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// One key capability of the terminal: its terminfo name ("kcuu1", "kLFT5") and what it sends.
struct KeyString {
    std::string name;
    std::string bytes;
};

// The terminal's key strings, as terminfo gives them.
struct KeyStrings {
    std::vector<KeyString> strings;
    // The terminal is the Linux console, whose keymaps send Shift+F1 to Shift+F8 as its F13 to
    // F20 (ESC [ 25 ~ to ESC [ 34 ~); rxvt sends the same strings for Shift+F3 to Shift+F10.
    bool linuxConsole = false;
};

// The terminfo key capabilities the decoder gives a meaning to; others are ignored.
const std::vector<std::string>& keyCapabilityNames();

// How long a lone ESC, or a sequence cut short, waits for its next byte: ESCDELAY's
// milliseconds, as curses reads it, or kDefaultEscapeDelayMillis when it is unset or not a
// number. Long enough for a sequence split by ssh or a loaded machine, short enough for a menu's
// Escape to feel immediate.
inline constexpr int kDefaultEscapeDelayMillis = 100;
inline constexpr int kMaxEscapeDelayMillis = 60000;
int escapeDelayMillis(const char* setting);

class KeyDecoder {
  public:
    explicit KeyDecoder(const KeyStrings& keys);

    // Bytes as read from the terminal, in any split.
    void feed(const char* bytes, std::size_t count);

    // A complete keystroke is decoded.
    bool hasKey() const { return !keys_.empty(); }
    // The oldest decoded keystroke; call only when hasKey().
    Keystroke frontKey() const { return keys_.front(); }
    // Removes the oldest keystroke into `key`; false when there is none.
    bool takeKey(Keystroke* key);

    // Bytes wait that may begin a longer sequence (a lone ESC, half a sequence or a UTF-8
    // character): the caller waits at most the escape delay for the next byte, then calls
    // expire().
    bool awaitingMore() const { return !pending_.empty() || discarding_; }
    // Decides what waits: a lone ESC is Escape, ESC + key is Alt+key, ESC [ is Alt+[, half a
    // UTF-8 character is '?', half a sequence is dropped.
    void expire();

    // The terminal's answer to a cursor query may still come (the start-up stopped waiting for
    // it): the next ESC [ row ; column R is dropped rather than taken for a key, and so is an
    // answer to the question of the cursor shape (ESC P 1 $ r n SP q ESC \) before it.
    void dropLateCursorReport() { dropCursorReport_ = true; }

    // The page typed characters are turned into (437 until set); '?' for one it does not hold.
    void setCodePage(const CodePage& page) { codePage_ = &page; }

    // One of the terminal's own strings, beginning with ESC, and its keystroke.
    struct Sequence {
        std::string bytes;
        Keystroke key;
    };

  private:
    // Decodes what it can of the pending bytes; `expired`: no more will come for them.
    void decide(bool expired);

    std::vector<Sequence> sequences_;
    bool linuxConsole_ = false;
    const CodePage* codePage_ = &kCodePage437;
    std::string pending_;      // undecided bytes
    bool discarding_ = false;  // inside an overlong sequence, dropped to its end
    bool dropCursorReport_ = false;
    std::deque<Keystroke> keys_;
};

}  // namespace platform::terminal
