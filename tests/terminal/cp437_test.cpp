#include "terminal/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>

using platform::terminal::asciiOf;
using platform::terminal::codeOfUnicode;
using platform::terminal::unicodeOf;
using platform::terminal::utf8Of;
using platform::terminal::widthIsAmbiguous;

namespace {

TEST(CodePage437, GlyphsOfThePainterAndTheBlank) {
    EXPECT_EQ(utf8Of(0), " ");
    EXPECT_EQ(utf8Of(1), "\u263A");
    EXPECT_EQ(utf8Of(2), "\u263B");
    EXPECT_EQ(utf8Of(3), "\u2665");
    EXPECT_EQ(utf8Of(4), "\u2666");
    EXPECT_EQ(utf8Of(0x7F), "\u2302");
}

TEST(CodePage437, PrintableAsciiIsItself) {
    for (int code = 0x20; code < 0x7F; ++code) {
        EXPECT_EQ(unicodeOf(static_cast<uint8_t>(code)), static_cast<char32_t>(code)) << code;
        EXPECT_EQ(asciiOf(static_cast<uint8_t>(code)), static_cast<char>(code)) << code;
    }
}

// The C library's own IBM437 converter is an independent reference for the upper half.
TEST(CodePage437, UpperHalfAgreesWithTheSystemConverter) {
    iconv_t converter = iconv_open("UTF-8", "IBM437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library has no IBM437 converter";
    for (int code = 0x80; code <= 0xFF; ++code) {
        char in[1] = {static_cast<char>(code)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
        EXPECT_EQ(utf8Of(static_cast<uint8_t>(code)), std::string(out, outPtr)) << code;
    }
    iconv_close(converter);
}

// Typed characters come back as codes: every glyph but the blank 0 (shown as a space, which is
// 32) finds its own code again.
TEST(CodePage437, ReverseLookUpFindsEveryCode) {
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(codeOfUnicode(unicodeOf(static_cast<uint8_t>(code))), code) << code;
    }
    EXPECT_EQ(codeOfUnicode(U' '), 32);
    EXPECT_EQ(codeOfUnicode(U'\u00E9'), 130);
    EXPECT_EQ(codeOfUnicode(U'\u263A'), 1);
    EXPECT_EQ(codeOfUnicode(U'\u20AC'), -1);  // the euro sign is younger than the code page
    EXPECT_EQ(codeOfUnicode(U'\U0001F600'), -1);
}

// Pinned from Unicode's EastAsianWidth.txt: the glyphs a terminal may draw two columns wide.
TEST(CodePage437, AmbiguousWidthGlyphs) {
    const struct {
        uint8_t code;
        bool ambiguous;
    } cases[] = {
        {1, false},    {2, false},   {3, true},    {4, false},    {'A', false}, {' ', false},
        {0x7F, false}, {130, true},  {176, false}, {177, true},   {196, true},  {201, true},
        {219, true},   {222, false}, {224, true},  {0xFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(widthIsAmbiguous(c.code), c.ambiguous) << int{c.code};
}

TEST(CodePage437, AsciiFallbackIsPrintableForEveryCode) {
    for (int code = 0; code < 256; ++code) {
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(asciiOf(static_cast<uint8_t>(code)))))
            << code;
    }
}

}  // namespace
