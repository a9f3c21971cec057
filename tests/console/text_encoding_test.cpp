// Text in either encoding: UTF-8 characters the code page holds become one cell each, every
// other byte stays one code page character, however the text is written and cut.
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "conio.h"
#include "console_fixture.h"
#include "console_stdio.h"

namespace {

using test_support::Calls;

class TextEncoding : public test_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        startUp();
    }
    void TearDown() override {
        console::giveStreamsBack();
        ConsoleTest::TearDown();
    }
    // The codes of row `row` from column `col`, as many as `expected` has.
    std::string cells(int row, int col, std::size_t count) const {
        return screen.rowText(row).substr(static_cast<std::size_t>(col), count);
    }
    bool beeped() const {
        return std::any_of(device.calls.begin(), device.calls.end(),
                           [](const std::string& call) { return call.starts_with("DosBeep"); });
    }
};

// Each way a program writes text; every one goes through the writer.
struct Way {
    const char* name;
    std::function<void(const std::string&)> write;
};

const Way kWays[] = {
    {"cputs", [](const std::string& s) { cputs(s.c_str()); }},
    {"cprintf", [](const std::string& s) { cprintf("%s", s.c_str()); }},
    {"cprintfWithAWidth", [](const std::string& s) { cprintf("%1s", s.c_str()); }},
    {"putchEachByte",
     [](const std::string& s) {
         for (char c : s) putch(static_cast<unsigned char>(c));
     }},
    {"printf",
     [](const std::string& s) {
         console::putStreamsOnConsole(console::kStdout);
         std::printf("%s", s.c_str());
         console::giveStreamsBack();
     }},
    {"coutEachByte",
     [](const std::string& s) {
         console::putStreamsOnConsole(console::kStdout);
         for (char c : s) std::cout << c;
         std::cout.flush();
         console::giveStreamsBack();
     }},
};

struct TextCase {
    const char* name;
    std::string text;
    std::string codes;  // the cells, code page 437, from column 0
};

