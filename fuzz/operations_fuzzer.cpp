// Console operations with arbitrary arguments on a screen of any size from 1 × 1 to 255 × 255.
//
// The input is a screen size and then a sequence of operations. Beside the sanitizers, every
// service request is checked as it arrives: the cursor is only ever placed, and characters only
// ever written, inside the window; and after every operation the cursor stands inside the
// window. gotoxy and __cputn are also checked against what they must do with their arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "conio.h"
#include "platform/device.h"
#include "platform/memory_screen.h"
#include "support/checked_screen.h"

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
        return WatchedScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    }
};

WindowCheckingScreen& device() {
    static WindowCheckingScreen instance;
    return instance;
}

const platform::MemoryScreen& screen() { return device().screen(); }

void fuzzGotoxy(FuzzedDataProvider& in) {
    const int x = someNumber(in, -2, 258);
    const int y = someNumber(in, -2, 258);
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

void fuzzCputn(FuzzedDataProvider& in) {
    const std::string bytes = in.ConsumeRandomLengthString(600);
    const int last = __cputn(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
    const int expected = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back());
    expect(last == expected, "__cputn did not return the last character");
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
    checkCursorInsideWindow(screen());
    while (in.remaining_bytes() > 0) {
        runOperation(in);
        checkCursorInsideWindow(screen());
    }
    platform::installDevice(nullptr);
    return 0;
}
