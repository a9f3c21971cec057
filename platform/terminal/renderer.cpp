#include "renderer.h"

#include <algorithm>

#include "cp437.h"
#include "palette.h"
#include "terminfo.h"

namespace platform::terminal {
namespace {

uint32_t cellValue(uint8_t character, uint8_t attr) {
    return static_cast<uint32_t>(character) | static_cast<uint32_t>(attr) << 8;
}

}  // namespace

Renderer::Renderer(Capabilities caps, bool utf8)
    : caps_(std::move(caps)),
      utf8_(utf8),
      shown_(static_cast<std::size_t>(MemoryScreen::kMaxSize) * MemoryScreen::kMaxSize,
             kUnknownCell) {}

void Renderer::forgetTerminal() {
    std::fill(shown_.begin(), shown_.end(), kUnknownCell);
    termRow_ = termCol_ = -1;
    attrKnown_ = false;
    cursor_ = CursorState::kUnknown;
}

void Renderer::appendCursorAddress(int row, int col, std::string& out) {
    out += expandCapability(caps_.cursorAddress, row, col);
    termRow_ = row;
    termCol_ = col;
}

void Renderer::appendAttribute(uint8_t attr, std::string& out) {
    if (attrKnown_ && attr == termAttr_) return;
    const uint8_t color = ansiColorOf(foregroundOf(attr));
    const bool sixteen = caps_.colors >= 16;
    const int foreground = sixteen ? color : (color & 7);
    const int background = ansiColorOf(backgroundOf(attr));
    const bool bold = !sixteen && (color & kIntensityBit) != 0;
    const bool blink = (attr & kBlinkBit) != 0;

    // Bold and blink go off only with a full reset, which takes the colours with it.
    if (!attrKnown_ || (shownBold_ && !bold) || (shownBlink_ && !blink)) {
        out += caps_.resetAttributes;
        shownForeground_ = shownBackground_ = -1;
        shownBold_ = shownBlink_ = false;
    }
    if (bold && !shownBold_) out += caps_.bold;
    if (blink && !shownBlink_) out += caps_.blink;
    if (foreground != shownForeground_) out += expandCapability(caps_.foreground, foreground);
    if (background != shownBackground_) out += expandCapability(caps_.background, background);
    shownBold_ = bold;
    shownBlink_ = blink;
    shownForeground_ = foreground;
    shownBackground_ = background;
    termAttr_ = attr;
    attrKnown_ = true;
}

void Renderer::appendGlyph(uint8_t code, std::string& out) {
    if (utf8_) {
        out += utf8Of(code);
    } else {
        out += asciiOf(code);
    }
}

Renderer::CursorState Renderer::wantedCursor(const MemoryScreen& screen) const {
    const VIOCURSORINFO& shape = screen.cursorShape();
    if (shape.attr == CURSOR_ATTR_HIDDEN) return CursorState::kHidden;
    // A shape reaching into the upper half of the cell is a block; one on the bottom lines is
    // the terminal's normal cursor.
    return shape.yStart < MemoryScreen::kCellHeight / 2 ? CursorState::kBlock
                                                        : CursorState::kNormal;
}

void Renderer::renderFrame(const MemoryScreen& screen, const uint8_t* written, int windowColumns,
                           int windowRows, std::string& out) {
    const int columns = screen.columns();
    if (columns != shownColumns_) {
        std::fill(shown_.begin(), shown_.end(), kUnknownCell);
        shownColumns_ = columns;
    }
    bool began = false;
    auto begin = [&] {
        if (began) return;
        began = true;
        out += kSyncBegin;
    };
    if (clearPending_) {
        clearPending_ = false;
        begin();
        forgetTerminal();
        out += caps_.resetAttributes;
        out += caps_.clearScreen;
    }

    const int visibleRows = std::min(screen.rows(), windowRows);
    const int visibleColumns = std::min(columns, windowColumns);
    const uint8_t* cells = screen.cells();
    for (int r = 0; r < visibleRows; ++r) {
        int last = visibleColumns;
        // Writing the bottom-right cell would scroll such a terminal.
        if (caps_.bottomRightScrolls && r == windowRows - 1 && last == windowColumns) --last;
        for (int c = 0; c < last; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            if (!written[i]) continue;
            const uint32_t value = cellValue(cells[2 * i], cells[2 * i + 1]);
            if (shown_[i] == value) continue;
            begin();
            if (termRow_ != r || termCol_ != c) appendCursorAddress(r, c, out);
            appendAttribute(cells[2 * i + 1], out);
            appendGlyph(cells[2 * i], out);
            shown_[i] = value;
            // After the last column the terminal waits to wrap; where it stands is unsure.
            if (++termCol_ >= windowColumns) termRow_ = termCol_ = -1;
        }
    }

    const CursorState wanted = wantedCursor(screen);
    if (wanted != CursorState::kHidden) {
        const int row =
            std::min(static_cast<int>(screen.cursorRow()), std::max(visibleRows - 1, 0));
        const int col =
            std::min(static_cast<int>(screen.cursorColumn()), std::max(visibleColumns - 1, 0));
        if (termRow_ != row || termCol_ != col) {
            begin();
            appendCursorAddress(row, col, out);
        }
    }
    if (wanted != cursor_) {
        begin();
        switch (wanted) {
            case CursorState::kHidden:
                out += caps_.hideCursor;
                break;
            case CursorState::kBlock:
                out += caps_.blockCursor;
                break;
            default:
                out += caps_.normalCursor;
                break;
        }
        cursor_ = wanted;
    }
    if (began) out += kSyncEnd;
}

}  // namespace platform::terminal
