/*
 * Checks cprintf in three ways: the platform calls it makes, the cells it leaves on an in-memory
 * screen, and its return value. Text goes to the writer in chunks of at most 80 characters, and
 * the call lists pin where a chunk ends. For the wide range of conversions the C library serves as
 * the reference: the same arguments go to snprintf, and both text and length must agree. The
 * screen object lies behind the recording device, so placing the cursor through it adds no call to
 * the lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <functional>

#include "conio.h"
#include "console_fixture.h"

namespace {

using test_support::Calls;

class Cprintf : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
};

TEST_F(Cprintf, FormatProducingNothingMakesNoCall) {
    // Output of length 0 has to end before the writer is reached, since the writer starts by
    // asking for the cursor.
    EXPECT_EQ(cprintf("%s", ""), 0);
    EXPECT_EQ(cprintf("%.0s", "abc"), 0);
    EXPECT_TRUE(device.calls.empty()) << "not even the cursor is read";
}

TEST_F(Cprintf, NulCharacterIsWrittenAndCounted) {
    screen.setCurPos(4, 4, 0);
    // The length comes from the conversion and not from a search for the terminator, or this
    // character would be lost.
    EXPECT_EQ(cprintf("%c", 0), 1);
    EXPECT_EQ(screen.charAt(4, 4), 0);
    EXPECT_EQ(screen.cursorColumn(), 5);
}

// A literal two-character format with one argument takes conio.h's inline way in C++; it must
// make the same calls and give the same result as the function itself, for "%c" and the rest.
TEST_F(Cprintf, InlineWayForOneArgumentMatchesTheFunction) {
    // A call through a pointer to the variadic function cannot take the inline way, so this
    // reaches the function itself.
    int (*const function)(const char*, ...) = cprintf;
    const struct {
        std::function<int()> inlined;
        std::function<int()> called;
    } cases[] = {
        {[] { return cprintf("%c", 'a'); }, [&] { return function("%c", 'a'); }},
        {[] { return cprintf("%c", 0); }, [&] { return function("%c", 0); }},
        {[] { return cprintf("%c", static_cast<unsigned char>(0xDB)); },
         [&] { return function("%c", 0xDB); }},
        {[] { return cprintf("%c", '\n'); }, [&] { return function("%c", '\n'); }},
        {[] { return cprintf("%d", -42); }, [&] { return function("%d", -42); }},
        {[] { return cprintf("%x", 255); }, [&] { return function("%x", 255); }},
    };
    // Mid-row the writer's short way; in the last column the character wraps.
    for (const uint16_t column : {10, 79}) {
        // Both ways start from the same cursor with an empty call list, so their lists can be
        // compared directly.
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << ", column " << column);
            screen.setCurPos(7, column, 0);
            device.calls.clear();
            const int inlinedResult = cases[i].inlined();
            // A copy, because the list is cleared for the second run.
            const Calls inlinedCalls = device.calls;
            // The first run moved the cursor; without this the second would write elsewhere and
            // its calls would differ.
            screen.setCurPos(7, column, 0);
            device.calls.clear();
            EXPECT_EQ(inlinedResult, cases[i].called());
            EXPECT_EQ(inlinedCalls, device.calls);
            // Two empty lists would also be equal, so this makes sure that something was written.
            EXPECT_FALSE(inlinedCalls.empty());
        }
    }
}

// Chunking is the same whichever way the format is taken: plain %s, or a width.
struct ChunkCase {
    const char* name;
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
    std::function<int()> print;
    // The return value, counted over all chunks.
    int produced;
    Calls calls;
};

class CprintfChunks : public Cprintf, public testing::WithParamInterface<ChunkCase> {};

TEST_P(CprintfChunks, HandsOverChunksOf80) {
    const ChunkCase& c = GetParam();
    // Row 3, column 0: 80 characters fill the row exactly, so the cursor is set to row 4, column
    // 0, and an 81st character is a new chunk written there.
    screen.setCurPos(3, 0, 0);
    EXPECT_EQ(c.print(), c.produced);
    EXPECT_EQ(device.calls, c.calls);
}

// These three build on one another and rely on namespace-scope variables of one file being
// initialized in the order they are written.
const std::string k80(80, 'x');
const std::string k81 = k80 + "y";
// The arguments after the text are its length, row, column, attribute and a last 0.
const std::string kWrite80 = "VioWrtCharStrAtt(\"" + k80 + "\", 80, 3, 0, 7, 0)";

// A chunk shows as two cursor queries, one write and one cursor move. In Then1MoreThroughWidth the
// bar makes 82 characters, so the case subtracts 1 to get 81, and the second chunk holds the last
// blank and the bar.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CprintfChunks,
    testing::Values(
        ChunkCase{"Exactly80",
                  [] { return cprintf("%s", k80.c_str()); },
                  80,
                  {"VioGetCurPos(0)", "VioGetCurPos(0)", kWrite80, "VioSetCurPos(4, 0, 0)"}},
        ChunkCase{"Exactly80ThroughWidth",
                  [] { return cprintf("%80s", "x"); },
                  80,
                  {"VioGetCurPos(0)", "VioGetCurPos(0)",
                   "VioWrtCharStrAtt(\"" + std::string(79, ' ') + "x\", 80, 3, 0, 7, 0)",
                   "VioSetCurPos(4, 0, 0)"}},
        ChunkCase{"Then1More",
                  [] { return cprintf("%s", k81.c_str()); },
                  81,
                  {"VioGetCurPos(0)", "VioGetCurPos(0)", kWrite80, "VioSetCurPos(4, 0, 0)",
                   "VioGetCurPos(0)", "VioGetCurPos(0)", "VioWrtCharStrAtt(\"y\", 1, 4, 0, 7, 0)",
                   "VioSetCurPos(4, 1, 0)"}},
        ChunkCase{"Then1MoreThroughWidth",
                  [] { return cprintf("%-81s|", "") - 1; },
                  81,
                  {"VioGetCurPos(0)", "VioGetCurPos(0)",
                   "VioWrtCharStrAtt(\"" + std::string(80, ' ') + "\", 80, 3, 0, 7, 0)",
                   "VioSetCurPos(4, 0, 0)", "VioGetCurPos(0)", "VioGetCurPos(0)",
                   "VioWrtCharStrAtt(\" |\", 2, 4, 0, 7, 0)", "VioSetCurPos(4, 2, 0)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What reaches the screen, read in cell order from the top left.
std::string screenText(const platform::MemoryScreen& screen, std::size_t n) {
    std::string text;
    // A cell is two bytes, the character and then its attribute, so character i is at 2 * i. n may
    // not exceed the number of cells.
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(screen.cells()[2 * i]));
    return text;
}

// The output on a 255 × 255 screen, with no control codes in it, must equal vsnprintf's.
class CprintfMatchesTheCLibrary : public test_support::ConsoleTest {
  protected:
    // 255 * 255 is 65025 cells, enough for the longest output below, 60002 characters, without a
    // scroll that would move its start.
    CprintfMatchesTheCLibrary() : ConsoleTest(255, 255) {}
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }

    // Prints with cprintf from the top left and compares with the reference. The reference runs
    // twice, first without a buffer to learn the length, then into one with room for the
    // terminator, which resize drops again. Its conversions must succeed, because the length is
    // used as a size.
    void check(const char* what, const std::function<int()>& print,
               const std::function<int(char*, std::size_t)>& reference) {
        SCOPED_TRACE(what);
        screen.setCurPos(0, 0, 0);
        const int expectedLength = reference(nullptr, 0);
        std::string expected(static_cast<std::size_t>(expectedLength) + 1, '\0');
        reference(expected.data(), expected.size());
        expected.resize(static_cast<std::size_t>(expectedLength));
        EXPECT_EQ(print(), expectedLength);
        // Reads just as many cells as expected, so text left further on by a longer earlier check
        // does not matter.
        const std::string shown = screenText(screen, expected.size());
        // Finds the first differing position, so a failure reports that and a short excerpt in
        // place of two strings of up to 60000 characters. Both have the same length, which this
        // form of mismatch needs.
        const auto diff = std::mismatch(shown.begin(), shown.end(), expected.begin());
        EXPECT_EQ(diff.first, shown.end())
            << "first difference at " << (diff.first - shown.begin()) << " of " << shown.size()
            << ": expected \"" << expected.substr(0, 100) << "\"...";
    }
};

// The arguments are evaluated three times, once for cprintf and twice for snprintf, so they must
// have no side effects. Their source text becomes the label of the check.
#define SAME_AS_SNPRINTF(...)                               \
    check(                                                  \
        #__VA_ARGS__, [&] { return cprintf(__VA_ARGS__); }, \
        [&](char* out, std::size_t n) { return std::snprintf(out, n, __VA_ARGS__); })

TEST_F(CprintfMatchesTheCLibrary, ForEveryKindOfConversion) {
    const std::string longText(60000, 'q');  // fits on the screen without a scroll
    SAME_AS_SNPRINTF("plain text");
    SAME_AS_SNPRINTF("%c%c%c", 'a', 1, 255);
    SAME_AS_SNPRINTF("%s and %s", "this", "that");
    SAME_AS_SNPRINTF("%d %d %d %d", 0, -5, INT_MAX, INT_MIN);
    SAME_AS_SNPRINTF("100%% %d%%", 7);
    SAME_AS_SNPRINTF("%i %u %o %x %X %#x %#o", -3, 4000000000u, 8, 255, 255, 255, 8);
    SAME_AS_SNPRINTF("%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42);
    SAME_AS_SNPRINTF("%*d|%-*d|%.*s", 6, 1, 6, 2, 3, "abcdef");
    // 300 and 70000 are too wide for %hhd and %hd, which cut them down; clang's format check
    // flags the deliberate int arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    SAME_AS_SNPRINTF("%hhd %hd %ld %lld %zu %jd", 300, 70000, -1L, LLONG_MIN, sizeof(int),
                     static_cast<intmax_t>(-9));
#pragma GCC diagnostic pop
    SAME_AS_SNPRINTF("%f %.2f %e %E %g %G %a", 3.14159, 2.5, 12345.678, 0.00012, 1e-10, 1e20, 1.0);
    SAME_AS_SNPRINTF("%10.3f|%-10.1e|%+.0f", -1.5, 6.02e23, 0.5);
    SAME_AS_SNPRINTF("%Lf", 1.25L);
    SAME_AS_SNPRINTF("%10s|%-10s|%.2s", "r", "l", "truncated");
    SAME_AS_SNPRINTF("%p", static_cast<const void*>(&longText));
    SAME_AS_SNPRINTF("%s", longText.c_str());
    // 30000 + 1 + 30000 + 1 = 60002 characters, far more than a chunk, produced by padding instead
    // of a long argument.
    SAME_AS_SNPRINTF("%30000d|%-30000s|", 5, "w");
    // The C library prints a null string as "(null)"; hidden from the compiler's format check.
    const char* volatile noString = nullptr;
    const char* none = noString;
    SAME_AS_SNPRINTF("%s|%d", none, 1);
    SAME_AS_SNPRINTF("%lc%ls", L'A', L"wide");
}

TEST_F(CprintfMatchesTheCLibrary, EncodingErrorReturnsMinusOne) {
    // The error below depends on the locale: in a UTF-8 one the character would convert and the
    // result would not be -1.
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    // U+00E9 has no encoding in the C locale: the C library reports an error, and so do we.
    EXPECT_EQ(std::snprintf(nullptr, 0, "%ls", L"\u00e9"), -1);
    EXPECT_EQ(cprintf("%ls", L"\u00e9"), -1);
    EXPECT_EQ(cprintf("%s", "ok"), 2) << "the stream works again after an error";
}

}  // namespace
