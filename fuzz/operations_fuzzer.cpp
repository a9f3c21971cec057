// Console operations with arbitrary arguments on a screen of any size from 1 × 1 to 255 × 255.
//
// The input is a screen size and then a sequence of operations. Beside the sanitizers, every
// service request is checked as it arrives: the cursor is only ever placed, and characters only
// ever written, inside the window; and after every operation the cursor stands inside the
// window. gotoxy and __cputn are also checked against what they must do with their arguments:
// text of random bytes and UTF-8 characters, cut into writes anywhere, reaches the screen as
// the characters it is (support/expected_text.h), no byte lost, in the input's code page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "conio.h"
#include "platform/device.h"
#include "platform/memory_screen.h"
#include "support/checked_screen.h"
#include "support/expected_text.h"

using namespace fuzz_support;

const char* const fuzz_support::kFuzzerName = "operations fuzzer";

namespace {

// A screen that refuses to let the library place the cursor or write outside the window.
class WindowCheckingScreen final : public WatchedScreen {
  public:
    uint16_t setCurPos(uint16_t row, uint16_t col, uint16_t handle) override {
        expect(insideWindow(row, col), "cursor placed outside the window");
        return WatchedScreen::setCurPos(row, col, handle);
    }

    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override {
        expect(count > 0, "empty write");
        expect(insideWindow(row, col) && insideWindow(row, col + count - 1),
               "characters written outside the window");
        written.append(chars, count);
        return WatchedScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    }

    // Fills (of a row in the window, or of the whole screen when that is the window), and the
    // first byte of a character shown while the rest is awaited.
    uint16_t writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                        uint16_t handle) override {
        expect(count > 0, "empty fill");
        const bool wholeScreen = row == 0 && col == 0 && _video.winLeft == 0 &&
                                 _video.winTop == 0 && _video.winRight == _video.scrCols - 1 &&
                                 _video.winBottom == _video.scrRows - 1 &&
                                 count == _video.scrCols * _video.scrRows;
        expect(wholeScreen || (insideWindow(row, col) && insideWindow(row, col + count - 1)),
               "cells filled outside the window");
        return WatchedScreen::writeNCell(cell, count, row, col, handle);
    }

    std::string written;  // every character written, in order
};

WindowCheckingScreen& device() {
    static WindowCheckingScreen instance;
    return instance;
}

const platform::MemoryScreen& screen() { return device().screen(); }

void fuzzGotoxy(FuzzedDataProvider& in) {
    const int x = someNumber(in, -2, 258);
    const int y = someNumber(in, -2, 258);
    // gotoxy shows what the writer keeps waiting before it moves; shown here first, the cursor
    // stands where gotoxy finds it.
    textattr(_video.curAttr);
    const int rowBefore = screen().cursorRow();
    const int colBefore = screen().cursorColumn();
    gotoxy(x, y);
    const long col = static_cast<long>(_video.winLeft) + x - 1;
    const long row = static_cast<long>(_video.winTop) + y - 1;
    if (insideWindow(row, col)) {
        expect(screen().cursorRow() == row && screen().cursorColumn() == col,
               "gotoxy inside the window did not move there");
    } else {
        expect(screen().cursorRow() == rowBefore && screen().cursorColumn() == colBefore,
               "gotoxy outside the window moved the cursor");
    }
}

const platform::CodePage* page = &platform::kCodePage437;

bool isControlCode(uint8_t c) { return c == '\a' || c == '\b' || c == '\n' || c == '\r'; }

