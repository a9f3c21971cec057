#include "renderer.h"

#include <algorithm>

#include "ansi_cursor_address.h"
#include "palette.h"
#include "terminfo.h"
#include "xterm_questions.h"

namespace platform::terminal {
namespace {

constexpr std::size_t kGlyphBytesMax = 4;  // one UTF-8 character

uint32_t cellValue(uint8_t character, uint8_t attr) {
    return static_cast<uint32_t>(character) | static_cast<uint32_t>(attr) << 8;
}

// Code 0 shows as a blank too; an erased cell is the same blank.
bool isBlank(uint8_t character) { return character == ' ' || character == 0; }

std::size_t longest(const auto& strings) {
    std::size_t n = 0;
    for (const std::string& s : strings) n = std::max(n, s.size());
    return n;
}

}  // namespace

Renderer::Renderer(Capabilities caps, bool utf8, PlainText plain)
    : caps_(std::move(caps)),
      utf8_(utf8),
      plain_(plain),
      ansiCursorAddress_(caps_.cursorAddress == kAnsiCursorAddress),
      ansiColumnAddress_(caps_.columnAddress == kAnsiColumnAddress),
      // Room for the largest screen, so no frame allocates; only the cells in use are touched.
      shown_(static_cast<std::size_t>(ScreenBuffer::kMaxSize) * ScreenBuffer::kMaxSize) {
    const int foregroundCount = caps_.colors >= 16 ? 16 : 8;
    for (int color = 0; color < foregroundCount; ++color) {
        foregrounds_[color] = expandCapability(caps_.foreground, color);
    }
    for (int color = 0; color < static_cast<int>(backgrounds_.size()); ++color) {
        backgrounds_[color] = expandCapability(caps_.background, color);
    }
    constexpr int kLast = ScreenBuffer::kMaxSize - 1;
    const std::size_t cursorMoveMax =
        ansiCursorAddress_ ? kAnsiCursorAddressMaxBytes
                           : expandCapability(caps_.cursorAddress, kLast, kLast).size();
    const std::size_t columnMoveMax = ansiColumnAddress_
                                          ? kAnsiColumnAddressMaxBytes
                                          : expandCapability(caps_.columnAddress, kLast).size();
    const std::size_t moveMax = std::max(cursorMoveMax, columnMoveMax);
    address_.reserve(moveMax);
    moveBytesMax_ = moveMax;
    cellBytesMax_ = moveMax + caps_.resetAttributes.size() + caps_.defaultColors.size() +
                    caps_.bold.size() + caps_.blink.size() + longest(foregrounds_) +
                    longest(backgrounds_) + kGlyphBytesMax + caps_.eraseLine.size();
    const std::size_t scrollMax = moveMax + ScreenBuffer::kMaxSize * caps_.scrollForward.size();
    frameBytesMax_ =
        std::char_traits<char>::length(kSyncBegin) + caps_.resetAttributes.size() +
        caps_.clearScreen.size() + scrollMax + moveMax + caps_.blockCursorEnd.size() +
        std::char_traits<char>::length(kAltEscapeOn) +
        std::max({caps_.hideCursor.size(), caps_.normalCursor.size(), caps_.blockCursor.size()}) +
        std::char_traits<char>::length(kSyncEnd);
}

std::size_t Renderer::largestFrame(int columns, int rows) const {
    const std::size_t cells = static_cast<std::size_t>(std::max(columns, 0)) *
                              static_cast<std::size_t>(std::max(rows, 0));
    return cells * cellBytesMax_ + frameBytesMax_;
}

void Renderer::forgetTerminal() {
    shown_.forget();
    // Set again with the next frame: a child, or the time stopped, may have reset it.
    altEscapeSet_ = false;
}

void Renderer::placeUnsureCursor(int row, int column, int rows, int columns, std::string& out) {
    if (shown_.row >= 0 && shown_.column >= 0) return;
    appendCursorAddress(std::clamp(row, 0, std::max(rows - 1, 0)),
                        std::clamp(column, 0, std::max(columns - 1, 0)), out);
}

void Renderer::setCodePage(const CodePage& page) {
    if (&page == codePage_) return;
    codePage_ = &page;
    forgetTerminal();
}

void Renderer::formatMove(int row, int col, bool rowKnown, std::string& out) const {
    if (rowKnown && !caps_.columnAddress.empty()) {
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
}

void Renderer::appendCursorAddress(int row, int col, std::string& out) {
    formatMove(row, col, shown_.row == row, out);
    shown_.row = row;
    shown_.column = col;
}

Pen Renderer::penFor(uint8_t attr) const {
    const bool sixteen = caps_.colors >= 16;
    const bool plain = plain_.inTerminalColors && attr == plain_.attr;
    const uint8_t color = ansiColorOf(foregroundOf(attr));
    Pen pen;
    pen.foreground = plain ? kDefaultColor : (sixteen ? color : (color & 7));
    pen.background = plain ? kDefaultColor : ansiColorOf(backgroundOf(attr));
    // The terminal's own foreground has no bright form but bold.
    pen.bold = (color & kIntensityBit) != 0 && (!sixteen || plain);
    pen.blink = (attr & kBlinkBit) != 0;
    return pen;
}

void Renderer::appendAttribute(uint8_t attr, std::string& out) {
    if (shown_.penKnown && attr == shown_.penAttr) return;
    const Pen want = penFor(attr);
    Pen& pen = shown_.pen;
    // Bold and blink go off only with a full reset, which takes the colours with it.
    bool reset = !shown_.penKnown || (pen.bold && !want.bold) || (pen.blink && !want.blink);
    const bool toDefault = (want.foreground == kDefaultColor && pen.foreground != kDefaultColor) ||
                           (want.background == kDefaultColor && pen.background != kDefaultColor);
    if (!reset && toDefault) {
        if (caps_.defaultColors.empty()) {
            reset = true;
        } else {
            out += caps_.defaultColors;
            pen.foreground = pen.background = kDefaultColor;
        }
    }
    if (reset) {
        out += caps_.resetAttributes;
        pen = Pen{};
    }
    if (want.bold && !pen.bold) out += caps_.bold;
    if (want.blink && !pen.blink) out += caps_.blink;
    if (want.foreground != pen.foreground) out += foregrounds_[want.foreground];
    if (want.background != pen.background) out += backgrounds_[want.background];
    pen = want;
    shown_.penAttr = attr;
    shown_.penKnown = true;
}

void Renderer::appendGlyph(uint8_t code, std::string& out) {
    if (utf8_) {
        out += codePage_->utf8Of(code);
    } else {
        out += codePage_->asciiOf(code);
    }
}

std::size_t Renderer::glyphBytes(uint8_t code) const {
    return utf8_ ? codePage_->utf8Of(code).size() : 1;
}

void Renderer::endBlocksWithShape(int shape) {
    // As long as the default-shape request it replaces, so the largest frame stays as reserved.
    caps_.blockCursorEnd = "\033[" + std::to_string(shape) + " q";
}

void Renderer::appendShapeRestore(std::string& out) {
    if (!shown_.blockShapeShown) return;
    out += caps_.blockCursorEnd;
    shown_.blockShapeShown = false;
}

std::string Renderer::restoreBytes(bool blockShapeShown) const {
    // Starting with ESC, they also end a sequence that a frame cut short left unfinished.
    std::string bytes = kSyncEnd;
    bytes += caps_.resetAttributes;
    if (altEscape_) bytes += kAltEscapeOff;
    if (blockShapeShown) bytes += caps_.blockCursorEnd;
    bytes += caps_.normalCursor;
    return bytes;
}

void Renderer::appendRestore(std::string& out) {
    out += restoreBytes(shown_.blockShapeShown);
    shown_.blockShapeShown = false;
    altEscapeSet_ = false;
    shown_.penKnown = false;
    shown_.cursor = CursorState::kNormal;
}

CursorState Renderer::wantedCursor(const ScreenCopy& screen) const {
    const VIOCURSORINFO shape = screen.cursorShape;
    if (shape.attr == CURSOR_ATTR_HIDDEN) return CursorState::kHidden;
    // A shape reaching into the upper half of the cell is a block; one on the bottom lines is
    // the terminal's normal cursor.
    return shape.yStart < ScreenBuffer::kCellHeight / 2 ? CursorState::kBlock
                                                        : CursorState::kNormal;
}

void Renderer::renderFrame(const ScreenCopy& screen, int windowColumns, int windowRows,
                           std::string& out) {
    const std::size_t start = out.size();
    const FrameArea area = prepareFrame(screen, windowColumns, windowRows, out);
    for (int row = 0; row < area.rows; ++row) {
        const std::size_t rowStart = static_cast<std::size_t>(row) * screen.columns;
        appendChangedCells({&screen.cells[rowStart], &screen.written[rowStart]}, row, area, out);
    }
    appendCursor(screen, area, out);
    if (out.size() - start > kShortFrameBytes) {
        // Within the reserved capacity.
        out.insert(start, kSyncBegin);
        out += kSyncEnd;
    }
}

Renderer::FrameArea Renderer::prepareFrame(const ScreenCopy& screen, int windowColumns,
                                           int windowRows, std::string& out) {
    shown_.fit(screen.columns, screen.rows);
    const FrameArea area{std::min(screen.columns, windowColumns), std::min(screen.rows, windowRows),
                         windowColumns, windowRows};
    // Growing `out` while cells go in would allocate, more than once, in the middle of a frame.
    // Lines that left the top add theirs: a frame that carries them may allocate the first time.
    const int pushed = screen.scrolledUp > 0 ? screen.scrolledOffLines - screen.firstPushed() : 0;
    out.reserve(out.size() + largestFrame(area.columns, area.rows) +
                pushedLinesBytes(pushed, area));
    if (clearPending_) {
        clearPending_ = false;
        forgetTerminal();
        out += caps_.resetAttributes;
        out += caps_.clearScreen;
    } else if (screen.scrolledUp > 0) {
        scrollWithTheScreen(screen, area, out);
    }
    if (altEscape_ && !altEscapeSet_) {
        out += kAltEscapeOn;
        altEscapeSet_ = true;
    }
    return area;
}

void Renderer::scrollWithTheScreen(const ScreenCopy& screen, const FrameArea& area,
                                   std::string& out) {
    // The terminal scrolls the whole window: rows below the screen would move up into it.
    if (caps_.scrollForward.empty() || screen.rows < area.windowRows) return;
    const int visible = area.rows;
    const int lines = std::min(screen.scrolledUp, visible);
    const std::size_t width = static_cast<std::size_t>(screen.columns);
    // Cells to send if the terminal stays, and if it scrolls with the screen.
    std::size_t staying = 0, scrolling = 0;
    bool unwrittenShown = false;
    for (int r = 0; r < visible; ++r) {
        for (int c = 0; c < area.columns; ++c) {
            const std::size_t i = r * width + c;
            if (!screen.written[i]) {
                unwrittenShown = true;
                continue;
            }
            const uint32_t value = screen.cells[i];
            if (shown_.cells[i] != value) ++staying;
            if (r + lines >= visible || shown_.cells[i + lines * width] != value) ++scrolling;
        }
    }
    address_.clear();
    formatMove(visible - 1, 0, false, address_);
    const std::size_t scrollBytes = address_.size() + lines * caps_.scrollForward.size();
    const int first = screen.firstPushed();
    const int pushed = screen.scrolledOffLines - first;
    // What the program never wrote moved with its screen: on the terminal too, whatever the
    // cost; so do lines that left the top holding something, which only a scroll puts in the
    // terminal's scrollback. Otherwise only where it is shorter (each cell is a byte at least).
    if (!unwrittenShown && !(pushed > 0 && pushedLinesHoldText(screen, first)) &&
        scrolling + scrollBytes >= staying) {
        return;
    }
    if (pushed == 0) {
        scrollTerminal(lines, visible, out);
        return;
    }
    // Lines older than those kept go first, as the terminal shows their rows.
    if (pushed < lines) scrollTerminal(lines - pushed, visible, out);
    pushScrolledOffLines(screen, first, area, out);
}

bool Renderer::pushedLinesHoldText(const ScreenCopy& screen, int first) const {
    const int plainBackground = penFor(plain_.attr).background;
    for (int line = first; line < screen.scrolledOffLines; ++line) {
        const uint16_t* cells = screen.scrolledOffLine(line);
        const uint8_t* marks = screen.scrolledOffLineMarks(line);
        for (int c = 0; c < screen.columns; ++c) {
            // A cell never written shows what the terminal had there.
            if (!marks[c] || !isBlank(cells[c] & 0xFF)) return true;
            if (penFor(cells[c] >> 8).background != plainBackground) return true;
        }
    }
    return false;
}

int Renderer::pushStep(const FrameArea& area) const {
    // Where writing the bottom-right cell scrolls, the bottom row is never one drawn to go.
    const bool cornerScrolls = caps_.bottomRightScrolls && area.columns == area.windowColumns;
    return cornerScrolls && area.rows > 1 ? area.rows - 1 : area.rows;
}

std::size_t Renderer::pushedLinesBytes(int lines, const FrameArea& area) const {
    if (lines <= 0 || area.rows <= 0) return 0;
    const std::size_t step = static_cast<std::size_t>(pushStep(area));
    const std::size_t scrolls = (static_cast<std::size_t>(lines) + step - 1) / step;
    return static_cast<std::size_t>(lines) * static_cast<std::size_t>(area.columns) *
               cellBytesMax_ +
           scrolls * (moveBytesMax_ + step * caps_.scrollForward.size());
}

void Renderer::pushScrolledOffLines(const ScreenCopy& screen, int first, const FrameArea& area,
                                    std::string& out) {
    const int visible = area.rows;
    const int step = pushStep(area);
    for (int line = first; line < screen.scrolledOffLines;) {
        const int n = std::min(screen.scrolledOffLines - line, step);
        for (int r = 0; r < n; ++r) {
            appendChangedCells(
                {screen.scrolledOffLine(line + r), screen.scrolledOffLineMarks(line + r)}, r, area,
                out);
        }
        scrollTerminal(n, visible, out);
        line += n;
    }
}

void Renderer::scrollTerminal(int lines, int visible, std::string& out) {
    if (lines <= 0) return;
    formatMove(visible - 1, 0, false, out);
    for (int line = 0; line < lines; ++line) out += caps_.scrollForward;
    shown_.scrollUp(lines, visible);
    // The scroll keeps the cursor on the bottom row, in the first column it was moved to.
    shown_.row = visible - 1;
    shown_.column = 0;
}

bool Renderer::resendGap(const RowCells& source, std::size_t rowStart, int col, std::string& out) {
    const int from = shown_.column;
    if (from < 0 || from >= col || !shown_.penKnown) return false;
    std::size_t bytes = 0;
    for (int c = from; c < col; ++c) {
        const uint16_t cell = source.cells[c];
        // Only what the terminal is known to show already, in the pen's attribute, one column
        // each; a cell never written is never touched.
        if (!source.written[c] || shown_.cells[rowStart + c] != cell ||
            (cell >> 8) != shown_.penAttr || (utf8_ && codePage_->widthIsAmbiguous(cell & 0xFF))) {
            return false;
        }
        bytes += glyphBytes(cell & 0xFF);
    }
    address_.clear();
    formatMove(shown_.row, col, true, address_);
    if (bytes >= address_.size()) return false;
    for (int c = from; c < col; ++c) appendGlyph(source.cells[c] & 0xFF, out);
    shown_.column = col;
    return true;
}

int Renderer::erasableRunStart(const RowCells& source, const FrameArea& area) const {
    // The erase reaches the window's edge: only where the screen does too.
    if (caps_.eraseLine.empty() || area.columns != area.windowColumns) return area.columns;
    const uint8_t attr = source.cells[area.columns - 1] >> 8;
    // Without bce the erased cells take the terminal's own background.
    if (!caps_.backColorErase && penFor(attr).background != kDefaultColor) return area.columns;
    int start = area.columns;
    while (start > 0) {
        const uint16_t cell = source.cells[start - 1];
        if (!source.written[start - 1] || (cell >> 8) != attr || !isBlank(cell & 0xFF)) break;
        --start;
    }
    return start;
}

void Renderer::appendChangedCells(const RowCells& source, int row, const FrameArea& area,
                                  std::string& out) {
    int last = area.columns;
    // Writing the bottom-right cell would scroll such a terminal.
    if (caps_.bottomRightScrolls && row == area.windowRows - 1 && last == area.windowColumns) {
        --last;
    }
    const std::size_t rowStart = static_cast<std::size_t>(row) * shown_.columns;
    const int eraseFrom = erasableRunStart(source, area);
    for (int col = 0; col < last; ++col) {
        const std::size_t i = rowStart + col;
        // A cell never written is left as the terminal shows it, unless what it shows there is
        // ours: a scroll the terminal did not make with the screen moved an unwritten cell over
        // it, and the program's old text would stay.
        if (!source.written[col] && shown_.cells[i] == ShownTerminal::kUnknownCell) continue;
        const uint16_t cell = source.cells[col];
        const uint8_t character = cell & 0xFF, attr = cell >> 8;
        const uint32_t value = cellValue(character, attr);
        if (shown_.cells[i] == value) continue;
        if (shown_.row != row || shown_.column != col) {
            if (shown_.row != row || !resendGap(source, rowStart, col, out)) {
                appendCursorAddress(row, col, out);
            }
        }
        appendAttribute(attr, out);
        if (col >= eraseFrom) {
            // The rest of the row is blanks in this attribute: one erase instead of the blanks
            // that differ, where they are more bytes than the erase.
            std::size_t differing = 0;
            for (int c = col; c < area.columns; ++c) {
                differing += shown_.cells[rowStart + c] != source.cells[c];
            }
            if (differing > caps_.eraseLine.size()) {
                out += caps_.eraseLine;
                for (int c = col; c < area.columns; ++c) {
                    shown_.cells[rowStart + c] = source.cells[c];
                }
                return;
            }
        }
        appendGlyph(character, out);
        shown_.cells[i] = value;
        if (++shown_.column >= area.windowColumns) {
            // After the last column the terminal waits to wrap; where it stands is unsure.
            shown_.row = shown_.column = -1;
        } else if (utf8_ && codePage_->widthIsAmbiguous(character)) {
            // A terminal set up for East Asian text draws this glyph two columns wide, others
            // one: the column is unsure, so the next cell is addressed.
            shown_.column = -1;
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
        if (shown_.row != row || shown_.column != col) appendCursorAddress(row, col, out);
    }
    if (wanted != CursorState::kBlock) appendShapeRestore(out);
    if (wanted == shown_.cursor) return;
    switch (wanted) {
        case CursorState::kHidden:
            out += caps_.hideCursor;
            break;
        case CursorState::kBlock:
            out += caps_.blockCursor;
            // With cvvis instead of a shape, cnorm alone ends it.
            shown_.blockShapeShown = !caps_.blockCursorEnd.empty();
            break;
        default:
            out += caps_.normalCursor;
            break;
    }
    shown_.cursor = wanted;
}

}  // namespace platform::terminal
