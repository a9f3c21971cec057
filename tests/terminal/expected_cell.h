// What an emulator's cell must show for a cell of the logical screen, read independently of the
// renderer: the glyph in the code page's Unicode (or its ASCII look-alike), the attribute's
// colours in ANSI order (the start-up attribute in the terminal's own colours), bold for
// intensity where there are only 8 colours, and blink. A blank shows only its background, so
// only that is asked of it (an erased cell is as good as a sent space).
#pragma once

#include <vterm.h>

#include <cstdint>

#include "emulator.h"
#include "platform/code_pages.h"
#include "terminal/palette.h"

namespace test_support {

struct LookRules {
    bool utf8 = true;
    bool sixteenColors = false;
    int plainAttr = 0x07;  // drawn in the terminal's own colours; -1: none is
    const platform::CodePage* codePage = &platform::kCodePage437;
};

// Null when `cell` shows `code` in `attr`, else what is wrong.
inline const char* mismatch(const VTermScreenCell& cell, uint8_t code, uint8_t attr,
                            const LookRules& rules) {
    using namespace platform::terminal;
    const bool plain = attr == rules.plainAttr;
    const int background = plain ? -1 : ansiColorOf(backgroundOf(attr));
    const uint32_t shown = cell.chars[0];
    const uint32_t glyph =
        rules.utf8 ? static_cast<uint32_t>(rules.codePage->unicodeOf(code))
                   : static_cast<uint32_t>(static_cast<uint8_t>(rules.codePage->asciiOf(code)));
    if (glyph == ' ' || glyph == 0) {
        if (shown != ' ' && shown != 0) return "a blank shows a character";
        if (Emulator::indexOf(cell.bg) != background) return "wrong background";
        return nullptr;
    }
    if (shown != glyph || cell.chars[1] != 0) return "wrong character";
    const uint8_t color = ansiColorOf(foregroundOf(attr));
    const bool bright = (color & kIntensityBit) != 0;
    const int foreground = plain ? -1 : (rules.sixteenColors ? color : (color & 7));
    if (Emulator::indexOf(cell.fg) != foreground) return "wrong foreground";
    if (cell.attrs.bold != ((bright && (plain || !rules.sixteenColors)) ? 1u : 0u)) {
        return "wrong bold";
    }
    if (Emulator::indexOf(cell.bg) != background) return "wrong background";
    if (cell.attrs.blink != ((attr & kBlinkBit) ? 1u : 0u)) return "wrong blink";
    return nullptr;
}

}  // namespace test_support
