// The classic console calls with arbitrary arguments and keys on a screen of any size from 1 × 1
// to 255 × 255.
//
// The input is a screen size and then a sequence of calls. Beside the sanitizers, the cursor is
// only ever placed, and characters written through the writer only ever land, inside the window
// (the rectangle calls may write anywhere on the screen, and only inside their rectangle); after
// every call the cursor stands inside the window. Each call's effect on the cells is compared
// with a copy of the screen taken before it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conio.h"
#include "platform/device.h"
#include "platform/memory_screen.h"
#include "support/checked_screen.h"
#include "support/expected_text.h"

using namespace fuzz_support;

const char* const fuzz_support::kFuzzerName = "classic calls fuzzer";

namespace {

// A screen that lets the writer place the cursor and write only inside the window, and
// a rectangle call write only inside its rectangle.
class CheckingScreen final : public WatchedScreen {
  public:
    struct Rectangle {
        long left, top, right, bottom;  // from 0
    };
    // Set while a rectangle call runs: its writes must fall inside this.
    const Rectangle* rectangle = nullptr;

    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override {
        expect(rectangle == nullptr, "a rectangle call moved the cursor");
        expect(insideWindow(row, col), "cursor placed outside the window");
        return WatchedScreen::setCurPos(row, col, handle);
    }

    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override {
        expect(count > 0, "empty write");
        const long last = col + count - 1;
        if (rectangle != nullptr) {
            expect(row >= rectangle->top && row <= rectangle->bottom && col >= rectangle->left &&
                       last <= rectangle->right,
                   "a rectangle call wrote outside its rectangle");
        } else {
            expect(insideWindow(row, col) && insideWindow(row, last),
                   "characters written outside the window");
        }
        return WatchedScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    }
};

CheckingScreen& device() {
    static CheckingScreen instance;
    return instance;
}

platform::MemoryScreen& screen() { return device().screen(); }

using Cells = std::vector<uint8_t>;

// The screen's cells as they are now, in one buffer kept for the whole run: a fresh one of up
// to 130 kB at every call was mapped and unmapped each time.
// Any console call first shows what the writer keeps waiting (the start of a UTF-8 character
// that a cputs or putch left): shown here, so that the call under test finds none.
void showWaitingBytes() { textattr(_video.curAttr); }

const Cells& snapshot() {
    static Cells cells;
    showWaitingBytes();
    const auto& s = screen();
    cells.assign(s.cells(), s.cells() + static_cast<std::size_t>(s.columns()) * s.rows() * 2);
    return cells;
}

// The checks compare whole runs of cells with memcmp: a screen may have 65,025 cells, and a
// comparison per cell (traced, as the fuzzer's own code is) made each input take milliseconds.
std::size_t offsetOf(int row, int col) {
    return (static_cast<std::size_t>(row) * screen().columns() + col) * 2;
}

// Cells left..right of `row` hold what `before` had from fromLeft in fromRow.
bool sameRun(const Cells& before, int fromRow, int fromLeft, int row, int left, int right) {
    if (right < left) return true;
    return std::memcmp(screen().cells() + offsetOf(row, left),
                       before.data() + offsetOf(fromRow, fromLeft),
                       static_cast<std::size_t>(right - left + 1) * 2) == 0;
}

// Every cell outside the rectangle (none when top > bottom) is as it was.
bool sameOutside(const Cells& before, int top, int left, int bottom, int right) {
    const int lastColumn = screen().columns() - 1;
    for (int r = 0; r < screen().rows(); ++r) {
        const bool inside = r >= top && r <= bottom;
        if (!inside && !sameRun(before, r, 0, r, 0, lastColumn)) return false;
        if (inside && !(sameRun(before, r, 0, r, 0, left - 1) &&
                        sameRun(before, r, right + 1, r, right + 1, lastColumn))) {
            return false;
        }
    }
    return true;
}

// Cells left..right of `row` are blanks in the current attribute.
bool blankRun(int row, int left, int right) {
    const uint8_t* cell = screen().cells() + offsetOf(row, left);
    for (int c = left; c <= right; ++c, cell += 2) {
        if (cell[0] != ' ' || cell[1] != _video.curAttr) return false;
    }
    return true;
}

// A rectangle in screen positions from 1, mostly near the screen.
struct Rect {
    int left, top, right, bottom;
};
Rect someRect(FuzzedDataProvider& in) {
    return {someNumber(in, -1, 257), someNumber(in, -1, 257), someNumber(in, -1, 257),
            someNumber(in, -1, 257)};
}

bool onScreen(const Rect& r) {
    return r.left >= 1 && r.top >= 1 && r.left <= r.right && r.top <= r.bottom &&
           r.right <= screen().columns() && r.bottom <= screen().rows();
}

void fuzzWindow(FuzzedDataProvider& in) {
    const Rect r = someRect(in);
    const VideoState before = _video;
    window(r.left, r.top, r.right, r.bottom);
    if (onScreen(r)) {
        expect(_video.winLeft == r.left - 1 && _video.winTop == r.top - 1 &&
                   _video.winRight == r.right - 1 && _video.winBottom == r.bottom - 1,
               "window did not take a rectangle on the screen");
        expect(screen().cursorRow() == r.top - 1 && screen().cursorColumn() == r.left - 1,
               "window did not put the cursor at its top-left");
    } else {
        expect(_video.winLeft == before.winLeft && _video.winTop == before.winTop &&
                   _video.winRight == before.winRight && _video.winBottom == before.winBottom,
               "window took a rectangle not on the screen");
    }
}

void fuzzClreol() {
    const Cells& before = snapshot();
    const int row = screen().cursorRow();
    const int col = screen().cursorColumn();
    clreol();
    expect(blankRun(row, col, _video.winRight), "clreol left a cell of its stretch");
    expect(sameOutside(before, row, col, row, _video.winRight),
           "clreol changed a cell beyond its stretch");
    expect(screen().cursorRow() == row && screen().cursorColumn() == col, "clreol moved");
}

// delline (up) or insline (down): the window's rows from the cursor's move by one, a blank row
// enters, and nothing outside the window changes.
void fuzzLine(bool remove) {
    const Cells& before = snapshot();
    const int row = screen().cursorRow();
    const int col = screen().cursorColumn();
    if (remove) {
        delline();
    } else {
        insline();
    }
    const int left = _video.winLeft, right = _video.winRight, bottom = _video.winBottom;
    expect(sameOutside(before, row, left, bottom, right), "a line call changed a cell outside");
    for (int r = row; r <= bottom; ++r) {
        if (remove) {
            expect(r == bottom ? blankRun(r, left, right)
                               : sameRun(before, r + 1, left, r, left, right),
                   "delline did not move the lines up");
        } else {
            expect(
                r == row ? blankRun(r, left, right) : sameRun(before, r - 1, left, r, left, right),
                "insline did not move the lines down");
        }
    }
    const auto& s = screen();
    expect(s.cursorRow() == row && s.cursorColumn() == col, "a line call moved the cursor");
}

CheckingScreen::Rectangle fromZero(const Rect& r) {
    return {r.left - 1L, r.top - 1L, r.right - 1L, r.bottom - 1L};
}

void fuzzGettextPuttext(FuzzedDataProvider& in) {
    const Rect r = someRect(in);
    const bool valid = onScreen(r);
    const std::size_t cells =
        valid ? static_cast<std::size_t>(r.right - r.left + 1) * (r.bottom - r.top + 1) : 1;
    std::vector<uint8_t> buffer(cells * 2, 0xA5);
    const Cells& before = snapshot();
    expect(gettext(r.left, r.top, r.right, r.bottom, buffer.data()) == (valid ? 1 : 0),
           "gettext's answer");
    if (!valid) {
        expect(buffer[0] == 0xA5 && buffer[1] == 0xA5, "gettext filled a refused buffer");
    }
    // New cells from the input, written back, then read again.
    const std::string bytes = in.ConsumeBytesAsString(buffer.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    const CheckingScreen::Rectangle inside = fromZero(r);
    device().rectangle = &inside;
    const int put = puttext(r.left, r.top, r.right, r.bottom, buffer.data());
    device().rectangle = nullptr;
    expect(put == (valid ? 1 : 0), "puttext's answer");
    if (!valid) {
        expect(sameOutside(before, 0, 0, -1, -1), "a refused puttext changed a cell");
        return;
    }
    const std::size_t width = static_cast<std::size_t>(inside.right - inside.left + 1) * 2;
    for (long row = inside.top; row <= inside.bottom; ++row) {
        expect(std::memcmp(screen().cells() + offsetOf(row, inside.left),
                           buffer.data() + (row - inside.top) * width, width) == 0,
               "puttext did not write the buffer's cells");
    }
    expect(sameOutside(before, inside.top, inside.left, inside.bottom, inside.right),
           "puttext changed a cell outside");
}

void fuzzMovetext(FuzzedDataProvider& in) {
    const Rect r = someRect(in);
    const int destLeft = someNumber(in, -1, 257);
    const int destTop = someNumber(in, -1, 257);
    // Reckoned wide: the arguments may be anything.
    const long destRight = static_cast<long>(destLeft) + r.right - r.left;
    const long destBottom = static_cast<long>(destTop) + r.bottom - r.top;
    const bool valid = onScreen(r) && destLeft >= 1 && destTop >= 1 &&
                       destRight <= screen().columns() && destBottom <= screen().rows();
    const Rect dest{destLeft, destTop, static_cast<int>(destRight), static_cast<int>(destBottom)};
    const Cells& before = snapshot();
    const CheckingScreen::Rectangle inside = valid ? fromZero(dest) : CheckingScreen::Rectangle{};
    device().rectangle = &inside;
    const int moved = movetext(r.left, r.top, r.right, r.bottom, destLeft, destTop);
    device().rectangle = nullptr;
    expect(moved == (valid ? 1 : 0), "movetext's answer");
    if (!valid) {
        expect(sameOutside(before, 0, 0, -1, -1), "a refused movetext changed a cell");
        return;
    }
    for (long row = inside.top; row <= inside.bottom; ++row) {
        expect(sameRun(before, row - (destTop - r.top), r.left - 1, row, inside.left, inside.right),
               "movetext did not copy the rectangle as it was");
    }
    expect(sameOutside(before, inside.top, inside.left, inside.bottom, inside.right),
           "movetext changed a cell outside");
}

// Keys from the input, some of them extended, read by cgets with any capacity.
void fuzzCgets(FuzzedDataProvider& in) {
    const int keys = in.ConsumeIntegralInRange(0, 300);
    for (int i = 0; i < keys && in.remaining_bytes() > 0; ++i) {
        const auto character = in.ConsumeIntegral<uint8_t>();
        screen().pushKey(character, character == 0 ? in.ConsumeIntegral<uint8_t>() : 0);
    }
    char buffer[2 + 256];
    buffer[0] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
    const int capacity = static_cast<unsigned char>(buffer[0]);
    const char* text = cgets(buffer);
    expect(text == buffer + 2, "cgets did not return buffer + 2");
    const std::size_t length = std::strlen(text);
    expect(length == static_cast<unsigned char>(buffer[1]), "cgets counted wrong");
    expect(static_cast<int>(length) <= (capacity > 0 ? capacity - 1 : 0), "cgets took too much");
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        expect(c >= ' ' && c != 0x7F, "cgets kept a control character");
    }
    while (screen().takeKey()) {
    }
}

enum class Call {
    kWindow,
    kGotoxy,
    kCputs,
    kPutch,
    kClreol,
    kDelline,
    kInsline,
    kGettextPuttext,
    kMovetext,
    kCgets,
    kTextattr,
    kMaxValue = kTextattr,
};

void runCall(FuzzedDataProvider& in) {
    switch (in.ConsumeEnum<Call>()) {
        case Call::kWindow:
            fuzzWindow(in);
            break;
        case Call::kGotoxy: {
            const int x = someNumber(in, -1, 257);
            gotoxy(x, someNumber(in, -1, 257));
            break;
        }
        case Call::kCputs: {
            const std::string s = in.ConsumeRandomLengthString(300);
            showWaitingBytes();
            const int last = cputs(s.c_str());
            // The last character of the text as the writer reads it, or 0 for none.
            int expected = 0;
            forEachExpectedCharacter(std::string(s.c_str()), platform::kCodePage437,
                                     [&](const ExpectedCharacter& c) { expected = c.code; });
            expect(last == expected, "cputs did not return the last character");
            break;
        }
        case Call::kPutch: {
            const int c = in.ConsumeIntegral<int>();
            expect(putch(c) == c, "putch did not return its character");
            break;
        }
        case Call::kClreol:
            fuzzClreol();
            break;
        case Call::kDelline:
            fuzzLine(true);
            break;
        case Call::kInsline:
            fuzzLine(false);
            break;
        case Call::kGettextPuttext:
            fuzzGettextPuttext(in);
            break;
        case Call::kMovetext:
            fuzzMovetext(in);
            break;
        case Call::kCgets:
            fuzzCgets(in);
            break;
        case Call::kTextattr:
            textattr(in.ConsumeIntegral<int>());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int columns = in.ConsumeIntegralInRange(1, platform::MemoryScreen::kMaxSize);
    const int rows = in.ConsumeIntegralInRange(1, platform::MemoryScreen::kMaxSize);
    setScreenSize(device(), columns, rows);
    platform::installDevice(&device());
    _wscroll = 1;
    videoStartup();
    checkCursorInsideWindow(screen());
    while (in.remaining_bytes() > 0) {
        runCall(in);
        checkCursorInsideWindow(screen());
    }
    while (screen().takeKey()) {
    }
    platform::installDevice(nullptr);
    return 0;
}