// clang-format off
const TextCase kTexts[] = {
    {"BoxInUtf8", "\u250C\u2500\u2510", "\xDA\xC4\xBF"},
    {"BoxInCodePageBytes", "\xDA\xC4\xBF", "\xDA\xC4\xBF"},
    {"AccentInUtf8", "caf\u00E9", "caf\x82"},
    {"AccentInCodePageBytes", "caf\x82", "caf\x82"},
    {"SymbolsAtControlCodesAreCells", "\u263A\u2022\u266A\u25D9", "\x01\x07\x0D\x0A"},
    // A pair of code page characters that is also UTF-8 for a character of the page reads as
    // that character: ┬ and a no-break space, ├ and ┤.
    {"AmbiguousPairReadsAsUtf8", "\xC2\xA0\xC3\xB4", "\xFF\x93"},
    // ├ then ─: ─ is no continuation byte, so ├ stays itself.
    {"LeadThenNoContinuation", "\xC3\xC4", "\xC3\xC4"},
    {"BrokenThreeByteSequence", "\xE2\x94X", "\xE2\x94X"},
    {"CharacterThePageLacks", "\u20AC", "\xE2\x82\xAC"},
    {"FourByteCharacter", "\U0001F600", "\xF0\x9F\x98\x80"},
    {"CyrillicIsNotIn437", "\u0416", "\xD0\x96"},
    {"Surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    {"Overlong", "\xC0\xAF\xE0\x80\xAF", "\xC0\xAF\xE0\x80\xAF"},
    {"LoneContinuationBytes", "\x80\xBF", "\x80\xBF"},
    {"LoneLeadAtTheEnd", "ab\xC3", "ab\xC3"},
    {"HalfACharacterAtTheEnd", "\xE2\x94", "\xE2\x94"},
    {"MixedEncodings", "\xC9\xCD \u2554\u2550", "\xC9\xCD \xC9\xCD"},
};
// clang-format on

TEST_F(TextEncoding, EachWayGivesTheSameCells) {
    for (const Way& way : kWays) {
        for (const TextCase& c : kTexts) {
            SCOPED_TRACE(testing::Message() << way.name << ", " << c.name);
            clrscr();
            device.clearCalls();
            way.write(c.text);
            // Whatever waits at the end is shown by the next call.
            const int column = wherex();
            EXPECT_EQ(cells(0, 0, c.codes.size() + 1), c.codes + " ");
            EXPECT_EQ(column, static_cast<int>(c.codes.size()) + 1);
            EXPECT_FALSE(beeped());
        }
    }
}

TEST_F(TextEncoding, ALeadByteLeftWaitingIsKeptForTheNextWrite) {
    EXPECT_EQ(cputs("ab\xE2\x94"), 0x94);
    EXPECT_EQ(cells(0, 0, 4), "ab\xE2 ") << "the two bytes wait, the first shown meanwhile";
    EXPECT_EQ(screen.cursorColumn(), 2);
    EXPECT_EQ(cputs("\x80z"), 'z');
    EXPECT_EQ(cells(0, 0, 5), "ab\xC4z ");  // ─
    EXPECT_EQ(cputs("\xC3"), 0xC3);
    EXPECT_EQ(cputs("\xA9"), 0x82) << "the last character written is é, 130";
}

// A waiting byte shows at once, at the cursor, which stays: ├ at column 0 in attribute 7.
// Anything else the program does ends the wait there: a continuation byte written after it
// starts afresh.
TEST_F(TextEncoding, AnyOtherCallShowsTheWaitingByteFirst) {
    struct Pause {
        const char* name;
        std::function<void()> call;
    };
    const Pause pauses[] = {
        {"gotoxy", [] { gotoxy(10, 10); }},
        {"textcolor", [] { textcolor(RED); }},
        {"kbhit", [] { kbhit(); }},
        {"getch", [] { getch(); }},
        {"delay", [] { delay(0); }},
        {"wherex", [] { wherex(); }},
        {"clreol", [] { clreol(); }},
        {"sound",
         [] {
             sound(440);
             nosound();
         }},
        {"gettext",
         [] {
             char cells[2];
             _conio_gettext(1, 1, 1, 1, cells);
         }},
    };
    for (const Pause& pause : pauses) {
        SCOPED_TRACE(pause.name);
        clrscr();
        textattr(LIGHTGRAY);
        putch(0xC3);
        EXPECT_EQ(screen.charAt(0, 0), 0xC3);
        EXPECT_EQ(screen.cursorColumn(), 0);
        pause.call();
        putch(0xA9);
        EXPECT_EQ(screen.charAt(0, 0), 0xC3) << "├ stays: the continuation byte is itself";
        EXPECT_EQ(screen.attrAt(0, 0), LIGHTGRAY);
    }
    clrscr();
    putch(0xC3);
    putch(0xA9);
    EXPECT_EQ(cells(0, 0, 2), "\x82 ") << "nothing between the two bytes: é";
}

// cprintf hands the writer chunks of 80: a character cut between two still reads as one, and
// the last column takes it whole.
TEST_F(TextEncoding, ACharacterCutBetweenChunksAndAtTheLastColumn) {
    const std::string x79(79, 'x');
    EXPECT_EQ(cprintf("%s\u2500\u2502", x79.c_str()), 79 + 6);
    EXPECT_EQ(cells(0, 0, 80), x79 + "\xC4");
    EXPECT_EQ(cells(1, 0, 2), "\xB3 ");
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);

    gotoxy(80, 5);
    cputs("\u00E9");
    EXPECT_EQ(screen.charAt(4, 79), 0x82);
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 0);
}

