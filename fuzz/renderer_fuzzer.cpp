// The renderer against libvterm, an independent terminal emulator: random changes to a small
// logical screen, frames rendered at random moments, each frame's bytes replayed into the
// emulator. After every frame the emulator must show every written cell that lies inside the
// window with its character, colours (the start-up attribute in the terminal's own), bold and
// blink (a blank only its background: an erase will do), nothing where the program never wrote,
// and the cursor where the logical screen has it (clipped to the window) and visible only when
// it is. A second frame right after must send nothing. The screen is a screen buffer that marks
// its writes, as the terminal device's does, so its marks are what is checked: a cell that no
// longer holds its first blank must be marked as written.
//
// The input picks the terminal type (the ANSI fallback or a terminfo entry), UTF-8 or ASCII,
// the screen and window sizes, and then a sequence of changes as the terminal device makes
// them: writes, fills, scrolls, cursor moves and shapes, mode switches, window resizes and
// resumes. Each frame renders a copy of the screen, which says how many lines the whole screen
// scrolled up since the copy shown before, as the device's copies do, so the renderer may let
// the terminal scroll; that count is checked against the scrolls the fuzzer made.
#include <fuzzer/FuzzedDataProvider.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator.h"
#include "expected_cell.h"
#include "platform/change_notice.h"
#include "platform/screen_buffer.h"
#include "terminal/capabilities.h"
#include "terminal/renderer.h"
#include "terminal/screen_copy.h"
#include "terminal/terminfo.h"

namespace {

using platform::ScreenBuffer;
using platform::terminal::Capabilities;
using platform::terminal::Renderer;
using platform::terminal::ScreenCopy;

// Nobody waits for the changes here.
class UnreadNotice final : public platform::ChangeNotice {
  public:
    UnreadNotice() { attention_ = 0; }

  private:
    void attend(bool) override {}
};

constexpr int kMaxScreenColumns = 16;
constexpr int kMaxScreenRows = 10;
constexpr int kMaxWindowColumns = 20;
constexpr int kMaxWindowRows = 12;

// Everything sent to the emulator in this input, for the failure report.
std::string sentSoFar;
const char* terminalType = "";

[[noreturn]] void fail(const char* what, int row = -1, int col = -1) {
    std::fprintf(stderr, "renderer fuzzer: %s (row %d, column %d) on %s; sent:\n", what, row, col,
                 terminalType);
    for (unsigned char c : sentSoFar) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fputc('\n', stderr);
    std::abort();
}

// The terminal types whose capabilities are replayed; each must be known to terminfo here, so
// that a missing entry fails loudly instead of fuzzing less.
const char* const kTerminalTypes[] = {"xterm-256color", "linux", "ansi", "vt100", "screen"};

std::vector<Capabilities> loadAllCapabilities() {
    std::vector<Capabilities> all{platform::terminal::ansiCapabilities()};
    for (const char* term : kTerminalTypes) {
        Capabilities caps;
        std::string error;
        // loadCapabilities falls back to ANSI for an unknown type; that would fuzz less.
        if (!platform::terminal::loadTerminfo(term)) {
            std::fprintf(stderr, "renderer fuzzer: terminfo does not know %s\n", term);
            std::abort();
        }
        platform::terminal::unloadTerminfo();
        if (!platform::terminal::loadCapabilities(term, &caps, &error)) {
            std::fprintf(stderr, "renderer fuzzer: %s: %s\n", term, error.c_str());
            std::abort();
        }
        all.push_back(caps);
    }
    return all;
}

const std::vector<Capabilities>& capabilitySets() {
    static const std::vector<Capabilities> sets = loadAllCapabilities();
    return sets;
}

using test_support::Emulator;

struct Session {
    const Capabilities& caps;
    bool utf8;
    // The logical screen as the terminal device keeps it: the cells, and its marks of those the
    // program has written; the copy each frame renders, and the one rendered before.
    UnreadNotice notice;
    ScreenBuffer screen;
    ScreenCopy copy;
    ScreenCopy shown;
    Renderer renderer;
    int windowColumns;
    int windowRows;
    Emulator emulator;
    // After a resize the emulator may have moved what it showed (reflow, scroll-back); the
    // renderer only answers for the cells it writes, so blank unwritten cells are no longer due.
    bool unwrittenMayShowAnything = false;
    bool clearPending = false;  // a mode switch clears the terminal with the next frame
    // Lines the whole screen scrolled up since the last frame, as the copy must tell the
    // renderer; -1 once anything else moved rows.
    int scrolledUp = 0;
    // The lines those scrolls took off the top, oldest first, as they were: character, attribute
    // and whether the program wrote it, per cell.
    struct LeftCell {
        uint8_t character, attr;
        bool written;
    };
    std::vector<std::vector<LeftCell>> leftTheTop;

