// cprintf against the C library: fuzzed formats, each conversion given an argument of the type
// it reads, must put on the screen exactly what vsnprintf produces for the same format and
// arguments, however long, and return the same count.
//
// Half the formats hold only literal text and plain %c, %s, %d and %%, which cprintf formats
// itself; the others carry flags, widths, precisions (also as *), length modifiers and the
// other conversions, which it hands to the C library. The screen is a capture device: it
// concatenates the characters of every write. The writer never writes the four control codes
// (bell, backspace, line feed, carriage return), so they are left out of the expected text, and
// each bell must have sounded instead. Text is read as the writer reads it
// (support/expected_text.h): UTF-8 characters of the input's code page are one cell, every other
// byte one character, and the literal text mixes such characters into the random bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "conio.h"
#include "platform/device.h"
#include "platform/memory_screen.h"
#include "support/checked_screen.h"
#include "support/expected_text.h"

const char* const fuzz_support::kFuzzerName = "formatting fuzzer";

namespace {

constexpr unsigned kChunkSize = 80;  // cprintf hands its output to the writer in these
constexpr int kMaxArguments = 3;     // each added one multiplies the instantiations by 7
constexpr int kMaxWidth = 12000;     // past the 8 KiB of a stdio buffer
constexpr int kMaxStringLength = 400;

[[noreturn]] void fail(const char* what, const std::string& format) {
    std::fprintf(stderr, "formatting fuzzer: %s\nformat: \"", what);
    for (unsigned char c : format) {
        if (c >= 0x20 && c < 0x7F) {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fprintf(stderr, "\"\n");
    std::abort();
}

class CaptureScreen final : public fuzz_support::WatchedScreen {
  public:
    std::string written;
    int cursorReads = 0;

    uint16_t getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) override {
        ++cursorReads;
        return WatchedScreen::getCurPos(row, col, handle);
    }
    uint16_t writeCharStrAttr(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                              const uint8_t* attr, uint16_t handle) override {
        written.append(chars, count);
        return WatchedScreen::writeCharStrAttr(chars, count, row, col, attr, handle);
    }
};

CaptureScreen& screen() {
    static CaptureScreen instance;
    return instance;
}

// The argument type each conversion reads. A star reads an int too, kept to widths that can
// be formatted in reasonable time.
enum class Kind { kInt, kStar, kLong, kLongLong, kDouble, kLongDouble, kString, kPointer };

struct Format {
    std::string text;
    std::vector<Kind> arguments;
};

// The code page of this input.
const platform::CodePage* page = &platform::kCodePage437;

// Literal text: any byte but NUL, a '%' only as "%%", and now and then a UTF-8 character, one
// of the page's or any at all, whole or cut short.
void appendLiteral(FuzzedDataProvider& in, Format& format) {
    for (char c : in.ConsumeRandomLengthString(40)) {
        if (c == '\0') break;
        format.text += c;
        if (c == '%') format.text += '%';
    }
    while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
        for (char c : fuzz_support::someUtf8Character(in, *page)) {
            format.text += c;
            if (c == '%') format.text += '%';
        }
    }
}

void appendFlags(FuzzedDataProvider& in, Format& format, const char* allowed) {
    const int count = in.ConsumeIntegralInRange(0, 3);
    const std::size_t choices = std::strlen(allowed);
    for (int i = 0; i < count; ++i) {
        format.text += allowed[in.ConsumeIntegralInRange<std::size_t>(0, choices - 1)];
    }
}

// A width or precision: none, a number, or '*' read from an int argument.
void appendNumber(FuzzedDataProvider& in, Format& format, int limit) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            break;
        case 1:
            format.text += std::to_string(in.ConsumeIntegralInRange(0, 40));
            break;
        case 2:
            format.text += std::to_string(in.ConsumeIntegralInRange(0, limit));
            break;
        default:
            format.text += '*';
            format.arguments.push_back(Kind::kStar);
            break;
    }
}

void appendPrecision(FuzzedDataProvider& in, Format& format) {
    if (!in.ConsumeBool()) return;
    format.text += '.';
    appendNumber(in, format, kMaxWidth);
}

