#include "renderer.h"

#include <algorithm>

#include "ansi_cursor_address.h"
#include "palette.h"
#include "terminfo.h"

namespace platform::terminal {
namespace {

constexpr std::size_t kGlyphBytesMax = 4;  // one UTF-8 character

uint32_t cellValue(uint8_t character, uint8_t attr) {
    return static_cast<uint32_t>(character) | static_cast<uint32_t>(attr) << 8;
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
      ansiCursorAddress_(caps_.cursorAddress == kAnsiCursorAddress),
      ansiColumnAddress_(caps_.columnAddress == kAnsiColumnAddress) {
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
    const std::size_t cursorMoveMax =
        ansiCursorAddress_ ? kAnsiCursorAddressMaxBytes
                           : expandCapability(caps_.cursorAddress, kLast, kLast).size();
    const std::size_t columnMoveMax = ansiColumnAddress_
                                          ? kAnsiColumnAddressMaxBytes
                                          : expandCapability(caps_.columnAddress, kLast).size();
    const std::size_t moveMax = std::max(cursorMoveMax, columnMoveMax);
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

void Renderer::setCodePage(const CodePage& page) {
    if (&page == codePage_) return;
    codePage_ = &page;
    forgetTerminal();
}

void Renderer::forgetTerminal() {
    std::fill(shown_.begin(), shown_.end(), kUnknownCell);
    termRow_ = termCol_ = -1;
    attrKnown_ = false;
    cursor_ = CursorState::kUnknown;
}

void Renderer::appendCursorAddress(int row, int col, std::string& out) {
    if (termRow_ == row && !caps_.columnAddress.empty()) {
        // The row is known: the shorter column address will do.
        if (ansiColumnAddress_) {
            appendAnsiColumnAddress(col, out);
        } else {
            appendExpanded(caps_.columnAddress, col, 0, out);
        }
    } else if (ansiCursorAddress_) {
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
        out += codePage_->utf8Of(code);
    } else {
        out += codePage_->asciiOf(code);
    }
}

void Renderer::appendShapeRestore(std::string& out) {
    if (!blockShapeShown_) return;
    out += caps_.blockCursorEnd;
    blockShapeShown_ = false;
}

Renderer::CursorState Renderer::wantedCursor(const ScreenCopy& screen) const {
    const VIOCURSORINFO shape = screen.cursorShape;
    if (shape.attr == CURSOR_ATTR_HIDDEN) return CursorState::kHidden;
    // A shape reaching into the upper half of the cell is a block; one on the bottom lines is
    // the terminal's normal cursor.
    return shape.yStart < MemoryScreen::kCellHeight / 2 ? CursorState::kBlock
                                                        : CursorState::kNormal;
}

void Renderer::renderFrame(const ScreenCopy& screen, int windowColumns, int windowRows,
                           std::string& out) {
    const FrameArea area = prepareFrame(screen, windowColumns, windowRows, out);
    for (int row = 0; row < area.rows; ++row) appendChangedCells(screen, row, area, out);
    appendCursor(screen, area, out);
    if (frameBegun_) out += kSyncEnd;
}

void Renderer::beginFrame(std::string& out) {
    if (frameBegun_) return;
    frameBegun_ = true;
    out += kSyncBegin;
}

Renderer::FrameArea Renderer::prepareFrame(const ScreenCopy& screen, int windowColumns,
                                           int windowRows, std::string& out) {
    const int columns = screen.columns;
    const std::size_t screenCells = static_cast<std::size_t>(columns) * screen.rows;
    if (columns != shownColumns_) {
        // A new layout: nothing the terminal shows is known in it.
        shown_.assign(screenCells, kUnknownCell);
        shownColumns_ = columns;
    } else if (shown_.size() < screenCells) {
        // Taller, same layout: the new rows are unknown. Within the reserved capacity.
        shown_.resize(screenCells, kUnknownCell);
    }
    const FrameArea area{std::min(columns, windowColumns), std::min(screen.rows, windowRows),
                         windowColumns, windowRows};
    // Growing `out` while cells go in would allocate, more than once, in the middle of a frame.
    out.reserve(out.size() + largestFrame(area.columns, area.rows));
    frameBegun_ = false;
    if (clearPending_) {
        clearPending_ = false;
        beginFrame(out);
        forgetTerminal();
        out += caps_.resetAttributes;
        out += caps_.clearScreen;
    }
    return area;
}

void Renderer::appendChangedCells(const ScreenCopy& screen, int row, const FrameArea& area,
                                  std::string& out) {
    int last = area.columns;
    // Writing the bottom-right cell would scroll such a terminal.
    if (caps_.bottomRightScrolls && row == area.windowRows - 1 && last == area.windowColumns) {
        --last;
    }
    const std::size_t rowStart = static_cast<std::size_t>(row) * screen.columns;
    for (int col = 0; col < last; ++col) {
        const std::size_t i = rowStart + col;
        if (!screen.written[i]) continue;
        const uint16_t cell = screen.cells[i];
        const uint8_t character = cell & 0xFF, attr = cell >> 8;
        const uint32_t value = cellValue(character, attr);
        if (shown_[i] == value) continue;
        beginFrame(out);
        if (termRow_ != row || termCol_ != col) appendCursorAddress(row, col, out);
        appendAttribute(attr, out);
        appendGlyph(character, out);
        shown_[i] = value;
        if (++termCol_ >= area.windowColumns) {
            // After the last column the terminal waits to wrap; where it stands is unsure.
            termRow_ = termCol_ = -1;
        } else if (utf8_ && codePage_->widthIsAmbiguous(character)) {
            // A terminal set up for East Asian text draws this glyph two columns wide, others
            // one: the column is unsure, so the next cell is addressed.
            termCol_ = -1;
        }
    }
}

void Renderer::appendCursor(const ScreenCopy& screen, const FrameArea& area, std::string& out) {
    const CursorState wanted = wantedCursor(screen);
    if (wanted != CursorState::kHidden) {
        // Kept inside what the window shows.
        const int row = std::min(static_cast<int>(screen.cursorRow), std::max(area.rows - 1, 0));
        const int col =
            std::min(static_cast<int>(screen.cursorColumn), std::max(area.columns - 1, 0));
        if (termRow_ != row || termCol_ != col) {
            beginFrame(out);
            appendCursorAddress(row, col, out);
        }
    }
    if (wanted != CursorState::kBlock && blockShapeShown_) {
        beginFrame(out);
        appendShapeRestore(out);
    }
    if (wanted == cursor_) return;
    beginFrame(out);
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

}  // namespace platform::terminal
