// The key decoder on any bytes in any split, with the escape timeout running out at any point.
//
// The input picks a terminal type (its real terminfo key strings) and a run of segments; each
// segment is some bytes, cut into feeds of fuzzed sizes, and then perhaps the timeout. Checked:
// - the keystrokes do not depend on how a segment is cut into feeds: the same segments fed
//   whole, and byte by byte, decode to the same keystrokes (so nothing undecided is delivered
//   early, and a sequence split across feeds is one key);
// - after the timeout nothing waits;
// - every keystroke is whole: an ordinary character carries its own key's scan code on a US
//   layout (or none, for a character typed as UTF-8), and character 0 comes only with the scan
//   code of a key the old keyboard reports that way;
// - no more keystrokes than bytes, and what frontKey shows is what takeKey takes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/key_decoder.h"

namespace {

using platform::terminal::Capabilities;
using platform::terminal::KeyDecoder;
using platform::terminal::Keystroke;

constexpr const char* kTerms[] = {"xterm-256color", "linux", "vt100", "screen",
                                  "glyphs-no-such-terminal"};
constexpr std::size_t kMaxSegments = 16;
constexpr std::size_t kMaxSegmentBytes = 64;

[[noreturn]] void fail(const char* what, const Keystroke& key) {
    std::fprintf(stderr, "key decoder fuzzer: %s: {%d, %d}\n", what, key.character, key.scanCode);
    std::abort();
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "key decoder fuzzer: %s\n", what);
    std::abort();
}

// The US layout, written out on its own: each row from the scan code of its first key.
struct Row {
    int first;
    const char* unshifted;
    const char* shifted;
};
constexpr Row kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

int layoutScanCode(int character) {
    for (const Row& row : kRows) {
        for (int i = 0; row.unshifted[i] != '\0'; ++i) {
            if (row.unshifted[i] == character || row.shifted[i] == character) return row.first + i;
        }
    }
    return -1;
}

// The scan code the old keyboard gives a control character typed with Ctrl (or as the key of
// its own: Backspace, Tab, Enter, Escape).
int controlScanCode(int character) {
    switch (character) {
        case 8:
            return 0x0E;
        case 9:
            return 0x0F;
        case 13:
            return 0x1C;
        case 27:
            return 0x01;
        case 28:
            return 0x2B;
        case 29:
            return 0x1B;
        case 30:
            return 0x07;
        case 31:
            return 0x0C;
        default:
            return layoutScanCode('a' + character - 1);
    }
}