    Session(const Capabilities& c, bool u, int columns, int rows, int screenColumns, int screenRows)
        : caps(c),
          utf8(u),
          screen(screenColumns, screenRows),
          renderer(c, u),
          windowColumns(columns),
          windowRows(rows),
          emulator(columns, rows, u) {
        screen.watchWrites(notice);
        shown.take(screen, false);
    }
};

void checkCell(const Session& s, int r, int c) {
    const ScreenBuffer& screen = s.screen;
    const VTermScreenCell cell = s.emulator.cell(r, c);
    const bool onScreen = r < screen.rows() && c < screen.columns();
    const bool written = screen.written(r, c);
    // Whatever marks the program's writes leave, a cell that no longer holds the blank it
    // started with has been written.
    if (onScreen && !written &&
        (screen.charAt(r, c) != ScreenBuffer::kBlank ||
         screen.attrAt(r, c) != ScreenBuffer::kBlankAttr)) {
        fail("a changed cell is not marked as written", r, c);
    }
    if (!written) {
        // Nothing, or a blank where a scroll the terminal did not make moved the cell over
        // the program's text.
        if (!s.unwrittenMayShowAnything && cell.chars[0] != 0 && cell.chars[0] != ' ') {
            fail("a cell never written shows something", r, c);
        }
        return;
    }
    // A terminal that scrolls when its bottom-right cell is written never gets that cell.
    if (s.caps.bottomRightScrolls && r == s.windowRows - 1 && c == s.windowColumns - 1) return;
    const test_support::LookRules rules{s.utf8, s.caps.colors >= 16, ScreenBuffer::kBlankAttr};
    if (const char* wrong =
            test_support::mismatch(cell, screen.charAt(r, c), screen.attrAt(r, c), rules)) {
        fail(wrong, r, c);
    }
}

void checkCursor(const Session& s) {
    const ScreenBuffer& screen = s.screen;
    const bool hidden = screen.cursorShape().attr == CURSOR_ATTR_HIDDEN;
    if (s.emulator.cursorVisible() == hidden) fail("cursor visibility");
    if (hidden) return;
    const int visibleRows = std::min(screen.rows(), s.windowRows);
    const int visibleColumns = std::min(screen.columns(), s.windowColumns);
    const VTermPos pos = s.emulator.cursor();
    const int row = std::min<int>(screen.cursorRow(), visibleRows - 1);
    const int col = std::min<int>(screen.cursorColumn(), visibleColumns - 1);
    if (pos.row != row || pos.col != col) fail("cursor position", pos.row, pos.col);
}

// Where the terminal scrolls with the screen, the lines that left the top with text in them are
// the last the emulator pushed into its scrollback, each as it was.
void checkScrollback(const Session& s, std::size_t pushedBefore, bool scrolledAsAWhole) {
    // After a mode switch the lines are of another width, and the terminal was cleared.
    if (!scrolledAsAWhole) return;
    const int visibleColumns = std::min(s.screen.columns(), s.windowColumns);
    bool text = false;
    for (const auto& line : s.leftTheTop) {
        for (int c = 0; c < visibleColumns; ++c) {
            text |= line[c].written && line[c].character != ' ' && line[c].character != 0;
        }
    }
    // The terminal can only scroll the whole window, so only a screen as tall as it scrolls;
    // libvterm blanks a window of one row rather than scrolling it into its scrollback.
    if (!text || s.caps.scrollForward.empty() || s.screen.rows() < s.windowRows ||
        s.windowRows == 1) {
        return;
    }
    const auto& pushed = s.emulator.scrollback();
    const std::size_t kept =
        std::min<std::size_t>(s.leftTheTop.size(), ScreenBuffer::kScrolledOffKept);
    if (pushed.size() < pushedBefore + kept) fail("lines that left the top were not pushed");
    const test_support::LookRules rules{s.utf8, s.caps.colors >= 16, ScreenBuffer::kBlankAttr};
    for (std::size_t i = 0; i < kept; ++i) {
        const auto& want = s.leftTheTop[s.leftTheTop.size() - kept + i];
        const auto& got = pushed[pushed.size() - kept + i];
        for (int c = 0; c < visibleColumns && c < static_cast<int>(got.size()); ++c) {
            if (!want[c].written) continue;
            if (const char* wrong =
                    test_support::mismatch(got[c], want[c].character, want[c].attr, rules)) {
                fail(wrong, static_cast<int>(i), c);
            }
        }
    }
}

void frame(Session& s) {
    std::string out;
    s.copy.take(s.screen, false, s.shown.screenScrollLines);
    s.copy.scrolledSince(s.shown);
    const std::size_t pushedBefore = s.emulator.scrollback().size();
    const bool scrolledAsAWhole = s.scrolledUp > 0 && !s.clearPending;
    // Scrolls of the whole screen are told, at most as many lines as it has; anything else
    // that moved rows is not.
    const int told = s.scrolledUp > 0 ? std::min(s.scrolledUp, s.screen.rows()) : 0;
    if (s.copy.scrolledUp != told) fail("the copy's scroll count");
    s.scrolledUp = 0;
    s.renderer.renderFrame(s.copy, s.windowColumns, s.windowRows, out);
    s.shown = s.copy;
    s.emulator.feed(out);
    sentSoFar += out;
    checkScrollback(s, pushedBefore, scrolledAsAWhole);
    s.leftTheTop.clear();
    if (s.clearPending) s.unwrittenMayShowAnything = s.clearPending = false;
    for (int r = 0; r < s.windowRows; ++r) {
        for (int c = 0; c < s.windowColumns; ++c) checkCell(s, r, c);
    }
    checkCursor(s);
    std::string again;
    s.copy.take(s.screen, false, s.shown.screenScrollLines);
    s.copy.scrolledSince(s.shown);
    s.renderer.renderFrame(s.copy, s.windowColumns, s.windowRows, again);
    if (!again.empty()) fail("a frame right after the last one sent something");
}

// Mostly a position on the screen, sometimes one past it (refused by the screen).
uint16_t position(FuzzedDataProvider& in, int size) {
    return in.ConsumeIntegralInRange<uint16_t>(0, static_cast<uint16_t>(size));
}

void write(FuzzedDataProvider& in, ScreenBuffer& l) {
    const uint16_t row = position(in, l.rows());
    const uint16_t col = position(in, l.columns());
    const auto attr = in.ConsumeIntegral<uint8_t>();
    const std::string text = in.ConsumeRandomLengthString(2 * kMaxScreenColumns);
    const auto count = static_cast<uint16_t>(text.size());
    l.writeCharStrAttr(text.data(), count, row, col, &attr, 0);
}

void fill(FuzzedDataProvider& in, ScreenBuffer& l) {
    const uint16_t row = position(in, l.rows());
    const uint16_t col = position(in, l.columns());
    const uint8_t cell[2] = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
    const auto count = in.ConsumeIntegralInRange<uint16_t>(0, 3 * kMaxScreenColumns);
    l.writeNCell(cell, count, row, col, 0);
}

void scroll(FuzzedDataProvider& in, Session& s) {
    ScreenBuffer& l = s.screen;
    const uint16_t top = position(in, l.rows());
    const uint16_t left = position(in, l.columns());
    const auto bottom = in.ConsumeIntegralInRange<uint16_t>(0, kMaxScreenRows + 1);
    const auto right = in.ConsumeIntegralInRange<uint16_t>(0, kMaxScreenColumns + 1);
    const auto lines = in.ConsumeIntegralInRange<uint16_t>(0, kMaxScreenRows + 1);
    const uint8_t cell[2] = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
    const bool up = in.ConsumeBool();
    const bool wholeScreen =
        top == 0 && left == 0 && bottom >= l.rows() - 1 && right >= l.columns() - 1;
    if (up && wholeScreen && lines > 0 && top < l.rows() && left < l.columns()) {
        for (int r = 0; r < std::min<int>(lines, l.rows()); ++r) {
            std::vector<Session::LeftCell> line;
            for (int c = 0; c < l.columns(); ++c) {
                line.push_back({l.charAt(r, c), l.attrAt(r, c), l.written(r, c)});
            }
            s.leftTheTop.push_back(std::move(line));
        }
    }
    const uint16_t rc = up ? l.scrollUp(top, left, bottom, right, lines, cell, 0)
                           : l.scrollDown(top, left, bottom, right, lines, cell, 0);
    if (rc != SERVICE_OK || lines == 0) return;
    if (up && wholeScreen && s.scrolledUp >= 0) {
        s.scrolledUp += lines;
    } else {
        s.scrolledUp = -1;
    }
}

void cursorShape(FuzzedDataProvider& in, ScreenBuffer& l) {
    VIOCURSORINFO shape{};
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            shape.attr = CURSOR_ATTR_HIDDEN;
            break;
        case 1:  // the normal cursor: the cell's bottom lines
            shape = {ScreenBuffer::kCellHeight - 2, ScreenBuffer::kCellHeight - 1, 0,
                     CURSOR_ATTR_VISIBLE};
            break;
        case 2:  // solid
            shape = {0, ScreenBuffer::kCellHeight - 1, 0, CURSOR_ATTR_VISIBLE};
            break;
        default:
            shape = {in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>(), 0,
                     in.ConsumeIntegral<uint16_t>()};
            break;
    }
    l.setCurType(&shape, 0);
}