void fuzzCputn(FuzzedDataProvider& in) {
    std::string text = in.ConsumeRandomLengthString(600);
    while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
        text.insert(in.ConsumeIntegralInRange<std::size_t>(0, text.size()),
                    someUtf8Character(in, *page));
    }
    // Written in pieces cut anywhere (each byte on its own, at the most), then shown whole;
    // what an earlier call left waiting is shown first.
    textattr(_video.curAttr);
    device().written.clear();
    int last = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, text.size() - at);
        last = __cputn(text.data() + at, static_cast<unsigned>(piece), 0);
        at += piece;
    }
    textattr(_video.curAttr);
    std::string expected;
    int expectedLast = 0;
    forEachExpectedCharacter(text, *page, [&](const ExpectedCharacter& c) {
        if (c.cell || !isControlCode(c.code)) expected += static_cast<char>(c.code);
        expectedLast = c.code;
    });
    expect(device().written == expected, "the text did not reach the screen as its characters");
    expect(last == expectedLast, "__cputn did not return the last character");
}

void fuzzCprintf(FuzzedDataProvider& in) {
    const auto c = in.ConsumeIntegral<int>();
    const auto d = in.ConsumeIntegral<int>();
    const std::string s = in.ConsumeRandomLengthString(300);
    int produced = 0;
    int expected = 0;
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            produced = cprintf("%c", c);
            expected = 1;
            break;
        case 1:
            produced = cprintf("%s", s.c_str());
            expected = std::snprintf(nullptr, 0, "%s", s.c_str());
            break;
        case 2:
            produced = cprintf("%d", d);
            expected = std::snprintf(nullptr, 0, "%d", d);
            break;
        default:
            produced = cprintf("%d|%s%c%%", d, s.c_str(), c);
            expected = std::snprintf(nullptr, 0, "%d|%s%c%%", d, s.c_str(), c);
            break;
    }
    expect(produced == expected, "cprintf did not count what it produced");
}

void fuzzScroll(FuzzedDataProvider& in) {
    const auto direction = in.ConsumeIntegral<unsigned char>();
    const auto left = in.ConsumeIntegral<unsigned char>();
    const auto top = in.ConsumeIntegral<unsigned char>();
    const auto right = in.ConsumeIntegral<unsigned char>();
    const auto bottom = in.ConsumeIntegral<unsigned char>();
    const auto lines = in.ConsumeIntegral<unsigned char>();
    __scroll(direction, left, top, right, bottom, lines);
}

enum class Operation {
    kGotoxy,
    kCputn,
    kCprintf,
    kTextattr,
    kTextcolor,
    kTextbackground,
    kSetCursorType,
    kCrtinit,
    kClrscr,
    kScroll,
    kWscroll,
    kMaxValue = kWscroll,
};

void runOperation(FuzzedDataProvider& in) {
    switch (in.ConsumeEnum<Operation>()) {
        case Operation::kGotoxy:
            fuzzGotoxy(in);
            break;
        case Operation::kCputn:
            fuzzCputn(in);
            break;
        case Operation::kCprintf:
            fuzzCprintf(in);
            break;
        case Operation::kTextattr:
            textattr(in.ConsumeIntegral<int>());
            break;
        case Operation::kTextcolor:
            textcolor(in.ConsumeIntegral<int>());
            break;
        case Operation::kTextbackground:
            textbackground(in.ConsumeIntegral<int>());
            break;
        case Operation::kSetCursorType:
            _setcursortype(someNumber(in, -1, 3));
            break;
        case Operation::kCrtinit:
            _crtinit(someNumber(in, -2, 66));
            break;
        case Operation::kClrscr:
            clrscr();
            break;
        case Operation::kScroll:
            fuzzScroll(in);
            break;
        case Operation::kWscroll:
            _wscroll = in.ConsumeIntegralInRange(0, 3);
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
    expect(_video.scrCols == columns && _video.scrRows == rows, "start-up missed the screen size");
    const int pages[] = {437, 850, 852, 866};
    const int number = pages[in.ConsumeIntegralInRange(0, 3)];
    expect(setcodepage(number) == 0, "code page refused");
    page = platform::codePageNumbered(number);
    checkCursorInsideWindow(screen());
    while (in.remaining_bytes() > 0) {
        runOperation(in);
        checkCursorInsideWindow(screen());
    }
    platform::installDevice(nullptr);
    return 0;
}