// Character 0: the extended keys (keypad 5 among them) alone and with Shift, Ctrl or Alt, Alt with
// a key of the layout, Ctrl+2, Shift+Tab, Alt+Backspace, Alt+Enter and Alt+Tab.
std::set<int> extendedScanCodes() {
    std::set<int> codes = {3, 0x0E, 0x0F, 0x1C, 0xA5};
    const int navigation[][4] = {
        {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155}, {77, 77, 116, 157},
        {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
        {82, 82, 146, 162}, {83, 83, 147, 163}, {76, 76, 143, 76},
    };
    for (const auto& key : navigation) codes.insert(std::begin(key), std::end(key));
    for (int f = 0; f < 10; ++f) {
        for (const int base : {59, 84, 94, 104}) codes.insert(base + f);
    }
    for (int code = 133; code <= 140; ++code) codes.insert(code);  // F11 and F12
    for (const Row& row : kRows) {
        for (int i = 0; row.unshifted[i] != '\0'; ++i) {
            // Alt with the digit row has codes of its own, 0x78 to 0x83.
            codes.insert(row.first == 0x02 ? 0x78 + i : row.first + i);
        }
    }
    return codes;
}

void checkWhole(const Keystroke& key) {
    static const std::set<int> extended = extendedScanCodes();
    const int c = key.character;
    const int scan = key.scanCode;
    if (c == 0) {
        if (!extended.count(scan)) fail("character 0 with a scan code of no such key", key);
    } else if (c >= 0x20 && c <= 0x7E) {
        // '?' also stands for a character code page 437 cannot show, from no key.
        if (scan != layoutScanCode(c) && !(c == '?' && scan == 0)) {
            fail("an ordinary character with another key's scan code", key);
        }
    } else if (c < 0x20) {
        // A control key, or one of the code page's glyphs 1 to 31 typed as UTF-8.
        if (scan != 0 && scan != controlScanCode(c)) fail("a control character's scan code", key);
    } else if (scan != 0) {
        fail("a character beyond ASCII with a scan code", key);
    }
}

struct Segment {
    std::string bytes;
    std::vector<std::size_t> feedSizes;  // how run one cuts it
    bool expireAfter;
};

std::vector<Keystroke> takeAll(KeyDecoder& decoder) {
    std::vector<Keystroke> keys;
    while (decoder.hasKey()) {
        const Keystroke shown = decoder.frontKey();
        Keystroke taken{};
        if (!decoder.takeKey(&taken)) fail("hasKey, yet takeKey takes nothing");
        if (!(taken == shown)) fail("takeKey took another keystroke than frontKey showed", taken);
        checkWhole(taken);
        keys.push_back(taken);
    }
    Keystroke none{};
    if (decoder.takeKey(&none)) fail("takeKey took a keystroke while hasKey was false", none);
    return keys;
}

// Feeds the segments, each cut by `cut` into feeds; the keystrokes taken after every feed.
template <typename Cut>
std::vector<Keystroke> run(const KeyDecoder& fresh, const std::vector<Segment>& segments, Cut cut) {
    KeyDecoder decoder = fresh;
    std::vector<Keystroke> keys;
    std::size_t bytesFed = 0;
    for (const Segment& segment : segments) {
        for (const std::string& part : cut(segment)) {
            decoder.feed(part.data(), part.size());
            bytesFed += part.size();
            for (const Keystroke& k : takeAll(decoder)) keys.push_back(k);
        }
        if (segment.expireAfter) {
            decoder.expire();
            if (decoder.awaitingMore()) fail("bytes still wait after the timeout");
            for (const Keystroke& k : takeAll(decoder)) keys.push_back(k);
        }
        if (keys.size() > bytesFed) fail("more keystrokes than bytes");
    }
    return keys;
}

// A fresh decoder for each terminal type, made once and copied for each run.
const KeyDecoder& freshDecoder(std::size_t index) {
    static const std::vector<KeyDecoder> all = [] {
        std::vector<KeyDecoder> made;
        for (const char* term : kTerms) {
            Capabilities caps;
            std::string error;
            if (!platform::terminal::loadCapabilities(term, &caps, &error)) fail(error.c_str());
            made.emplace_back(caps.keys);
        }
        return made;
    }();
    return all[index];
}

// Any bytes: the keystrokes are whole and do not depend on the cuts.
void checkAnyBytes(const KeyDecoder& fresh, FuzzedDataProvider& in) {
    std::vector<Segment> segments;
    while (in.remaining_bytes() > 0 && segments.size() < kMaxSegments) {
        Segment s;
        s.expireAfter = in.ConsumeBool();
        const std::size_t cuts = in.ConsumeIntegralInRange<std::size_t>(0, 4);
        for (std::size_t i = 0; i < cuts; ++i) {
            s.feedSizes.push_back(in.ConsumeIntegralInRange<std::size_t>(1, 8));
        }
        s.bytes = in.ConsumeRandomLengthString(kMaxSegmentBytes);
        segments.push_back(std::move(s));
    }

    const auto fuzzedCuts = [](const Segment& s) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        for (const std::size_t n : s.feedSizes) {
            if (at >= s.bytes.size()) break;
            parts.push_back(s.bytes.substr(at, n));
            at += n;
        }
        if (at < s.bytes.size()) parts.push_back(s.bytes.substr(at));
        return parts;
    };
    const auto whole = [](const Segment& s) { return std::vector<std::string>{s.bytes}; };
    const auto byteByByte = [](const Segment& s) {
        std::vector<std::string> parts;
        for (const char c : s.bytes) parts.emplace_back(1, c);
        return parts;
    };

    const std::vector<Keystroke> cut = run(fresh, segments, fuzzedCuts);
    if (cut != run(fresh, segments, whole)) fail("the keystrokes depend on how the bytes are cut");
    if (cut != run(fresh, segments, byteByByte)) fail("fed byte by byte, other keystrokes");
}

