// The writer: characters at the cursor, inside the window, in curAttr, with the four control
// codes, wrapping and scrolling. Ordinary characters reach the platform in runs, one write per
// run; the cursor is read once at the start of a call and moved once at its end. UTF-8 is read
// in front of it (text_encoding.h), so the run holds codes, one per cell. One ASCII character
// that neither wraps nor scrolls, as every glyph of the painter is, takes a short way that
// makes the same calls; everything else goes through the general loop.
#include <algorithm>
#include <array>

#include "state.h"
#include "text_copy.h"
#include "text_encoding.h"

int _wscroll = 1;

namespace {

constinit console::TextCopy writtenTextCopy = nullptr;

enum : unsigned char { kBell = 7, kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13 };
constexpr uint32_t kBellFrequency = 3000;  // Hz
constexpr uint32_t kBellDuration = 100;    // ms
constexpr uint8_t kFirstNonAscii = 0x80;
// A run never reaches past the screen's width (255), which wraps it first.
constexpr int kRunCapacity = 256;

// The writer's working record: where the next character goes, and the pending run of ordinary
// characters, not yet on the screen, that ends just left of col on row.
struct OutputRun {
    int col = 0;
    int row = 0;
    int length = 0;
    char text[kRunCapacity];
};

void flushRun(OutputRun& run) {
    if (run.length == 0) return;
    const uint8_t attr = _video.curAttr;
    VioWrtCharStrAtt(run.text, static_cast<uint16_t>(run.length), static_cast<uint16_t>(run.row),
                     static_cast<uint16_t>(run.col - run.length), &attr, 0);
    run.length = 0;
}

// Rows the writer steps back once its row is below the window: one, even when the cursor started
// below it. A wrap with _wscroll above 1 steps several rows at once and takes back as many as it
// went past the bottom, never more than that step.
int rowsBack(int step, int row) {
    if (_wscroll <= 1) return 1;
    return std::max(1, std::min(row - _video.winBottom, step));
}

constexpr bool isControl(unsigned char c) {
    return c == kBell || c == kBackspace || c == kLineFeed || c == kCarriageReturn;
}

// The characters the short way takes: ASCII, but for the four control codes. One load instead
// of five tests on the glyph's path.
constexpr auto kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < kFirstNonAscii; ++c) plain[c] = !isControl(static_cast<unsigned char>(c));
    return plain;
}();

// One character: a control code acts, anything else joins the run; `cell`: it is a character
// decoded from UTF-8, shown as a cell whatever its code.
void handle(OutputRun& run, unsigned char c, bool cell) {
    const int rowBefore = run.row;
    switch (cell ? 0 : c) {
        case kBell:
            flushRun(run);
            DosBeep(kBellFrequency, kBellDuration);
            break;
        case kBackspace:
            flushRun(run);
            if (run.col > _video.winLeft) run.col -= 1;
            break;
        case kLineFeed:
            flushRun(run);
            run.row += 1;
            break;
        case kCarriageReturn:
            flushRun(run);
            run.col = _video.winLeft;
            break;
        default:
            if (run.length == kRunCapacity) flushRun(run);
            run.text[run.length++] = static_cast<char>(c);
            run.col += 1;
            break;
    }
    if (run.col > _video.winRight) {
        flushRun(run);
        run.col = _video.winLeft;
        run.row += _wscroll;
    }
    if (run.row > _video.winBottom) {
        flushRun(run);
        const int back = rowsBack(run.row - rowBefore, run.row);
        // More lines than the window has blank it all the same.
        const int height = _video.winBottom - _video.winTop + 1;
        __scroll(SCROLL_UP, _video.winLeft, _video.winTop, _video.winRight, _video.winBottom,
                 static_cast<unsigned char>(std::min(back, height)));
        run.row -= back;
    }
}

// The cursor as the writer reads and leaves it: the services alone, since the public calls
// would first show the bytes the writer keeps waiting.
void cursorAt(int* col, int* row) {
    uint16_t r = 0, c = 0;
    VioGetCurPos(&r, &c, 0);
    *col = c;
    VioGetCurPos(&r, &c, 0);
    *row = r;
}

void moveCursor(int col, int row) {
    VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
}

