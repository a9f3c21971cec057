/*
 * Runs the text attribute functions on a chosen starting attribute and compares the byte they
 * leave in _video.curAttr. Bits 0 to 3 hold the text colour, bits 4 to 6 the background and bit 7
 * blink. The functions work on _video alone, so the test sets its fields directly and expects no
 * platform call.
 */
#include <gtest/gtest.h>

#include <functional>

#include "conio.h"
#include "console_fixture.h"

namespace {

struct AttributeCase {
    const char* name;
    // Makes googletest print the case's name in place of its raw bytes.
    friend void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }
    std::function<void()> operation;
    unsigned char before, after;
};

class Attributes : public test_support::ConsoleTest,
                   public testing::WithParamInterface<AttributeCase> {};

TEST_P(Attributes, ChangeOnlyTheCurrentAttribute) {
    const AttributeCase& c = GetParam();
    _video.curAttr = c.before;
    // Differs from the starting attribute of each case, so normvideo's result can come from here
    // alone.
    _video.startAttr = 0x4E;
    c.operation();
    EXPECT_EQ(_video.curAttr, c.after);
    EXPECT_TRUE(device.calls.empty()) << "attributes never reach the platform";
}

// For example textcolor(0x8C) on 0x1F keeps background 0x10 and takes 0x8C, giving 0x9C;
// textbackground(9) keeps 9 & 7 = 1, giving 0x1F.
INSTANTIATE_TEST_SUITE_P(
    Operations, Attributes,
    testing::Values(
        AttributeCase{"TextcolorKeepsBackground", [] { textcolor(14); }, 0x1F, 0x1E},
        AttributeCase{"TextcolorTakesBlink", [] { textcolor(0x8C); }, 0x1F, 0x9C},
        AttributeCase{"TextcolorDropsBit4", [] { textcolor(16); }, 0x1F, 0x10},
        AttributeCase{"TextcolorZeroIsBlackOnSameBackground", [] { textcolor(0); }, 0x9F, 0x10},
        AttributeCase{"TextbackgroundLowThreeBits", [] { textbackground(9); }, 0x0F, 0x1F},
        AttributeCase{"TextbackgroundKeepsBlink", [] { textbackground(4); }, 0x9F, 0xCF},
        AttributeCase{"TextattrLowByte", [] { textattr(0x1234); }, 0x07, 0x34},
        AttributeCase{"Highvideo", [] { highvideo(); }, 0x17, 0x1F},
        AttributeCase{"HighThenLowvideo",
                      [] {
                          highvideo();
                          lowvideo();
                      },
                      0x17, 0x17},
        AttributeCase{"LowvideoOnBright", [] { lowvideo(); }, 0x9F, 0x97},
        AttributeCase{"NormvideoRestoresStartup", [] { normvideo(); }, 0x71, 0x4E}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
