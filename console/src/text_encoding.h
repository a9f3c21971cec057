// Text as programs write it: code page bytes, or UTF-8. The writer reads a valid UTF-8
// sequence whose character the console's code page holds as that one code; every other byte is
// one code page character, as it always was. A sequence begun at the end of one write waits for
// the next, so text written a byte at a time reads as it does written whole; its first byte is
// shown at the cursor meanwhile, the cursor staying, and anything else the program does first
// (any other console call, a pause, the end) writes the waiting bytes as the code page
// characters they are.
#pragma once

#include <cstdint>

#include "platform/code_pages.h"

namespace console {

// The page the console writes in: its table turns decoded characters into codes.
extern const platform::CodePage* codePage;

// The bytes of a UTF-8 sequence begun and not yet complete.
struct PendingText {
    uint8_t bytes[4] = {};
    uint8_t count = 0;   // bytes taken so far; 0: none waits
    uint8_t length = 0;  // bytes the sequence has in all
    char32_t character = 0;
};
extern PendingText pendingText;

// Writes the waiting bytes at the cursor as code page characters, through the writer.
void showPendingText();

// What every console call but the text writers does first: no byte waits past it.
inline void settleText() {
    if (pendingText.count != 0) [[unlikely]]
        showPendingText();
}

// Feeds one byte to the decoder; `out(code, decoded)` gets each character that byte completes:
// a UTF-8 character of the page as its code (decoded: a cell, even where the code is a control
// code's), or bytes that form none as themselves (decoded false), in order.
template <class Out>
inline void decodeByte(uint8_t b, Out&& out) {
    PendingText& p = pendingText;
    if (p.count != 0) {
        const bool second = p.count == 1;
        uint8_t low = 0x80, high = 0xBF;
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (second && p.bytes[0] == 0xE0) low = 0xA0;
        if (second && p.bytes[0] == 0xED) high = 0x9F;
        if (second && p.bytes[0] == 0xF0) low = 0x90;
        if (second && p.bytes[0] == 0xF4) high = 0x8F;
        if (b >= low && b <= high) {
            p.bytes[p.count++] = b;
            p.character = p.character << 6 | (b & 0x3F);
            if (p.count < p.length) return;
            const int code = codePage->codeOf(p.character);
            const uint8_t count = p.count;
            p.count = 0;
            if (code >= 0) {
                out(static_cast<uint8_t>(code), true);
            } else {
                for (uint8_t i = 0; i < count; ++i) out(p.bytes[i], false);
            }
            return;
        }
        // Broken off: what was begun is code page characters, and this byte starts afresh.
        const uint8_t count = p.count;
        p.count = 0;
        for (uint8_t i = 0; i < count; ++i) out(p.bytes[i], false);
    }
    // Only a byte that begins a character of the page waits: any other is its code at once.
    if (b >= 0xC2 && b <= 0xF4 && codePage->beginsCharacter(b)) {
        p.bytes[0] = b;
        p.count = 1;
        p.length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        p.character = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
        return;
    }
    out(b, false);
}

// Writes n code page characters at the cursor without reading them as UTF-8 (the echo of typed
// characters, which are codes already), after the waiting bytes.
void writeCodes(const char* s, unsigned n);

// Chooses the page from CONIO_CODEPAGE, when it is set; one the console does not have leaves
// the page as it is, with a line on standard error.
void applyCodePageSetting();

}  // namespace console
