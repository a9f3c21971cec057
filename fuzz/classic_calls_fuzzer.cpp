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

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "classic calls fuzzer: %s\n", what);
    std::abort();
}

void expect(bool holds, const char* what) {
    if (!holds) fail(what);
}

bool insideWindow(long row, long col) {
    return row >= _video.winTop && row <= _video.winBottom && col >= _video.winLeft &&
           col <= _video.winRight;
}

// A memory screen that lets the writer place the cursor and write only inside the window, and
// a rectangle call write only inside its rectangle.
class CheckingScreen final : public platform::MemoryScreen {
  public:
    CheckingScreen() : MemoryScreen(kMaxSize, kMaxSize) {}

    struct Rectangle {
        long left, top, right, bottom;  // from 0
    };
    // Set while a rectangle call runs: its writes must fall inside this.
    const Rectangle* rectangle = nullptr;

    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override {
        expect(rectangle == nullptr, "a rectangle call moved the cursor");
        expect(insideWindow(row, col), "cursor placed outside the window");
        return MemoryScreen::setCurPos(row, col, handle);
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
        return MemoryScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    }
};

CheckingScreen& screen() {
    static CheckingScreen instance;
    return instance;
}

using Cells = std::vector<uint8_t>;

Cells snapshot() {
    const auto& s = screen();
    return Cells(s.cells(), s.cells() + static_cast<std::size_t>(s.columns()) * s.rows() * 2);
}

uint8_t charIn(const Cells& cells, int row, int col) {
    return cells[(static_cast<std::size_t>(row) * screen().columns() + col) * 2];
}
uint8_t attrIn(const Cells& cells, int row, int col) {
    return cells[(static_cast<std::size_t>(row) * screen().columns() + col) * 2 + 1];
}

bool sameCell(const Cells& before, int fromRow, int fromCol, int row, int col) {
    const auto& s = screen();
    return s.charAt(row, col) == charIn(before, fromRow, fromCol) &&
           s.attrAt(row, col) == attrIn(before, fromRow, fromCol);
}

bool blankCell(int row, int col) {
    return screen().charAt(row, col) == ' ' && screen().attrAt(row, col) == _video.curAttr;
}

void setScreenSize(int columns, int rows) {
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_SET_LENGTH;
    mode.fbType = MODE_TYPE_COLOR;
    mode.colorBits = 4;
    mode.col = static_cast<uint16_t>(columns);
    mode.row = static_cast<uint16_t>(rows);
    expect(screen().setMode(&mode, 0) == SERVICE_OK, "screen size refused");
}

void checkCursorInsideWindow() {
    const auto& s = screen();
    expect(s.cursorRow() < s.rows() && s.cursorColumn() < s.columns(), "cursor outside the screen");
    expect(insideWindow(s.cursorRow(), s.cursorColumn()), "cursor outside the window");
}

// Mostly numbers near the interesting range, sometimes anything at all.
int someNumber(FuzzedDataProvider& in, int low, int high) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange(low, high) : in.ConsumeIntegral<int>();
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
    const Cells before = snapshot();
    const int row = screen().cursorRow();
    const int col = screen().cursorColumn();
    clreol();
    for (int c = 0; c < screen().columns(); ++c) {
        if (c >= col && c <= _video.winRight) {
            expect(blankCell(row, c), "clreol left a cell of its stretch");
        } else {
            expect(sameCell(before, row, c, row, c), "clreol changed a cell beyond its stretch");
        }
    }
    expect(screen().cursorRow() == row && screen().cursorColumn() == col, "clreol moved");
}

// delline (up) or insline (down): the window's rows from the cursor's move by one, a blank row
// enters, and nothing outside the window changes.
void fuzzLine(bool remove) {
    const Cells before = snapshot();
    const int row = screen().cursorRow();
    const int col = screen().cursorColumn();
    if (remove) {
        delline();
    } else {
        insline();
    }
    const auto& s = screen();
    for (int r = 0; r < s.rows(); ++r) {
        for (int c = 0; c < s.columns(); ++c) {
            if (r < row || r > _video.winBottom || c < _video.winLeft || c > _video.winRight) {
                expect(sameCell(before, r, c, r, c), "a line call changed a cell outside");
            } else if (remove) {
                expect(r == _video.winBottom ? blankCell(r, c) : sameCell(before, r + 1, c, r, c),
                       "delline did not move the lines up");
            } else {
                expect(r == row ? blankCell(r, c) : sameCell(before, r - 1, c, r, c),
                       "insline did not move the lines down");
            }
        }
    }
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
    const Cells before = snapshot();
    expect(gettext(r.left, r.top, r.right, r.bottom, buffer.data()) == (valid ? 1 : 0),
           "gettext's answer");
    if (!valid) {
        expect(buffer[0] == 0xA5 && buffer[1] == 0xA5, "gettext filled a refused buffer");
    }
    // New cells from the input, written back, then read again.
    const std::string bytes = in.ConsumeBytesAsString(buffer.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    const CheckingScreen::Rectangle inside = fromZero(r);
    screen().rectangle = &inside;
    const int put = puttext(r.left, r.top, r.right, r.bottom, buffer.data());
    screen().rectangle = nullptr;
    expect(put == (valid ? 1 : 0), "puttext's answer");
    const auto& s = screen();
    std::size_t i = 0;
    for (int row = 0; row < s.rows(); ++row) {
        for (int col = 0; col < s.columns(); ++col) {
            if (valid && row >= inside.top && row <= inside.bottom && col >= inside.left &&
                col <= inside.right) {
                expect(
                    s.charAt(row, col) == buffer[2 * i] && s.attrAt(row, col) == buffer[2 * i + 1],
                    "puttext did not write the buffer's cells");
                ++i;
            } else {
                expect(sameCell(before, row, col, row, col), "puttext changed a cell outside");
            }
        }
    }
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
    const Cells before = snapshot();
    const CheckingScreen::Rectangle inside = valid ? fromZero(dest) : CheckingScreen::Rectangle{};
    screen().rectangle = &inside;
    const int moved = movetext(r.left, r.top, r.right, r.bottom, destLeft, destTop);
    screen().rectangle = nullptr;
    expect(moved == (valid ? 1 : 0), "movetext's answer");
    const auto& s = screen();
    for (int row = 0; row < s.rows(); ++row) {
        for (int col = 0; col < s.columns(); ++col) {
            if (valid && row >= inside.top && row <= inside.bottom && col >= inside.left &&
                col <= inside.right) {
                expect(
                    sameCell(before, row - (destTop - r.top), col - (destLeft - r.left), row, col),
                    "movetext did not copy the rectangle as it was");
            } else {
                expect(sameCell(before, row, col, row, col), "movetext changed a cell outside");
            }
        }
    }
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
            const int last = cputs(s.c_str());
            const std::size_t n = std::strlen(s.c_str());
            expect(last == (n == 0 ? 0 : static_cast<unsigned char>(s[n - 1])),
                   "cputs did not return the last character");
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
    setScreenSize(columns, rows);
    platform::installDevice(&screen());
    _wscroll = 1;
    videoStartup();
    checkCursorInsideWindow();
    while (in.remaining_bytes() > 0) {
        runCall(in);
        checkCursorInsideWindow();
    }
    while (screen().takeKey()) {
    }
    platform::installDevice(nullptr);
    return 0;
}