// An integer conversion with a length modifier and the matching argument type.
void appendInteger(FuzzedDataProvider& in, Format& format, const char* flags,
                   const char* conversions) {
    static const struct {
        const char* modifier;
        Kind kind;
    } kLengths[] = {{"", Kind::kInt},   {"hh", Kind::kInt},      {"h", Kind::kInt},
                    {"l", Kind::kLong}, {"ll", Kind::kLongLong}, {"j", Kind::kLong},
                    {"z", Kind::kLong}, {"t", Kind::kLong}};
    appendFlags(in, format, flags);
    appendNumber(in, format, kMaxWidth);
    appendPrecision(in, format);
    const auto& length = kLengths[in.ConsumeIntegralInRange<std::size_t>(0, 7)];
    format.text += length.modifier;
    format.text +=
        conversions[in.ConsumeIntegralInRange<std::size_t>(0, std::strlen(conversions) - 1)];
    format.arguments.push_back(length.kind);
}

void appendFloating(FuzzedDataProvider& in, Format& format) {
    static const char kConversions[] = "eEfFgGaA";
    appendFlags(in, format, "-+ #0");
    appendNumber(in, format, kMaxWidth);
    appendPrecision(in, format);
    const bool longDouble = in.ConsumeBool();
    if (longDouble) format.text += 'L';
    format.text += kConversions[in.ConsumeIntegralInRange(0, 7)];
    format.arguments.push_back(longDouble ? Kind::kLongDouble : Kind::kDouble);
}

// One conversion with flags, width and precision only where the standard defines them.
void appendFullConversion(FuzzedDataProvider& in, Format& format) {
    format.text += '%';
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            appendInteger(in, format, "-+ 0", "di");
            break;
        case 1:
            appendInteger(in, format, "-0", "u");
            break;
        case 2:
            appendInteger(in, format, "-0#", "oxX");
            break;
        case 3:
            appendFloating(in, format);
            break;
        case 4:
            appendFlags(in, format, "-");
            appendNumber(in, format, kMaxWidth);
            format.text += 'c';
            format.arguments.push_back(Kind::kInt);
            break;
        case 5:
            appendFlags(in, format, "-");
            appendNumber(in, format, kMaxWidth);
            appendPrecision(in, format);
            format.text += 's';
            format.arguments.push_back(Kind::kString);
            break;
        case 6:
            appendFlags(in, format, "-");
            appendNumber(in, format, kMaxWidth);
            format.text += 'p';
            format.arguments.push_back(Kind::kPointer);
            break;
        default:
            format.text += '%';
            break;
    }
}

// The conversions cprintf formats itself.
void appendPlainConversion(FuzzedDataProvider& in, Format& format) {
    static const struct {
        char conversion;
        bool takesArgument;
        Kind kind;
    } kPlain[] = {{'c', true, Kind::kInt},
                  {'s', true, Kind::kString},
                  {'d', true, Kind::kInt},
                  {'%', false, Kind::kInt}};
    const auto& plain = kPlain[in.ConsumeIntegralInRange(0, 3)];
    format.text += '%';
    format.text += plain.conversion;
    if (plain.takesArgument) format.arguments.push_back(plain.kind);
}

Format makeFormat(FuzzedDataProvider& in) {
    Format format;
    const bool plain = in.ConsumeBool();
    appendLiteral(in, format);
    while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
        Format conversion;
        if (plain) {
            appendPlainConversion(in, conversion);
        } else {
            appendFullConversion(in, conversion);
        }
        if (format.arguments.size() + conversion.arguments.size() > kMaxArguments) break;
        format.text += conversion.text;
        format.arguments.insert(format.arguments.end(), conversion.arguments.begin(),
                                conversion.arguments.end());
        appendLiteral(in, format);
    }
    return format;
}

std::string referenceOutput(int* count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    *count = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (*count > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(*count) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(*count));
    }
    va_end(again);
    va_end(args);
    return text;
}

bool isControlCode(char c) { return c == '\a' || c == '\b' || c == '\n' || c == '\r'; }

void prepareCapture() {
    CaptureScreen& capture = screen();
    capture.setCurPos(0, 0, 0);
    capture.written.clear();
    capture.cursorReads = 0;
}

