#include "platform/code_pages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <string>

using platform::CodePage;
using platform::kCodePage437;
using platform::kCodePages;

namespace {

// The C library's converter, an independent reference for codes 128-255 both ways.
class Converter {
  public:
    // iconv_open takes the target encoding first, then the source. It reports failure as the value
    // -1 cast to iconv_t, so callers check ok() before they convert.
    Converter(const char* to, const char* from) : converter_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(converter_);
    }
    bool ok() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
    // The converted bytes, or "" when the converter has none.
    std::string convert(const std::string& in) {
        // Null buffers put the descriptor back in its initial state, so a conversion that failed
        // halfway cannot affect the next one.
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        // iconv wants a pointer to non-const characters and moves it along as it reads, hence a
        // copy of the caller's string.
        std::string input = in;
        // The tests convert one character a call, and UTF-8 needs at most four bytes for it, so 16
        // is ample.
        char out[16] = {};
        char* inPtr = input.data();
        char* outPtr = out;
        size_t inLeft = input.size(), outLeft = sizeof out;
        if (iconv(converter_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            return "";
        }
        // iconv has moved outPtr just past the last byte it wrote, so the two pointers bound the
        // result without needing a terminator.
        return std::string(out, outPtr);
    }

  private:
    iconv_t converter_;
};

std::string nameOf(const CodePage& page) { return "IBM" + std::to_string(page.number()); }

TEST(CodePages, GlyphsOfThePainterAndTheBlank) {
    EXPECT_EQ(kCodePage437.utf8Of(0), " ");
    EXPECT_EQ(kCodePage437.utf8Of(1), "\u263A");
    EXPECT_EQ(kCodePage437.utf8Of(2), "\u263B");
    EXPECT_EQ(kCodePage437.utf8Of(3), "\u2665");
    EXPECT_EQ(kCodePage437.utf8Of(4), "\u2666");
    EXPECT_EQ(kCodePage437.utf8Of(0x7F), "\u2302");
}

TEST(CodePages, TheLowerHalfIsTheDisplaysOnEveryPage) {
    for (const CodePage* page : kCodePages) {
        for (int code = 0; code < 128; ++code) {
            const auto c = static_cast<uint8_t>(code);
            EXPECT_EQ(page->unicodeOf(c), kCodePage437.unicodeOf(c))
                << page->number() << " " << code;
            // 0x7F is left out because the display draws it as U+2302, not as the ASCII control
            // character; codes below 0x20 are symbols too.
            if (code >= 0x20 && code < 0x7F) {
                EXPECT_EQ(page->unicodeOf(c), static_cast<char32_t>(code));
                EXPECT_EQ(page->asciiOf(c), static_cast<char>(code));
            }
        }
    }
}

TEST(CodePages, UpperHalfAgreesWithTheSystemConverter) {
    for (const CodePage* page : kCodePages) {
        Converter toUtf8("UTF-8", nameOf(*page).c_str());
        ASSERT_TRUE(toUtf8.ok()) << "the C library has no " << nameOf(*page) << " converter";
        for (int code = 0x80; code <= 0xFF; ++code) {
            const auto c = static_cast<uint8_t>(code);
            // A code that iconv cannot convert comes back as "", which fails against any glyph the
            // page gives for it.
            EXPECT_EQ(page->utf8Of(c), toUtf8.convert(std::string(1, static_cast<char>(code))))
                << page->number() << " " << code;
        }
    }
}

// Every code to Unicode and back: itself, but for 0 (shown as the space's blank) and the
// display's symbols that a page also holds among its own letters (§ and ¶ in 850 and 852), which
// come back as those letters, as the converter turns them.
TEST(CodePages, EveryCodeToUnicodeAndBack) {
    for (const CodePage* page : kCodePages) {
        Converter fromUtf8(nameOf(*page).c_str(), "UTF-8");
        ASSERT_TRUE(fromUtf8.ok());
        for (int code = 1; code < 256; ++code) {
            const auto c = static_cast<uint8_t>(code);
            // The result is an int because codeOf answers -1 for a character the page lacks,
            // besides the codes 0 to 255.
            const int back = page->codeOf(page->unicodeOf(c));
            if (code >= 0x80) {
                EXPECT_EQ(back, code) << page->number() << " " << code;
                const std::string viaConverter = fromUtf8.convert(std::string(page->utf8Of(c)));
                EXPECT_EQ(viaConverter, std::string(1, static_cast<char>(code))) << code;
            } else if (back != code) {
                // For example, code 0x15 is § on the display. On page 850 codeOf gives 0xF5 for
                // it, so back differs from code: the code is below 0x20, the answer is at least
                // 0x80, and both map to the same character, which is the one mismatch allowed.
                EXPECT_LT(code, 0x20) << page->number() << " " << code;
                EXPECT_GE(back, 0x80) << page->number() << " " << code;
                EXPECT_EQ(page->unicodeOf(static_cast<uint8_t>(back)), page->unicodeOf(c));
            }
        }
        EXPECT_EQ(page->codeOf(U' '), 32);
        EXPECT_EQ(page->codeOf(U'\U0001F600'), -1);
    }
    EXPECT_EQ(platform::kCodePage850.codeOf(U'\u00A7'), 0xF5);  // § as the page's own letter
}

TEST(CodePages, CharactersEachPageHoldsAndLacks) {
    // The same character can have a code on one page and none on another: U+00E9 is 130 on 437 but
    // -1 on 866. The box corner U+2557 is on 850 while its neighbour U+2556 is not.
    const struct {
        const CodePage& page;
        char32_t character;
        int code;
    } cases[] = {
        {kCodePage437, U'\u00E9', 130},
        {kCodePage437, U'\u263A', 1},
        {kCodePage437, U'\u2500', 0xC4},
        {kCodePage437, U'\u20AC', -1},
        {kCodePage437, U'\u0416', -1},
        {platform::kCodePage850, U'\u00C3', 0xC7},
        {platform::kCodePage850, U'\u2557', 0xBB},
        {platform::kCodePage850, U'\u2556', -1},
        {platform::kCodePage852, U'\u0151', 0x8B},
        {platform::kCodePage852, U'\u00F1', -1},
        {platform::kCodePage866, U'\u0416', 0x86},
        {platform::kCodePage866, U'\u00E9', -1},
    };
    for (const auto& c : cases) {
        // The page number is streamed before std::hex, so it prints in decimal and only the
        // character in hexadecimal.
        EXPECT_EQ(c.page.codeOf(c.character), c.code)
            << c.page.number() << " U+" << std::hex << static_cast<uint32_t>(c.character);
    }
}

TEST(CodePages, PagesByNumber) {
    // Pointers are compared, so the lookup has to return the very object in the list and not an
    // equal copy.
    for (const CodePage* page : kCodePages)
        EXPECT_EQ(platform::codePageNumbered(page->number()), page);
    EXPECT_EQ(platform::codePageNumbered(1252), nullptr);
    EXPECT_EQ(platform::codePageNumbered(0), nullptr);
}

// Pinned from Unicode's EastAsianWidth.txt: the glyphs a terminal may draw two columns wide.
TEST(CodePages, AmbiguousWidthGlyphs) {
    // Width goes with the character and not the code: 0x8B is ő on page 852 and not ambiguous,
    // while é, code 130 on 437, is. Neighbouring shades differ as well, 176 from 177.
    const struct {
        const CodePage& page;
        uint8_t code;
        bool ambiguous;
    } cases[] = {
        {kCodePage437, 1, false},
        {kCodePage437, 2, false},
        {kCodePage437, 3, true},
        {kCodePage437, 4, false},
        {kCodePage437, 'A', false},
        {kCodePage437, ' ', false},
        {kCodePage437, 0x7F, false},
        {kCodePage437, 130, true},
        {kCodePage437, 176, false},
        {kCodePage437, 177, true},
        {kCodePage437, 196, true},
        {kCodePage437, 201, true},
        {kCodePage437, 219, true},
        {kCodePage437, 222, false},
        {kCodePage437, 224, true},
        {kCodePage437, 0xFF, false},
        {platform::kCodePage866, 0x86, true},   // Ж
        {platform::kCodePage850, 0x9B, true},   // ø
        {platform::kCodePage852, 0x8B, false},  // ő
    };
    for (const auto& c : cases) {
        // A uint8_t would be streamed as a character; the int shows the code's number.
        EXPECT_EQ(c.page.widthIsAmbiguous(c.code), c.ambiguous)
            << c.page.number() << " " << int{c.code};
    }
}

TEST(CodePages, AsciiFallbackIsPrintableForEveryCode) {
    for (const CodePage* page : kCodePages) {
        for (int code = 0; code < 256; ++code) {
            // isprint is undefined for negative values other than EOF. The cast keeps a byte above
            // 0x7F, where char is signed, from becoming one, so it fails the test cleanly.
            EXPECT_TRUE(
                std::isprint(static_cast<unsigned char>(page->asciiOf(static_cast<uint8_t>(code)))))
                << page->number() << " " << code;
        }
    }
    EXPECT_EQ(platform::kCodePage850.asciiOf(0xC7), 'A');  // Ã without its tilde
    EXPECT_EQ(platform::kCodePage866.asciiOf(0xC4), '-');  // ─ as 437 draws it
}

}  // namespace
