// What the writer must make of text, read independently of the console's own decoder: a
// sequence is UTF-8 when the C library's iconv takes it as exactly one character, and it is one
// cell when the code page holds that character; every other byte is one character of the page.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/code_pages.h"

namespace fuzz_support {

// The UTF-8 bytes of a code point (of a surrogate too, which makes them no UTF-8).
inline std::string utf8Of(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// A UTF-8 character, one of the page's or any at all, now and then cut short; never a NUL.
inline std::string someUtf8Character(FuzzedDataProvider& in, const platform::CodePage& page) {
    const uint32_t cp = in.ConsumeBool() ? page.unicodeOf(in.ConsumeIntegral<uint8_t>())
                                         : in.ConsumeIntegralInRange<uint32_t>(0x80, 0x10FFFF);
    std::string bytes = utf8Of(cp);
    if (bytes.size() > 1 && in.ConsumeIntegralInRange(0, 7) == 0) bytes.pop_back();
    return bytes;
}

// The UTF-8 sequence at text[at] as one character, or -1 when it is none.
inline long utf8CharacterAt(const std::string& text, std::size_t at) {
    static const iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) std::abort();
    const auto lead = static_cast<uint8_t>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size()) return -1;
    std::string in = text.substr(at, length);
    uint32_t out[2] = {};
    char* inPtr = in.data();
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = length, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 || outLeft != sizeof out - sizeof out[0]) {
        return -1;
    }
    return static_cast<long>(out[0]);
}

// One character the writer handles: its code, and whether it is a decoded cell (shown even
// where its code is a control code's).
struct ExpectedCharacter {
    uint8_t code;
    bool cell;
};

// The characters `text` is, in `page`.
template <class Out>
void forEachExpectedCharacter(const std::string& text, const platform::CodePage& page, Out out) {
    for (std::size_t i = 0; i < text.size();) {
        const long character = utf8CharacterAt(text, i);
        const int code = character < 0 ? -1 : page.codeOf(static_cast<char32_t>(character));
        if (code >= 0 && static_cast<uint8_t>(text[i]) >= 0x80) {
            out(ExpectedCharacter{static_cast<uint8_t>(code), true});
            const auto lead = static_cast<uint8_t>(text[i]);
            i += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        } else {
            out(ExpectedCharacter{static_cast<uint8_t>(text[i]), false});
            ++i;
        }
    }
}

}  // namespace fuzz_support