// In the bottom-right corner a waiting byte shows there, nothing scrolling yet; what follows
// decides: the rest of the character takes that cell, anything else starts the next line.
TEST_F(TextEncoding, AWaitingByteInTheLastCellShowsThereUntilDecided) {
    struct Then {
        const char* name;
        const char* text;
        uint8_t corner;     // the cell at the bottom right, once decided
        const char* below;  // the start of the last row after the scroll
    };
    const Then cases[] = {
        {"TheRest", "\xA9", 0x82, " "},    // é
        {"AnotherByte", "x", 0xC3, "x "},  // ├, then x on the new line
    };
    for (const Then& then : cases) {
        SCOPED_TRACE(then.name);
        clrscr();
        gotoxy(80, 25);
        putch(0xC3);
        EXPECT_EQ(screen.charAt(24, 79), 0xC3);
        EXPECT_EQ(screen.cursorRow(), 24);
        EXPECT_EQ(screen.cursorColumn(), 79);
        cputs(then.text);
        EXPECT_EQ(screen.charAt(23, 79), then.corner) << "scrolled up a row";
        EXPECT_EQ(cells(24, 0, std::string(then.below).size()), then.below);
    }
}

// The writer's calls are what the cells are: one run, one write, codes and not bytes.
TEST_F(TextEncoding, DecodedTextIsOneRunOfCodes) {
    screen.setCurPos(2, 3, 0);
    device.clearCalls();
    cputs("a\u2500\u263Ab");
    const Calls expected{"VioGetCurPos(0)", "VioGetCurPos(0)",
                         "VioWrtCharStrAtt(\"a\\xc4\\x01b\", 4, 2, 3, 7, 0)",
                         "VioSetCurPos(2, 7, 0)"};
    EXPECT_EQ(device.calls, expected);
}

// Typed characters are codes already: their echo is not read as UTF-8.
TEST_F(TextEncoding, EchoOfTypedCharactersIsTheirCodes) {
    screen.pushKey(0xC3);
    screen.pushKey(0xB4);
    EXPECT_EQ(getche(), 0xC3);
    EXPECT_EQ(getche(), 0xB4);
    EXPECT_EQ(cells(0, 0, 3), "\xC3\xB4 ");

    gotoxy(1, 2);
    for (int key : {0xC2, 0xA0, 13}) screen.pushKey(static_cast<uint8_t>(key));
    char buffer[8] = {6};
    cgets(buffer);
    EXPECT_EQ(cells(1, 0, 3), "\xC2\xA0 ");
}

TEST_F(TextEncoding, CodePagesByCallAndTheirText) {
    struct PageCase {
        int page;
        std::string text;
        std::string codes;
    };
    const PageCase cases[] = {
        {866, "\u041F\u0440\u0438\u0432\u0435\u0442", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {850, "S\u00E3o \u00C3", "S\xC6o \xC7"},
        {852, "\u0151\u0171 \u0159", "\x8B\xFB \xFD"},
        {437, "\u0151", "\xC5\x91"},  // not in 437: its bytes
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        device.clearCalls();
        EXPECT_EQ(setcodepage(c.page), 0);
        EXPECT_EQ(device.calls, Calls{"VioSetCp(" + std::to_string(c.page) + ", 0)"});
        EXPECT_EQ(screen.codePage().number(), c.page);
        clrscr();
        cputs(c.text.c_str());
        gotoxy(1, 1);
        EXPECT_EQ(cells(0, 0, c.codes.size() + 1), c.codes + " ");
    }
    device.clearCalls();
    EXPECT_EQ(setcodepage(1252), -1);
    EXPECT_TRUE(device.calls.empty()) << "a page the console lacks is not even asked for";
    EXPECT_EQ(console::codePage->number(), 437);
    // The device may refuse too; the console then keeps its page.
    device.scriptCodes("VioSetCp", {SERVICE_DEVICE_ERROR});
    EXPECT_EQ(setcodepage(866), -1);
    EXPECT_EQ(console::codePage->number(), 437);
}

}  // namespace