void switchMode(FuzzedDataProvider& in, Session& s) {
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_SET_LENGTH;
    mode.fbType = MODE_TYPE_COLOR;
    mode.colorBits = 4;
    mode.col = in.ConsumeIntegralInRange<uint16_t>(1, kMaxScreenColumns);
    mode.row = in.ConsumeIntegralInRange<uint16_t>(1, kMaxScreenRows);
    if (s.screen.setMode(&mode, 0) != SERVICE_OK) fail("mode refused");
    // As the device does: the terminal is cleared, and the screen has marked every cell.
    s.renderer.clearBeforeNextFrame();
    s.clearPending = true;
    s.scrolledUp = -1;
}

enum class Change {
    kWrite,
    kFill,
    kScroll,
    kCursorPosition,
    kCursorShape,
    kModeSwitch,
    kWindowResize,
    kResume,
    kFrame,
    kMaxValue = kFrame,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    capabilitySets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto& sets = capabilitySets();
    const std::size_t set = in.ConsumeIntegralInRange<std::size_t>(0, sets.size() - 1);
    const Capabilities& caps = sets[set];
    terminalType = set == 0 ? "the ANSI fallback" : kTerminalTypes[set - 1];
    sentSoFar.clear();
    const bool utf8 = in.ConsumeBool();
    const int windowColumns = in.ConsumeIntegralInRange(1, kMaxWindowColumns);
    const int windowRows = in.ConsumeIntegralInRange(1, kMaxWindowRows);
    const int screenColumns = in.ConsumeIntegralInRange(1, kMaxScreenColumns);
    const int screenRows = in.ConsumeIntegralInRange(1, kMaxScreenRows);
    Session s(caps, utf8, windowColumns, windowRows, screenColumns, screenRows);