void checkCapture(const Format& format, const std::string& reference, int count, int produced,
                  int beeps, int cursorReads) {
    const CaptureScreen& capture = screen();
    if (produced != count) fail("cprintf returned another count than vsnprintf", format.text);
    std::string expected;
    int bells = 0;
    fuzz_support::forEachExpectedCharacter(
        reference, *page, [&](const fuzz_support::ExpectedCharacter& c) {
            if (!c.cell && c.code == '\a') ++bells;
            if (c.cell || !isControlCode(static_cast<char>(c.code))) {
                expected += static_cast<char>(c.code);
            }
        });
    if (capture.written != expected) fail("the screen got other characters", format.text);
    if (beeps != bells) fail("bells did not sound", format.text);
    const int chunks = static_cast<int>((reference.size() + kChunkSize - 1) / kChunkSize);
    if (cursorReads != 2 * chunks) fail("not handed over in chunks of 80", format.text);
}

// Any console call shows what the writer keeps waiting: the start of a character cut short at
// the end.
void showWaitingBytes() { textattr(_video.curAttr); }

// The trailing 0 is an extra argument the format never reads, so a format without conversions
// still goes through the same call.
template <typename... Arguments>
void compare(const Format& format, Arguments... arguments) {
    int count = 0;
    const std::string reference = referenceOutput(&count, format.text.c_str(), arguments..., 0);
    prepareCapture();
    if (count < 0) {
        // The C library fails this format; cprintf must say so, whatever it wrote before.
        if (cprintf(format.text.c_str(), arguments..., 0) != -1) {
            fail("cprintf did not fail where vsnprintf did", format.text);
        }
        showWaitingBytes();
        return;
    }
    const int beepsBefore = screen().screen().beepCount();
    const int produced = cprintf(format.text.c_str(), arguments..., 0);
    const int beeps = screen().screen().beepCount() - beepsBefore;
    const int cursorReads = screen().cursorReads;
    showWaitingBytes();
    checkCapture(format, reference, count, produced, beeps, cursorReads);
}

// Strings live until the end of the input, so the pointers passed stay valid.
std::deque<std::string> strings;

template <typename... Arguments>
void callWithArguments(FuzzedDataProvider& in, const Format& format, std::size_t next,
                       Arguments... arguments) {
    if constexpr (sizeof...(Arguments) >= kMaxArguments) {
        compare(format, arguments...);
    } else {
        if (next == format.arguments.size()) {
            compare(format, arguments...);
            return;
        }
        const std::size_t after = next + 1;
        switch (format.arguments[next]) {
            case Kind::kInt:
                return callWithArguments(in, format, after, arguments...,
                                         in.ConsumeIntegral<int>());
            case Kind::kStar:
                return callWithArguments(in, format, after, arguments...,
                                         in.ConsumeIntegralInRange(-kMaxWidth, kMaxWidth));
            case Kind::kLong:
                return callWithArguments(in, format, after, arguments...,
                                         in.ConsumeIntegral<long>());
            case Kind::kLongLong:
                return callWithArguments(in, format, after, arguments...,
                                         in.ConsumeIntegral<long long>());
            case Kind::kDouble: {
                // Any bit pattern: infinities, NaNs and subnormals too.
                const auto bits = in.ConsumeIntegral<uint64_t>();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                return callWithArguments(in, format, after, arguments..., value);
            }
            case Kind::kLongDouble: {
                const auto bits = in.ConsumeIntegral<uint64_t>();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                const long double scaled =
                    static_cast<long double>(value) * in.ConsumeIntegralInRange(-4, 4);
                return callWithArguments(in, format, after, arguments..., scaled);
            }
            case Kind::kString:
                strings.push_back(in.ConsumeRandomLengthString(kMaxStringLength));
                return callWithArguments(in, format, after, arguments..., strings.back().c_str());
            case Kind::kPointer:
                return callWithArguments(
                    in, format, after, arguments...,
                    reinterpret_cast<const void*>(in.ConsumeIntegral<uintptr_t>()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    platform::installDevice(&screen());
    _video = VideoState{};
    _wscroll = 1;
    videoStartup();
    const int pages[] = {437, 850, 852, 866};
    const int number = pages[in.ConsumeIntegralInRange(0, 3)];
    if (setcodepage(number) != 0) fail("code page refused", "");
    page = platform::codePageNumbered(number);
    while (in.remaining_bytes() > 0) {
        const Format format = makeFormat(in);
        callWithArguments(in, format, 0);
    }
    strings.clear();
    platform::installDevice(nullptr);
    return 0;
}