// The general writer, from the cursor at col, row; kept out of the short way's code. With
// `decode`, UTF-8 is read; the last character handled is returned (a byte left waiting counts
// as itself).
[[gnu::noinline]] int writeFrom(int col, int row, const char* s, unsigned n, bool decode) {
    OutputRun run;
    run.col = col;
    run.row = row;
    int last = 0;
    for (unsigned i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!decode) {
            handle(run, c, false);
            last = c;
            continue;
        }
        console::decodeByte(c, [&](uint8_t code, bool cell) {
            handle(run, code, cell);
            last = code;
        });
        if (console::pendingText.count != 0) last = c;
    }
    flushRun(run);
    moveCursor(run.col, run.row);
    // A character begun and not finished shows its first byte as the code page character at the
    // cursor meanwhile, the cursor staying: a program that sleeps on its own (sleep, usleep) or
    // reads the screen shows that byte. It is a cell put there, as a fill puts one, not yet text
    // written: the rest of the character, or any other call, writes the text into that cell.
    if (console::pendingText.count != 0) [[unlikely]] {
        const uint8_t cell[2] = {console::pendingText.bytes[0], _video.curAttr};
        VioWrtNCell(cell, 1, static_cast<uint16_t>(run.row), static_cast<uint16_t>(run.col), 0);
    }
    return last;
}

}  // namespace

namespace console {

const platform::CodePage* codePage = &platform::kCodePage437;
PendingText pendingText;

// Rare (a UTF-8 character broken off by another call) and reached from every public call's
// first line: kept out of their code.
[[gnu::noinline, gnu::cold]] void showPendingText() {
    const PendingText waiting = pendingText;
    pendingText = {};
    int col, row;
    cursorAt(&col, &row);
    writeFrom(col, row, reinterpret_cast<const char*>(waiting.bytes), waiting.count, false);
}

void writeCodes(const char* s, unsigned n) {
    settleText();
    int col, row;
    cursorAt(&col, &row);
    writeFrom(col, row, s, n, false);
}

}  // namespace console

void console::copyWrittenTextTo(TextCopy copy) { writtenTextCopy = copy; }

// Flattened: the services' cursor reads, one-cell write and cursor move are inlined into the
// short way (GCC leaves the cursor move a call otherwise); the general writer and the devices'
// own answers stay out of line.
[[gnu::flatten]] int __cputn(const char* s, unsigned n, int /*ignored*/) {
    if (writtenTextCopy != nullptr) [[unlikely]] {
        writtenTextCopy(s, n);
    }
    int col, row;
    cursorAt(&col, &row);
    // Left of the last column, the step to the next one cannot wrap; on or above the bottom row,
    // nothing scrolls. An ASCII character with nothing waiting before it is itself.
    if (n == 1 && kPlainAscii[static_cast<unsigned char>(s[0])] &&
        console::pendingText.count == 0 && col < _video.winRight && row <= _video.winBottom)
        [[likely]] {
        const uint8_t attr = _video.curAttr;
        VioWrtCharStrAtt(s, 1, static_cast<uint16_t>(row), static_cast<uint16_t>(col), &attr, 0);
        moveCursor(col + 1, row);
        return static_cast<unsigned char>(s[0]);
    }
    return writeFrom(col, row, s, n, true);
}

void __scroll(unsigned char direction, unsigned char left, unsigned char top, unsigned char right,
              unsigned char bottom, unsigned char lines) {
    console::settleText();
    unsigned char cell[2];
    console::fillCell(cell);
    // 0 lines stands for the most a window can have: the rectangle is blanked.
    if (lines == 0) lines = 255;
    if (direction == SCROLL_UP) {
        VioScrollUp(top, left, bottom, right, lines, cell, 0);
    } else if (direction == SCROLL_DOWN) {
        VioScrollDn(top, left, bottom, right, lines, cell, 0);
    }
}

void clrscr(void) {
    console::settleText();
    unsigned char cell[2];
    console::fillCell(cell);
    // Full-width arithmetic, so a screen size of 0 never counts as the whole screen.
    const bool wholeScreen = _video.winLeft == 0 && _video.winTop == 0 &&
                             _video.winRight == _video.scrCols - 1 &&
                             _video.winBottom == _video.scrRows - 1;
    if (wholeScreen) {
        VioWrtNCell(cell, static_cast<uint16_t>(_video.scrCols * _video.scrRows), 0, 0, 0);
    } else {
        const auto width = static_cast<uint16_t>(_video.winRight - _video.winLeft + 1);
        for (int row = _video.winTop; row <= _video.winBottom; ++row) {
            VioWrtNCell(cell, width, static_cast<uint16_t>(row), _video.winLeft, 0);
        }
    }
    gotoxy(1, 1);
}
