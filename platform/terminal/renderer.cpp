#include "renderer.h"

#include <algorithm>
#include <atomic>

#include "ansi_cursor_address.h"
#include "cp437.h"
#include "palette.h"
#include "terminfo.h"

namespace platform::terminal {
namespace {

constexpr std::size_t kGlyphBytesMax = 4;  // one UTF-8 character

uint32_t cellValue(uint8_t character, uint8_t attr) {
    return static_cast<uint32_t>(character) | static_cast<uint32_t>(attr) << 8;
}

// The program's thread may be marking cells while a frame is rendered on another thread.
bool isWritten(const uint8_t* written, std::size_t cell) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(written[cell]))
               .load(std::memory_order_relaxed) != 0;
}

std::size_t longest(const auto& strings) {
    std::size_t n = 0;
    for (const std::string& s : strings) n = std::max(n, s.size());
    return n;
}

}  // namespace

Renderer::Renderer(Capabilities caps, bool utf8)
    : caps_(std::move(caps)),
      utf8_(utf8),
      ansiCursorAddress_(caps_.cursorAddress == kAnsiCursorAddress) {
    // Room for the largest screen, so no frame allocates; only the cells in use are touched.
    shown_.reserve(static_cast<std::size_t>(MemoryScreen::kMaxSize) * MemoryScreen::kMaxSize);
    const int foregroundCount = caps_.colors >= 16 ? 16 : 8;
    for (int color = 0; color < foregroundCount; ++color) {
        foregrounds_[color] = expandCapability(caps_.foreground, color);
    }
    for (int color = 0; color < static_cast<int>(backgrounds_.size()); ++color) {
        backgrounds_[color] = expandCapability(caps_.background, color);
    }
    constexpr int kLast = MemoryScreen::kMaxSize - 1;
    const std::size_t moveMax = ansiCursorAddress_
                                    ? kAnsiCursorAddressMaxBytes
                                    : expandCapability(caps_.cursorAddress, kLast, kLast).size();
    cellBytesMax_ = moveMax + caps_.resetAttributes.size() + caps_.bold.size() +
                    caps_.blink.size() + longest(foregrounds_) + longest(backgrounds_) +
                    kGlyphBytesMax;
    frameBytesMax_ =
        std::char_traits<char>::length(kSyncBegin) + caps_.resetAttributes.size() +
        caps_.clearScreen.size() + moveMax + caps_.blockCursorEnd.size() +
        std::max({caps_.hideCursor.size(), caps_.normalCursor.size(), caps_.blockCursor.size()}) +
        std::char_traits<char>::length(kSyncEnd);
}

std::size_t Renderer::largestFrame(int columns, int rows) const {
    const std::size_t cells = static_cast<std::size_t>(std::max(columns, 0)) *
                              static_cast<std::size_t>(std::max(rows, 0));
    return cells * cellBytesMax_ + frameBytesMax_;
}

void Renderer::forgetTerminal() {
    std::fill(shown_.begin(), shown_.end(), kUnknownCell);
    termRow_ = termCol_ = -1;
    attrKnown_ = false;
    cursor_ = CursorState::kUnknown;
}

void Renderer::appendCursorAddress(int row, int col, std::string& out) {
    if (ansiCursorAddress_) {
        appendAnsiCursorAddress(row, col, out);
    } else {
        appendExpanded(caps_.cursorAddress, row, col, out);
    }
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
    if (foreground != shownForeground_) out += foregrounds_[foreground];
    if (background != shownBackground_) out += backgrounds_[background];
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

void Renderer::appendShapeRestore(std::string& out) {
    if (!blockShapeShown_) return;
    out += caps_.blockCursorEnd;
    blockShapeShown_ = false;
}

Renderer::CursorState Renderer::wantedCursor(const MemoryScreen& screen) const {
    const VIOCURSORINFO shape = screen.cursorShape();
    if (shape.attr == CURSOR_ATTR_HIDDEN) return CursorState::kHidden;
    // A shape reaching into the upper half of the cell is a block; one on the bottom lines is
    // the terminal's normal cursor.
    return shape.yStart < MemoryScreen::kCellHeight / 2 ? CursorState::kBlock
                                                        : CursorState::kNormal;
}

void Renderer::renderFrame(const MemoryScreen& screen, const uint8_t* written, int windowColumns,
                           int windowRows, std::string& out) {
    const int columns = screen.columns();
    const std::size_t screenCells = static_cast<std::size_t>(columns) * screen.rows();
    if (columns != shownColumns_) {
        // A new layout: nothing the terminal shows is known in it.
        shown_.assign(screenCells, kUnknownCell);
        shownColumns_ = columns;
    } else if (shown_.size() < screenCells) {
        // Taller, same layout: the new rows are unknown. Within the reserved capacity.
        shown_.resize(screenCells, kUnknownCell);
    }
    const int visibleRows = std::min(screen.rows(), windowRows);
    const int visibleColumns = std::min(columns, windowColumns);
    // Growing `out` while cells go in would allocate, more than once, in the middle of a frame.
    out.reserve(out.size() + largestFrame(visibleColumns, visibleRows));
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

    for (int r = 0; r < visibleRows; ++r) {
        int last = visibleColumns;
        // Writing the bottom-right cell would scroll such a terminal.
        if (caps_.bottomRightScrolls && r == windowRows - 1 && last == windowColumns) --last;
        for (int c = 0; c < last; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            if (!isWritten(written, i)) continue;
            // One load: character and attribute of the same write.
            const uint16_t cell = screen.cellAt(i);
            const uint8_t character = cell & 0xFF, attr = cell >> 8;
            const uint32_t value = cellValue(character, attr);
            if (shown_[i] == value) continue;
            begin();
            if (termRow_ != r || termCol_ != c) appendCursorAddress(r, c, out);
            appendAttribute(attr, out);
            appendGlyph(character, out);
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
    if (wanted != CursorState::kBlock && blockShapeShown_) {
        begin();
        appendShapeRestore(out);
    }
    if (wanted != cursor_) {
        begin();
        switch (wanted) {
            case CursorState::kHidden:
                out += caps_.hideCursor;
                break;
            case CursorState::kBlock:
                out += caps_.blockCursor;
                // With cvvis instead of a shape, cnorm alone ends it.
                blockShapeShown_ = !caps_.blockCursorEnd.empty();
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