// Keys whose bytes mean the same on every terminal type here, with the keystroke (or none)
// each must give. The undecided ones are followed by the timeout.
struct Token {
    const char* bytes;
    bool hasKey;
    Keystroke key;
    bool undecided;  // decided only by the timeout
};
const Token kTokens[] = {
    {"\r", true, {13, 0x1C}, false},
    {"\n", true, {13, 0x1C}, false},
    {"\t", true, {9, 0x0F}, false},
    {"\x7f", true, {8, 0x0E}, false},
    {"\x01", true, {1, 0x1E}, false},
    {"\xc3\xa9", true, {130, 0}, false},
    {"\xe2\x98\xba", true, {1, 0}, false},
    {"\xe2\x82\xac", true, {'?', 0}, false},
    {"\xe2\x95\x90", true, {205, 0}, false},
    {"\x1b[A", true, {0, 72}, false},
    {"\x1bOA", true, {0, 72}, false},
    {"\x1b[1;5C", true, {0, 116}, false},
    {"\x1b[3~", true, {0, 83}, false},
    {"\x1b[24;3~", true, {0, 140}, false},
    {"\x1bOP", true, {0, 59}, false},
    {"\x1b[Z", true, {0, 15}, false},
    {"\x1b[[B", true, {0, 60}, false},
    {"\x1bx", true, {0, 0x2D}, false},
    {"\x1b"
     "1",
     true,
     {0, 0x78},
     false},
    {"\x1b[99z", false, {}, false},
    {"\x1b[?1;2c", false, {}, false},
    {"\x1b[200~", false, {}, false},
    {"\x1b", true, {27, 0x01}, true},
    {"\x1b[", true, {0, 0x1A}, true},
    {"\xe2\x98", true, {'?', 0}, true},
    {"\x1b[1;5", false, {}, true},
};

// Known keys in a fuzzed order and cut: exactly their keystrokes, and an undecided one only
// once the time is up.
void checkTokens(const KeyDecoder& fresh, FuzzedDataProvider& in) {
    KeyDecoder decoder = fresh;
    std::vector<Keystroke> expected, got;
    std::string unfed;
    const auto feedSome = [&](std::size_t n) {
        n = std::min(n, unfed.size());
        decoder.feed(unfed.data(), n);
        unfed.erase(0, n);
        for (const Keystroke& k : takeAll(decoder)) got.push_back(k);
        if (got.size() > expected.size() || !std::equal(got.begin(), got.end(), expected.begin())) {
            fail("other keystrokes than the keys typed so far");
        }
    };
    while (in.remaining_bytes() > 0) {
        const Token& token =
            kTokens[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTokens) - 1)];
        unfed += token.bytes;
        if (!token.undecided) {
            if (token.hasKey) expected.push_back(token.key);
            // Cut anywhere into what waits, this token included.
            feedSome(in.ConsumeIntegralInRange<std::size_t>(0, unfed.size()));
            continue;
        }
        feedSome(in.ConsumeIntegralInRange<std::size_t>(0, unfed.size()));
        feedSome(unfed.size());
        if (got != expected) fail("keystrokes before the undecided key are not all there");
        if (!decoder.awaitingMore()) fail("an undecided key does not wait");
        decoder.expire();
        if (token.hasKey) expected.push_back(token.key);
        for (const Keystroke& k : takeAll(decoder)) got.push_back(k);
        if (got != expected) fail("the timeout decided otherwise");
    }
    feedSome(unfed.size());
    if (got != expected) fail("other keystrokes than the keys typed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const KeyDecoder& fresh =
        freshDecoder(in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTerms) - 1));
    if (in.ConsumeBool()) {
        checkTokens(fresh, in);
    } else {
        checkAnyBytes(fresh, in);
    }
    return 0;
}