    while (in.remaining_bytes() > 0) {
        ScreenBuffer& l = s.screen;
        switch (in.ConsumeEnum<Change>()) {
            case Change::kWrite:
                write(in, l);
                break;
            case Change::kFill:
                fill(in, l);
                break;
            case Change::kScroll:
                scroll(in, s);
                break;
            case Change::kCursorPosition:
                l.setCurPos(position(in, l.rows()), position(in, l.columns()), 0);
                break;
            case Change::kCursorShape:
                cursorShape(in, l);
                break;
            case Change::kModeSwitch:
                switchMode(in, s);
                break;
            case Change::kWindowResize:
                s.windowColumns = in.ConsumeIntegralInRange(1, kMaxWindowColumns);
                s.windowRows = in.ConsumeIntegralInRange(1, kMaxWindowRows);
                s.emulator.resize(s.windowColumns, s.windowRows);
                s.renderer.forgetTerminal();
                s.unwrittenMayShowAnything = true;
                break;
            case Change::kResume:
                // Resumed after a stop: others drew on the terminal meanwhile, and a cell the
                // program does not hold as written (never written, or moved there by a scroll)
                // keeps whatever the terminal shows.
                s.renderer.forgetTerminal();
                s.unwrittenMayShowAnything = true;
                break;
            case Change::kFrame:
                frame(s);
                break;
        }
    }
    frame(s);
    return 0;
}
