// The key decoder: bytes as terminals send them in, the old keyboard's keystrokes out, for the
// real terminfo entries of the common terminal types.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/terminfo.h"

namespace platform::terminal {
void PrintTo(const Keystroke& k, std::ostream* os) {
    *os << "{" << int{k.character} << ", " << int{k.scanCode} << "}";
}
}  // namespace platform::terminal

namespace {

using platform::terminal::Capabilities;
using platform::terminal::KeyDecoder;
using platform::terminal::KeyString;
using platform::terminal::Keystroke;

using Keys = std::vector<Keystroke>;

// Everything the decoder has decoded, taken off it.
Keys takeAll(KeyDecoder& decoder) {
    Keys keys;
    Keystroke k{};
    while (decoder.takeKey(&k)) keys.push_back(k);
    return keys;
}

void feed(KeyDecoder& decoder, const std::string& bytes) {
    decoder.feed(bytes.data(), bytes.size());
}

// An unknown type gets the ANSI set, whose key strings are empty.
constexpr const char* kUnknownTerm = "glyphs-no-such-terminal";
const char* const kTerms[] = {"xterm-256color", "xterm", "screen",    "tmux-256color",
                              "linux",          "vt100", kUnknownTerm};

Capabilities capabilitiesOf(const char* term) {
    Capabilities caps;
    std::string error;
    EXPECT_TRUE(platform::terminal::loadCapabilities(term, &caps, &error)) << error;
    return caps;
}

struct DecodeCase {
    const char* name;
    std::vector<std::string> feeds;  // one feed() each
    bool expire;                     // expire() after the last feed
    Keys expected;
};

// Bytes every terminal type decodes alike: the terminal's own strings add to these.
const DecodeCase kCommonCases[] = {
    {"Letter", {"a"}, false, {{'a', 0x1E}}},
    {"CapitalLetter", {"Q"}, false, {{'Q', 0x10}}},
    {"Digit", {"7"}, false, {{'7', 0x08}}},
    {"ShiftedDigit", {"("}, false, {{'(', 0x0A}}},
    {"Punctuation",
     {"/?`~\\"},
     false,
     {{'/', 0x35}, {'?', 0x35}, {'`', 0x29}, {'~', 0x29}, {'\\', 0x2B}}},
    {"Space", {" "}, false, {{' ', 0x39}}},
    {"EnterAsReturn", {"\r"}, false, {{13, 0x1C}}},
    {"EnterAsLineFeed", {"\n"}, false, {{13, 0x1C}}},
    {"BackspaceAsDelete", {"\x7f"}, false, {{8, 0x0E}}},
    {"BackspaceAsCtrlH", {"\b"}, false, {{8, 0x0E}}},
    {"Tab", {"\t"}, false, {{9, 0x0F}}},
    {"CtrlLetters", {"\x01\x03\x1a"}, false, {{1, 0x1E}, {3, 0x2E}, {26, 0x2C}}},
    {"CtrlSpace", {std::string(1, '\0')}, false, {{0, 0x03}}},
    {"LoneEscapeAfterTheTimeout", {"\x1b"}, true, {{27, 0x01}}},
    {"EscapeBeforeASequence", {"\x1b\x1b[A"}, false, {{27, 0x01}, {0, 72}}},
    {"AltLetter", {"\x1bx"}, false, {{0, 0x2D}}},
    {"AltCapitalLetter", {"\x1bX"}, false, {{0, 0x2D}}},
    {"AltDigitRow",
     {"\x1b"
      "1",
      "\x1b="},
     false,
     {{0, 120}, {0, 131}}},
    {"AltBackspace", {"\x1b\x7f"}, false, {{0, 0x0E}}},
    {"AltBracketAfterTheTimeout", {"\x1b["}, true, {{0, 0x1A}}},
    {"AltOAfterTheTimeout", {"\x1bO"}, true, {{0, 0x18}}},
    {"CursorKeysNormal", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, false, {{0, 72}, {0, 80}, {0, 77}, {0, 75}}},
    {"CursorKeysApplication",
     {"\x1bOA\x1bOB\x1bOC\x1bOD"},
     false,
     {{0, 72}, {0, 80}, {0, 77}, {0, 75}}},
    {"HomeEnd",
     {"\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~"},
     false,
     {{0, 71}, {0, 71}, {0, 71}, {0, 71}, {0, 79}, {0, 79}, {0, 79}, {0, 79}}},
    {"EditingKeys", {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}, false, {{0, 73}, {0, 81}, {0, 82}, {0, 83}}},
    {"FunctionKeys",
     {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     false,
     {{0, 59},
      {0, 60},
      {0, 61},
      {0, 62},
      {0, 63},
      {0, 64},
      {0, 65},
      {0, 66},
      {0, 67},
      {0, 68},
      {0, 133},
      {0, 134}}},
    {"FunctionKeysVt220", {"\x1b[11~\x1b[14~"}, false, {{0, 59}, {0, 62}}},
    {"FunctionKeysLinuxConsole", {"\x1b[[A\x1b[[E"}, false, {{0, 59}, {0, 63}}},
    {"KeypadFive", {"\x1b[E\x1bOE\x1b[G\x1b[1;5E"}, false, {{0, 76}, {0, 76}, {0, 76}, {0, 143}}},
    {"ShiftedKeys",
     {"\x1b[1;2A\x1b[1;2P\x1b[24;2~\x1b[Z"},
     false,
     {{0, 72}, {0, 84}, {0, 136}, {0, 15}}},
    {"CtrlKeys",
     {"\x1b[1;5A\x1b[1;5D\x1b[1;5C\x1b[3;5~\x1b[15;5~\x1b[23;5~"},
     false,
     {{0, 141}, {0, 115}, {0, 116}, {0, 147}, {0, 98}, {0, 137}}},
    {"AltKeys",
     {"\x1b[1;3A\x1b[1;3B\x1b[5;3~\x1b[1;3S\x1b[24;3~"},
     false,
     {{0, 152}, {0, 160}, {0, 153}, {0, 107}, {0, 140}}},
    // The PC has no codes for two modifiers: Alt wins over Ctrl, Ctrl over Shift.
    {"TwoModifiers", {"\x1b[1;6A\x1b[1;7A\x1b[1;4A"}, false, {{0, 141}, {0, 152}, {0, 152}}},
    {"ModifierInApplicationForm", {"\x1bO5A"}, false, {{0, 141}}},
    {"SplitAfterEscape", {"\x1b", "[A"}, false, {{0, 72}}},
    {"SplitAfterBracket", {"\x1b[", "A"}, false, {{0, 72}}},
    {"SplitInTheParameters", {"\x1b[1;", "5A"}, false, {{0, 141}}},
    {"SplitApplicationForm", {"\x1bO", "P"}, false, {{0, 59}}},
    {"SplitTildeForm", {"\x1b[2", "4~"}, false, {{0, 134}}},
    {"UnknownSequenceBetweenLetters", {"a\x1b[99zb"}, false, {{'a', 0x1E}, {'b', 0x30}}},
    {"UnknownSequenceSplit", {"a\x1b[9", "9zb"}, false, {{'a', 0x1E}, {'b', 0x30}}},
    {"UnknownTildeNumber", {"a\x1b[200~b"}, false, {{'a', 0x1E}, {'b', 0x30}}},
    {"TerminalAnswerIsNoKey", {"a\x1b[?1;2cb"}, false, {{'a', 0x1E}, {'b', 0x30}}},
    {"UnknownApplicationForm", {"a\x1bOzb"}, false, {{'a', 0x1E}, {'b', 0x30}}},
    {"OverlongSequenceDroppedWhole",
     {"a\x1b[" + std::string(100, '1') + "Ab"},
     false,
     {{'a', 0x1E}, {'b', 0x30}}},
    {"CutOffSequenceDroppedAtTheTimeout", {"\x1b[1;5"}, true, {}},
    {"Utf8Accented", {"\xc3\xa9"}, false, {{130, 0}}},
    {"Utf8Smiley", {"\xe2\x98\xba"}, false, {{1, 0}}},
    {"Utf8BoxDrawing", {"\xe2\x95\x94"}, false, {{201, 0}}},
    {"Utf8Unmapped", {"\xe2\x82\xac"}, false, {{'?', 0}}},
    {"Utf8OutsideTheBasicPlane", {"\xf0\x9f\x98\x80"}, false, {{'?', 0}}},
    {"Utf8Split", {"\xc3", "\xa9", "\xe2", "\x98\xba"}, false, {{130, 0}, {1, 0}}},
    {"Utf8BrokenAfterTwoBytes",
     {"\xe2\x98"
      "a"},
     false,
     {{'?', 0}, {'a', 0x1E}}},
    // xterm's eighth-bit Alt, where the byte or character cannot be an ordinary one.
    {"EighthBitAltByte", {"\xf8"}, false, {{0, 0x2D}}},
    {"EighthBitAltAsUtf8", {"\xc3\xb8"}, false, {{0, 0x2D}}},
    {"EighthBitAltLeadAtTheTimeout", {"\xe1"}, true, {{0, 0x1E}}},
    {"EighthBitAltLeadBeforeALetter",
     {"\xe1"
      "b"},
     false,
     {{0, 0x1E}, {'b', 0x30}}},
    {"EighthBitAltDigitRowAndEnter", {"\xb1\x8d"}, false, {{0, 120}, {0, 0x1C}}},
    {"EighthBitOfACharacterTheCodePageHas", {"\xc3\xa1"}, false, {{160, 0}}},
    {"EighthBitOfNoKey", {"\x9b\xc2\x9b"}, false, {{'?', 0}, {'?', 0}}},
    {"Utf8Overlong", {"\xc0\xaf"}, false, {{0, 121}, {0, 0x35}}},
    {"Utf8CutOffAtTheTimeout", {"\xe2\x98"}, true, {{'?', 0}}},
};

std::string testNameOf(const char* term) {
    std::string name = term;
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
}

class CommonKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(CommonKeys, Decode) {
    const Capabilities caps = capabilitiesOf(GetParam());
    for (const DecodeCase& c : kCommonCases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder(caps.keys);
        for (const std::string& bytes : c.feeds) feed(decoder, bytes);
        if (c.expire) {
            // Nothing is decided before the time is up.
            EXPECT_TRUE(decoder.awaitingMore());
            EXPECT_FALSE(decoder.hasKey());
            decoder.expire();
        }
        EXPECT_FALSE(decoder.awaitingMore());
        EXPECT_EQ(takeAll(decoder), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, CommonKeys, ::testing::ValuesIn(kTerms),
                         [](const auto& info) { return testNameOf(info.param); });

// The keystroke each key capability stands for, written out from the PC's codes.
std::map<std::string, Keystroke> expectedForCapabilities() {
    std::map<std::string, Keystroke> expected = {
        {"kcuu1", {0, 72}}, {"kcud1", {0, 80}}, {"kcub1", {0, 75}}, {"kcuf1", {0, 77}},
        {"khome", {0, 71}}, {"kend", {0, 79}},  {"kpp", {0, 73}},   {"knp", {0, 81}},
        {"kich1", {0, 82}}, {"kdch1", {0, 83}}, {"kf1", {0, 59}},   {"kf2", {0, 60}},
        {"kf3", {0, 61}},   {"kf4", {0, 62}},   {"kf5", {0, 63}},   {"kf6", {0, 64}},
        {"kf7", {0, 65}},   {"kf8", {0, 66}},   {"kf9", {0, 67}},   {"kf10", {0, 68}},
        {"kf11", {0, 133}}, {"kf12", {0, 134}}, {"kcbt", {0, 15}},  {"kri", {0, 72}},
        {"kind", {0, 80}},  {"kb2", {0, 76}},
    };
    // Shift, Ctrl and Alt codes of the keys terminfo has modified forms of. The suffix is
    // xterm's modifier parameter: 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Shift+Ctrl, 7 Ctrl+Alt.
    struct Modified {
        const char* base;
        uint8_t shift, ctrl, alt;
    };
    const Modified modified[] = {
        {"kUP", 72, 141, 152},  {"kDN", 80, 145, 160},  {"kLFT", 75, 115, 155},
        {"kRIT", 77, 116, 157}, {"kHOM", 71, 119, 151}, {"kEND", 79, 117, 159},
        {"kPRV", 73, 132, 153}, {"kNXT", 81, 118, 161}, {"kIC", 82, 146, 162},
        {"kDC", 83, 147, 163},
    };
    for (const Modified& m : modified) {
        const std::string base = m.base;
        expected[base] = {0, m.shift};
        expected[base + "3"] = {0, m.alt};
        expected[base + "4"] = {0, m.alt};
        expected[base + "5"] = {0, m.ctrl};
        expected[base + "6"] = {0, m.ctrl};
        expected[base + "7"] = {0, m.alt};
    }
    return expected;
}

class TerminalKeys : public ::testing::TestWithParam<const char*> {};

// Every key string of the real entry decodes to its key, whole and split in two feeds at every
// byte, and is not taken for anything before its last byte.
TEST_P(TerminalKeys, EveryKeyStringWholeAndSplit) {
    const char* term = GetParam();
    ASSERT_TRUE(platform::terminal::loadTerminfo(term)) << "terminfo has no entry " << term;
    platform::terminal::unloadTerminfo();
    const Capabilities caps = capabilitiesOf(term);
    const std::map<std::string, Keystroke> expected = expectedForCapabilities();

    std::map<std::string, std::string> byName;
    for (const KeyString& s : caps.keys.strings) byName[s.name] = s.bytes;
    // The entries all have the cursor keys and F1; a loader that found none would test nothing.
    for (const char* name : {"kcuu1", "kcud1", "kcub1", "kcuf1", "kf1"}) {
        EXPECT_TRUE(byName.count(name)) << term << " lacks " << name;
    }

    for (const auto& [name, bytes] : byName) {
        const auto wanted = expected.find(name);
        ASSERT_NE(wanted, expected.end()) << "no expectation for " << name;
        for (std::size_t split = 0; split < bytes.size(); ++split) {
            KeyDecoder decoder(caps.keys);
            feed(decoder, bytes.substr(0, split));
            EXPECT_FALSE(decoder.hasKey()) << name << " split at " << split;
            feed(decoder, bytes.substr(split));
            EXPECT_FALSE(decoder.awaitingMore()) << name << " split at " << split;
            EXPECT_EQ(takeAll(decoder), Keys{wanted->second}) << name << " split at " << split;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKeys,
                         ::testing::Values("xterm-256color", "xterm", "screen", "tmux-256color",
                                           "linux", "vt100"),
                         [](const auto& info) { return testNameOf(info.param); });

// F13 to F20, and F14 again with xterm's Shift parameter on it.
const std::string kShiftedFunctionKeys =
    "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~\x1b[26;2~";

// Strings only one entry has, and the modified forms found through terminfo's extended names.
TEST(KeyDecoder, TerminalSpecificStrings) {
    struct Case {
        const char* term;
        std::string bytes;
        Keys expected;
    };
    const Case cases[] = {
        {"vt100", "\x1bOt\x1bOx", {{0, 63}, {0, 68}}},  // F5 and F10 in the application form
        {"linux", "\x1b\t", {{0, 15}}},                 // Shift+Tab
        {"xterm-256color", "\x1b\t", {{0, 0xA5}}},      // Alt+Tab where ESC Tab is no key
        // F13 to F20: rxvt's Shift+F3 to Shift+F10 (its Shift+F1 and F2 are F11 and F12), also
        // where terminfo does not know the type; the Linux console's Shift+F1 to Shift+F8.
        {"rxvt-unicode",
         kShiftedFunctionKeys,
         {{0, 86}, {0, 87}, {0, 88}, {0, 89}, {0, 90}, {0, 91}, {0, 92}, {0, 93}, {0, 87}}},
        {kUnknownTerm,
         kShiftedFunctionKeys,
         {{0, 86}, {0, 87}, {0, 88}, {0, 89}, {0, 90}, {0, 91}, {0, 92}, {0, 93}, {0, 87}}},
        {"linux",
         kShiftedFunctionKeys,
         {{0, 84}, {0, 85}, {0, 86}, {0, 87}, {0, 88}, {0, 89}, {0, 90}, {0, 91}, {0, 85}}},
        {"linux-16color", "\x1b[25~", {{0, 84}}},
        {"xterm-256color", "\x1b[1;2P\x1b[15;2~\x1b[21;2~", {{0, 84}, {0, 88}, {0, 93}}},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder(capabilitiesOf(c.term).keys);
        feed(decoder, c.bytes);
        EXPECT_EQ(takeAll(decoder), c.expected) << c.term;
    }
    const Capabilities xterm = capabilitiesOf("xterm-256color");
    bool extendedNames = false;
    for (const KeyString& s : xterm.keys.strings) extendedNames |= s.name == "kUP5";
    EXPECT_TRUE(extendedNames) << "the extended key names were not loaded";
}

TEST(KeyDecoder, EscapeDelayFromTheSetting) {
    struct Case {
        const char* setting;
        int millis;
    };
    const Case cases[] = {
        {nullptr, 100},
        {"", 100},
        {"30", 30},
        {"0", 0},
        {"abc", 100},
        {"-5", 100},
        {"12ms", 100},
        {" 40", 100},
        {"1500", 1500},
        {"60001", 60000},
        {"99999999999999999999999", 60000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::terminal::escapeDelayMillis(c.setting), c.millis)
            << (c.setting ? c.setting : "unset");
    }
}

TEST(KeyDecoder, KeysWaitUntilTakenInOrder) {
    KeyDecoder decoder(capabilitiesOf("xterm-256color").keys);
    Keystroke k{};
    EXPECT_FALSE(decoder.takeKey(&k));
    feed(decoder, "x\x1b[A");
    ASSERT_TRUE(decoder.hasKey());
    EXPECT_EQ(decoder.frontKey(), (Keystroke{'x', 0x2D}));
    EXPECT_EQ(decoder.frontKey(), (Keystroke{'x', 0x2D}));
    ASSERT_TRUE(decoder.takeKey(&k));
    EXPECT_EQ(k, (Keystroke{'x', 0x2D}));
    ASSERT_TRUE(decoder.takeKey(&k));
    EXPECT_EQ(k, (Keystroke{0, 72}));
    EXPECT_FALSE(decoder.hasKey());
    EXPECT_FALSE(decoder.takeKey(&k));
}

// A key typed after a lone ESC that the caller has not yet expired joins it: what the time
// decides is only what waits at that moment.
TEST(KeyDecoder, ExpireDecidesOnlyWhatWaits) {
    KeyDecoder decoder(capabilitiesOf("xterm-256color").keys);
    feed(decoder, "\x1b");
    decoder.expire();
    feed(decoder, "\x1b");
    EXPECT_TRUE(decoder.awaitingMore());
    feed(decoder, "[B");
    EXPECT_EQ(takeAll(decoder), (Keys{{27, 0x01}, {0, 80}}));
    decoder.expire();
    EXPECT_FALSE(decoder.hasKey());
}

}  // namespace

// Typed characters come as UTF-8 and are turned into the code page's codes, '?' where the page
// has none (beyond U+00FF: one below it is xterm's eighth-bit Alt).
TEST(KeyDecoder, TypedCharactersIntoEachCodePage) {
    const struct {
        const platform::CodePage& page;
        std::string typed;
        Keys keys;
    } cases[] = {
        {platform::kCodePage437, "\u00E9\u0416", {{130, 0}, {'?', 0}}},
        {platform::kCodePage850, "\u00E9\u00C3\u0416", {{130, 0}, {0xC7, 0}, {'?', 0}}},
        {platform::kCodePage852, "\u0151\u20AC", {{0x8B, 0}, {'?', 0}}},
        {platform::kCodePage866, "\u0416\u044F\u20AC", {{0x86, 0}, {0xEF, 0}, {'?', 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.number());
        KeyDecoder decoder(capabilitiesOf("xterm-256color").keys);
        decoder.setCodePage(c.page);
        feed(decoder, c.typed);
        EXPECT_EQ(takeAll(decoder), c.keys);
    }
}
