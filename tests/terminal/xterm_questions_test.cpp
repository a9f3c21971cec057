// The answers to xterm's questions (the cursor shape, whether Alt sends ESC): found among typed
// keys at start-up, dropped by the key decoder where they come late, and asked only of terminals
// whose shapes are of xterm's kind.
#include "terminal/xterm_questions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/key_decoder.h"

namespace {

using platform::terminal::findShapeReport;
using platform::terminal::KeyDecoder;
using platform::terminal::Keystroke;
using platform::terminal::ShapeReport;

TEST(ShapeQuery, AnswerFoundAmongTypedKeys) {
    struct Case {
        std::string bytes;
        ShapeReport::Found found;
        int shape;
        std::size_t start, length;
    };
    const Case cases[] = {
        {"\x1bP1$r4 q\x1b\\", ShapeReport::kWhole, 4, 0, 10},
        {"ab\x1bP1$r2 q\x1b\\cd", ShapeReport::kWhole, 2, 2, 10},
        {"\x1bP1$r q\x1b\\", ShapeReport::kWhole, 0, 0, 9},     // the parameter left out
        {"\x1bP0$r\x1b\\", ShapeReport::kWhole, -1, 0, 7},      // the question unknown
        {"\x1bP0$r4 q\x1b\\", ShapeReport::kWhole, 4, 0, 10},   // the older xterms' status
        {"\x1bP1$r9 q\x1b\\", ShapeReport::kWhole, -1, 0, 10},  // no shape
        {"\x1bP1$r4 q", ShapeReport::kNone, -1, 0, 0},          // not ended
        {"\x1bP1$r4\x01 q\x1b\\", ShapeReport::kNone, -1, 0, 0},
        {"\x1bPabc\x1b[A", ShapeReport::kNone, -1, 0, 0},  // Alt+P, then keys
        {"\x1b[1;1R", ShapeReport::kNone, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const ShapeReport report = findShapeReport(c.bytes);
        EXPECT_EQ(report.found, c.found);
        EXPECT_EQ(report.shape, c.shape);
        if (c.found == ShapeReport::kWhole) {
            EXPECT_EQ(report.start, c.start);
            EXPECT_EQ(report.length, c.length);
        }
    }
}

TEST(AltEscapeQuery, AnswerFoundAmongTypedKeys) {
    using platform::terminal::findAltEscapeReport;
    struct Case {
        std::string bytes;
        bool found;
        int state;
        std::size_t start;
    };
    const Case cases[] = {
        {"\x1b[?1036;2$y", true, 2, 0},  {"ab\x1b[?1036;1$ycd", true, 1, 2},
        {"\x1b[?1036;0$y", true, 0, 0},  {"\x1b[?1039;2$y", false, 0, 0},  // another mode
        {"\x1b[?1036;2$", false, 0, 0},                                    // cut short
        {"\x1b[?1036;9$y", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto report = findAltEscapeReport(c.bytes);
        EXPECT_EQ(report.found, c.found);
        if (c.found) {
            EXPECT_EQ(report.state, c.state);
            EXPECT_EQ(report.start, c.start);
            EXPECT_EQ(report.length, 11u);
        }
    }
}

std::vector<Keystroke> decode(bool late, const std::vector<std::string>& feeds, bool expire) {
    KeyDecoder decoder({});
    if (late) decoder.dropLateCursorReport();
    for (const std::string& bytes : feeds) decoder.feed(bytes.data(), bytes.size());
    if (expire) decoder.expire();
    std::vector<Keystroke> keys;
    Keystroke key{};
    while (decoder.takeKey(&key)) keys.push_back(key);
    return keys;
}

// An answer that comes after the start-up stopped waiting is no key, in any split; without one
// awaited, and where the bytes do not go on as one, ESC P is Alt+P.
TEST(ShapeQuery, LateAnswerIsNoKey) {
    const std::vector<Keystroke> aThenB = {{'a', 0x1E}, {'b', 0x30}};
    EXPECT_EQ(decode(true, {"a\x1bP1$r4 q\x1b\\\x1b[3;4Rb"}, false), aThenB);
    EXPECT_EQ(decode(true, {"a\x1bP1", "$r4 ", "q\x1b", "\\\x1b[3;4Rb"}, false), aThenB);
    const std::vector<Keystroke> altP = {{0, 0x19}};
    EXPECT_EQ(decode(false, {"\x1bP"}, false), altP);
    EXPECT_EQ(decode(true, {"\x1bP"}, true), altP) << "Alt+P alone, once the time is up";
    EXPECT_EQ(decode(true, {"\x1bPq"}, false), (std::vector<Keystroke>{{0, 0x19}, {'q', 0x10}}));
}

TEST(ShapeQuery, AskedOnlyWhereTheShapesAreOfItsFamily) {
    const struct {
        const char* term;
        bool asked;
    } cases[] = {
        {"xterm-256color", true},
        {"tmux-256color", true},
        {"linux", false},
        {"vt100", false},
        {"glyphs-no-such-terminal", false},  // the ANSI shapes, sent blind
    };
    for (const auto& c : cases) {
        platform::terminal::Capabilities caps;
        std::string error;
        ASSERT_TRUE(platform::terminal::loadCapabilities(c.term, &caps, &error)) << error;
        EXPECT_EQ(caps.xtermQuestions, c.asked) << c.term;
    }
}

}  // namespace
