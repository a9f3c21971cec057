// The terminal capabilities the renderer uses, and why:
//   cup            move the cursor to a changed cell that is not next to the last one written
//   hpa            the column only, after a glyph of ambiguous width (the row is known)
//   setaf, setab   foreground and background colour; 16 foregrounds where `colors` >= 16
//   bold           the intensity bit on terminals with only 8 colours
//   blink          the attribute's blink bit
//   sgr0           reset attributes: to turn bold or blink off, and at exit
//   op             the terminal's own colours, for text in the attribute found at start-up
//   el, bce        erase to the end of the line for a run of blanks, where the erase takes the
//                  pen's background (bce) or that background is the terminal's own
//   ind            scroll the screen up a line from its bottom row, where the whole screen
//                  scrolled
//   civis, cnorm   hide the cursor, and show it as the terminal's normal cursor
//   Ss, Se         block cursor for a full-cell shape, and back (extended; else cvvis, cnorm).
//                  Only around a block the program asked for. Back is the terminal's default
//                  shape request (ESC [ 0 q) wherever Ss or Se is of that family: xterm's Se
//                  is itself a steady block, not the user's setting. Where the terminal answers
//                  the start-up's question of its shape, back is that shape.
//   clear          after a mode switch, so nothing of the old mode stays on the glass
//   bel            the bell for a beep
//   am, xenl       auto margins without the delayed wrap: the bottom-right cell would scroll
//   kcuu1, kf1...  what the keys send, for the key decoder (see keyCapabilityNames)
// Strings are terminfo templates, expanded with tiparm. Synchronized output (DEC mode 2026) has
// no standard capability and is sent as is; terminals that do not know it ignore it.
#pragma once

#include <string>

#include "key_decoder.h"

namespace platform::terminal {

struct Capabilities {
    std::string cursorAddress;  // cup: %p1 row, %p2 column, from 0
    std::string columnAddress;  // hpa: %p1 column, from 0; empty: cup serves instead
    std::string foreground;     // setaf: %p1 ANSI colour
    std::string background;     // setab: %p1 ANSI colour
    std::string bold;
    std::string blink;
    std::string resetAttributes;
    std::string defaultColors;  // op; empty: only a reset gives the terminal's colours back
    std::string eraseLine;      // el; empty: blanks are sent as blanks
    bool backColorErase = false;
    std::string scrollForward;  // ind, sent on the bottom row
    std::string hideCursor;
    std::string normalCursor;    // visible, the shape left as it is (the terminal's own)
    std::string blockCursor;     // visible as a block
    std::string blockCursorEnd;  // after blockCursor, before normalCursor: the shape back
    // The shapes are ESC [ n SP q, xterm's kind: the start-up may ask the terminal xterm's
    // questions (the user's cursor shape, whether Alt sends ESC; xterm_questions.h).
    bool xtermQuestions = false;
    std::string clearScreen;
    std::string bell;
    int colors = 8;
    bool bottomRightScrolls = false;
    KeyStrings keys;
};

inline constexpr const char* kSyncBegin = "\033[?2026h";
inline constexpr const char* kSyncEnd = "\033[?2026l";

// ANSI (ECMA-48) sequences with 8 colours, for a TERM that terminfo does not know. Its key
// strings are empty: the key decoder knows the common xterm/VT forms for every terminal.
Capabilities ansiCapabilities();

// The capabilities of `term` (nullptr: $TERM) from terminfo, or the ANSI set when terminfo has
// no entry for it. False with `error` set when the terminal cannot address the cursor.
bool loadCapabilities(const char* term, Capabilities* caps, std::string* error);

}  // namespace platform::terminal
