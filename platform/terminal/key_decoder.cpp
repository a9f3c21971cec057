#include "key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "xterm_questions.h"

namespace platform::terminal {
namespace {

constexpr char kEscape = '\033';
constexpr char kDelete = '\177';
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kLastPrintable = 0x7E;
constexpr uint8_t kFirstNonAscii = 0x80;
// A character code page 437 cannot show; it came from no key of the layout, so no scan code.
constexpr Keystroke kUnmappedKey{'?', 0};

// Scan codes of the US layout's keys that the logic names.
constexpr uint8_t kScanEscape = 0x01;
constexpr uint8_t kScanCtrl2 = 0x03;  // Ctrl+2 (and Ctrl+@, Ctrl+Space): character 0
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanAltTab = 0xA5;
// Alt with a key of the digit row (1 2 ... 9 0 - =) has codes of its own, 0x78 to 0x83.
constexpr uint8_t kScanDigitRowFirst = 0x02;
constexpr uint8_t kScanDigitRowLast = 0x0D;
constexpr uint8_t kAltDigitRowOffset = 0x76;

// Each row of the US layout, unshifted and shifted, from the scan code of its first key.
struct LayoutRow {
    uint8_t firstScanCode;
    std::string_view keys;
};
constexpr LayoutRow kLayoutRows[] = {
    {0x02, "1234567890-="}, {0x02, "!@#$%^&*()_+"}, {0x10, "qwertyuiop[]"},
    {0x10, "QWERTYUIOP{}"}, {0x1E, "asdfghjkl;'`"}, {0x1E, "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./"}, {0x2B, "|ZXCVBNM<>?"},  {0x39, " "},
};

constexpr std::array<uint8_t, 128> kAsciiScanCodes = [] {
    std::array<uint8_t, 128> table{};
    for (const LayoutRow& row : kLayoutRows) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            table[static_cast<uint8_t>(row.keys[i])] = static_cast<uint8_t>(row.firstScanCode + i);
        }
    }
    return table;
}();

// The control characters that are keys of their own rather than Ctrl+letter.
constexpr uint8_t kCtrlAt = 0x00;         // ^@, from Ctrl+2 or Ctrl+Space
constexpr uint8_t kCtrlBackspace = 0x08;  // ^H
constexpr uint8_t kCtrlTab = 0x09;
constexpr uint8_t kCtrlLineFeed = 0x0A;
constexpr uint8_t kCtrlReturn = 0x0D;
constexpr uint8_t kLastCtrlLetter = 0x1A;  // ^Z
// ^\ ^] ^^ ^_ come from the keys of \ ] 6 -.
constexpr uint8_t kCtrlPunctuationScanCodes[] = {0x2B, 0x1B, 0x07, 0x0C};

// The extended keys, and their scan codes alone and with Shift, Ctrl or Alt.
enum class ExtendedKey {
    kUp,
    kDown,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kPageUp,
    kPageDown,
    kInsert,
    kDelete,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
    kShiftTab,
    kKeypad5,
};

struct ScanCodes {
    uint8_t plain, shift, ctrl, alt;
};

// clang-format off
constexpr ScanCodes kExtendedScanCodes[] = {
    {72, 72, 141, 152},   // Up
    {80, 80, 145, 160},   // Down
    {75, 75, 115, 155},   // Left
    {77, 77, 116, 157},   // Right
    {71, 71, 119, 151},   // Home
    {79, 79, 117, 159},   // End
    {73, 73, 132, 153},   // PgUp
    {81, 81, 118, 161},   // PgDn
    {82, 82, 146, 162},   // Ins
    {83, 83, 147, 163},   // Del
    {59, 84, 94, 104},    // F1
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},   // F10
    {133, 135, 137, 139}, // F11
    {134, 136, 138, 140}, // F12
    {15, 15, 15, 15},     // Shift+Tab
    {76, 76, 143, 76},    // keypad 5, with Num Lock off
};
// clang-format on

// Modifier bits of xterm's parameter, which is 1 + these.
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;
constexpr int kModMeta = 8;

// With more than one modifier the PC has no code of its own: Alt is taken before Ctrl, Ctrl
// before Shift.
Keystroke extended(ExtendedKey key, int modifiers = 0) {
    const ScanCodes& codes = kExtendedScanCodes[static_cast<int>(key)];
    uint8_t scan = codes.plain;
    if (modifiers & (kModAlt | kModMeta)) {
        scan = codes.alt;
    } else if (modifiers & kModCtrl) {
        scan = codes.ctrl;
    } else if (modifiers & kModShift) {
        scan = codes.shift;
    }
    return {0, scan};
}

// Terminfo's names for the extended keys. The modified forms end in xterm's parameter:
// 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Shift+Ctrl, 7 Alt+Ctrl; without it they are Shift.
struct TerminfoKey {
    std::string name;
    ExtendedKey key;
    int modifiers;
};

struct NamedKey {
    const char* name;
    ExtendedKey key;
};

constexpr NamedKey kPlainKeys[] = {
    {"kcuu1", ExtendedKey::kUp},      {"kcud1", ExtendedKey::kDown},
    {"kcub1", ExtendedKey::kLeft},    {"kcuf1", ExtendedKey::kRight},
    {"khome", ExtendedKey::kHome},    {"kend", ExtendedKey::kEnd},
    {"kpp", ExtendedKey::kPageUp},    {"knp", ExtendedKey::kPageDown},
    {"kich1", ExtendedKey::kInsert},  {"kdch1", ExtendedKey::kDelete},
    {"kf1", ExtendedKey::kF1},        {"kf2", ExtendedKey::kF2},
    {"kf3", ExtendedKey::kF3},        {"kf4", ExtendedKey::kF4},
    {"kf5", ExtendedKey::kF5},        {"kf6", ExtendedKey::kF6},
    {"kf7", ExtendedKey::kF7},        {"kf8", ExtendedKey::kF8},
    {"kf9", ExtendedKey::kF9},        {"kf10", ExtendedKey::kF10},
    {"kf11", ExtendedKey::kF11},      {"kf12", ExtendedKey::kF12},
    {"kcbt", ExtendedKey::kShiftTab}, {"kb2", ExtendedKey::kKeypad5},
};

// Scroll back and forward: what xterm's Shift+Up and Shift+Down send.
constexpr NamedKey kScrollKeys[] = {
    {"kri", ExtendedKey::kUp},
    {"kind", ExtendedKey::kDown},
};

constexpr NamedKey kModifiedKeys[] = {
    {"kUP", ExtendedKey::kUp},      {"kDN", ExtendedKey::kDown},      {"kLFT", ExtendedKey::kLeft},
    {"kRIT", ExtendedKey::kRight},  {"kHOM", ExtendedKey::kHome},     {"kEND", ExtendedKey::kEnd},
    {"kPRV", ExtendedKey::kPageUp}, {"kNXT", ExtendedKey::kPageDown}, {"kIC", ExtendedKey::kInsert},
    {"kDC", ExtendedKey::kDelete},
};

constexpr int kFirstModifierSuffix = 3;
constexpr int kLastModifierSuffix = 7;

const std::vector<TerminfoKey>& terminfoKeys() {
    static const std::vector<TerminfoKey> keys = [] {
        std::vector<TerminfoKey> all;
        for (const NamedKey& k : kPlainKeys) all.push_back({k.name, k.key, 0});
        for (const NamedKey& k : kScrollKeys) all.push_back({k.name, k.key, kModShift});
        for (const NamedKey& k : kModifiedKeys) {
            all.push_back({k.name, k.key, kModShift});
            for (int suffix = kFirstModifierSuffix; suffix <= kLastModifierSuffix; ++suffix) {
                all.push_back({k.name + std::to_string(suffix), k.key, suffix - 1});
            }
        }
        return all;
    }();
    return keys;
}

const std::vector<std::string>& capabilityNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const TerminfoKey& k : terminfoKeys()) all.push_back(k.name);
        return all;
    }();
    return names;
}

// The final letters of ESC [ 1 ; m X and ESC O X.
struct LetterKey {
    char final;
    ExtendedKey key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', ExtendedKey::kUp},   {'B', ExtendedKey::kDown},    {'C', ExtendedKey::kRight},
    {'D', ExtendedKey::kLeft}, {'H', ExtendedKey::kHome},    {'F', ExtendedKey::kEnd},
    {'P', ExtendedKey::kF1},   {'Q', ExtendedKey::kF2},      {'R', ExtendedKey::kF3},
    {'S', ExtendedKey::kF4},   {'E', ExtendedKey::kKeypad5}, {'G', ExtendedKey::kKeypad5},
};

// The numbers of ESC [ n ~ (VT220 and xterm; 7 and 8 are rxvt's Home and End). rxvt sends
// Shift+F3 to Shift+F10 as its F13 to F20, 25 to 34, and Shift+F1 and Shift+F2 as the strings of
// F11 and F12, which cannot be told apart from those; the Linux console's keymaps send the same
// 25 to 34 for Shift+F1 to Shift+F8 (kLinuxShiftedFunctionKeys), and nothing for Shift+F9 and
// Shift+F10.
struct NumberKey {
    int number;
    ExtendedKey key;
    int modifiers = 0;
};
constexpr NumberKey kNumberKeys[] = {
    {1, ExtendedKey::kHome},
    {2, ExtendedKey::kInsert},
    {3, ExtendedKey::kDelete},
    {4, ExtendedKey::kEnd},
    {5, ExtendedKey::kPageUp},
    {6, ExtendedKey::kPageDown},
    {7, ExtendedKey::kHome},
    {8, ExtendedKey::kEnd},
    {11, ExtendedKey::kF1},
    {12, ExtendedKey::kF2},
    {13, ExtendedKey::kF3},
    {14, ExtendedKey::kF4},
    {15, ExtendedKey::kF5},
    {17, ExtendedKey::kF6},
    {18, ExtendedKey::kF7},
    {19, ExtendedKey::kF8},
    {20, ExtendedKey::kF9},
    {21, ExtendedKey::kF10},
    {23, ExtendedKey::kF11},
    {24, ExtendedKey::kF12},
    {25, ExtendedKey::kF3, kModShift},
    {26, ExtendedKey::kF4, kModShift},
    {28, ExtendedKey::kF5, kModShift},
    {29, ExtendedKey::kF6, kModShift},
    {31, ExtendedKey::kF7, kModShift},
    {32, ExtendedKey::kF8, kModShift},
    {33, ExtendedKey::kF9, kModShift},
    {34, ExtendedKey::kF10, kModShift},
};
constexpr NumberKey kLinuxShiftedFunctionKeys[] = {
    {25, ExtendedKey::kF1, kModShift}, {26, ExtendedKey::kF2, kModShift},
    {28, ExtendedKey::kF3, kModShift}, {29, ExtendedKey::kF4, kModShift},
    {31, ExtendedKey::kF5, kModShift}, {32, ExtendedKey::kF6, kModShift},
    {33, ExtendedKey::kF7, kModShift}, {34, ExtendedKey::kF8, kModShift},
};

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
constexpr char kLinuxFunctionFirst = 'A';
constexpr char kLinuxFunctionLast = 'E';
constexpr char kSs3KeypadEnter = 'M';
constexpr char kCsiBackTab = 'Z';

// Longer control sequences are no key of any terminal; they are dropped to their end without
// being kept.
constexpr std::size_t kMaxSequenceBytes = 32;
// Parameters above this are no key either; parsing saturates here.
constexpr int kMaxParameter = 9999;

bool isParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isPrintableAscii(uint8_t b) { return b >= kFirstPrintable && b <= kLastPrintable; }

Keystroke ordinary(uint8_t character) {
    return {character, character < kFirstNonAscii ? kAsciiScanCodes[character] : uint8_t{0}};
}

Keystroke ofAsciiByte(uint8_t b) {
    if (isPrintableAscii(b)) return ordinary(b);
    switch (b) {
        case kCtrlAt:
            return {0, kScanCtrl2};
        case kCtrlBackspace:
        case static_cast<uint8_t>(kDelete):
            return {kCtrlBackspace, kScanBackspace};
        case kCtrlTab:
            return {kCtrlTab, kScanTab};
        case kCtrlReturn:
        case kCtrlLineFeed:
            return {kCtrlReturn, kScanEnter};
        default:
            break;
    }
    if (b <= kLastCtrlLetter) return {b, kAsciiScanCodes['a' + b - 1]};
    // ^\ ^] ^^ ^_, after ESC.
    return {b, kCtrlPunctuationScanCodes[b - static_cast<uint8_t>(kEscape) - 1]};
}

// ESC and one more byte, when that byte begins no sequence.
bool altKeyOf(uint8_t b, Keystroke* key) {
    if (isPrintableAscii(b)) {
        uint8_t scan = kAsciiScanCodes[b];
        if (scan >= kScanDigitRowFirst && scan <= kScanDigitRowLast) scan += kAltDigitRowOffset;
        *key = {0, scan};
        return true;
    }
    switch (b) {
        case static_cast<uint8_t>(kDelete):
        case kCtrlBackspace:
            *key = {0, kScanBackspace};
            return true;
        case kCtrlReturn:
        case kCtrlLineFeed:
            *key = {0, kScanEnter};
            return true;
        case kCtrlTab:
            *key = {0, kScanAltTab};
            return true;
        default:
            return false;
    }
}

// xterm's default Alt sets the eighth bit of the key's byte (Alt+x as 0xF8, or as U+00F8 in
// UTF-8). Taken as Alt+key only where the byte cannot be an ordinary character: not the start of
// a UTF-8 character, or a character the code page cannot show.
Keystroke eighthBitKey(uint32_t value) {
    Keystroke key{};
    if (value >= kFirstNonAscii && value <= 0xFF &&
        altKeyOf(static_cast<uint8_t>(value & 0x7F), &key))
        return key;
    return kUnmappedKey;
}

// The parameters of a control sequence: numbers separated by ';', an empty one as 0.
struct Parameters {
    int values[2] = {0, 0};
    int count = 0;
    bool valid = true;  // at most two numbers, digits and ';' only
};

Parameters parseParameters(std::string_view text) {
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (const char c : text) {
        if (c == ';') {
            if (p.count == 2) {
                p.valid = false;
                return p;
            }
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.values[p.count - 1];
            v = std::min(v * 10 + (c - '0'), kMaxParameter);
        } else {
            // A private marker (< = > ?): mouse reports, answers to queries, no keys.
            p.valid = false;
            return p;
        }
    }
    return p;
}

// xterm's modifier parameter, 1 + the modifier bits; 0 or 1 when there is none.
int modifiersOf(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

bool letterKey(char final, int modifiers, Keystroke* key) {
    for (const LetterKey& k : kLetterKeys) {
        if (k.final == final) {
            *key = extended(k.key, modifiers);
            return true;
        }
    }
    return false;
}

// The key numbered `number` in `keys`, with the sequence's modifiers added to its own.
bool numberKey(std::span<const NumberKey> keys, int number, int modifiers, Keystroke* key) {
    for (const NumberKey& k : keys) {
        if (k.number == number) {
            *key = extended(k.key, k.modifiers | modifiers);
            return true;
        }
    }
    return false;
}

// ESC [ parameters intermediates final.
bool csiKey(std::string_view parameters, std::string_view intermediates, char final,
            bool linuxConsole, Keystroke* key) {
    if (!intermediates.empty()) return false;
    const Parameters p = parseParameters(parameters);
    if (!p.valid) return false;
    if (final == '~') {
        if (p.count == 0) return false;
        const int modifiers = p.count == 2 ? modifiersOf(p.values[1]) : 0;
        return (linuxConsole &&
                numberKey(kLinuxShiftedFunctionKeys, p.values[0], modifiers, key)) ||
               numberKey(kNumberKeys, p.values[0], modifiers, key);
    }
    if (final == kCsiBackTab && p.count == 0) {
        *key = extended(ExtendedKey::kShiftTab);
        return true;
    }
    // ESC [ A, or ESC [ 1 ; m A with a modifier.
    if (p.count == 0) return letterKey(final, 0, key);
    if (p.count == 2 && p.values[0] == 1) return letterKey(final, modifiersOf(p.values[1]), key);
    return false;
}

// ESC O final, with a modifier before the final on some terminals (ESC O 5 A).
bool ss3Key(std::string_view parameters, char final, Keystroke* key) {
    const Parameters p = parseParameters(parameters);
    if (!p.valid || p.count > 1) return false;
    if (final == kSs3KeypadEnter && p.count == 0) {
        *key = ofAsciiByte(kCtrlReturn);
        return true;
    }
    return letterKey(final, p.count == 1 ? modifiersOf(p.values[0]) : 0, key);
}

// What the front of the pending bytes decodes to.
struct Decision {
    bool decided = false;  // false: more bytes are needed
    std::size_t length = 0;
    bool hasKey = false;  // false: the bytes are dropped
    Keystroke key{};
    bool cursorReport = false;  // the dropped bytes were a cursor position report
};

constexpr Decision kNeedMore{};
Decision take(std::size_t length, Keystroke key) { return {true, length, true, key}; }
Decision drop(std::size_t length) { return {true, length, false, {}}; }

constexpr Keystroke kEscapeKey{static_cast<uint8_t>(kEscape), kScanEscape};

// ESC [ row ; column R: what a terminal answers to a cursor query (and, for row 1, what xterm
// sends for F1 to F4 with a modifier).
bool isCursorReport(std::string_view parameters, std::string_view intermediates, char final) {
    if (final != 'R' || !intermediates.empty()) return false;
    const Parameters p = parseParameters(parameters);
    return p.valid && p.count == 2 && p.values[0] > 0 && p.values[1] > 0;
}

// ESC [ or ESC O and what follows.
Decision decideControlSequence(std::string_view p, bool expired, bool dropCursorReport,
                               bool linuxConsole) {
    const bool csi = p[1] == '[';
    // ESC [ or ESC O that nothing follows is Alt+[ or Alt+O.
    const Decision alone = take(2, {0, kAsciiScanCodes[static_cast<uint8_t>(p[1])]});
    if (p.size() == 2) return expired ? alone : kNeedMore;

    // The Linux console's function keys, ESC [ [ letter, are outside the grammar below.
    if (csi && p[2] == '[') {
        if (p.size() == 3) return expired ? drop(3) : kNeedMore;
        const char letter = p[3];
        if (letter >= kLinuxFunctionFirst && letter <= kLinuxFunctionLast) {
            const int f1 = static_cast<int>(ExtendedKey::kF1);
            return take(4, extended(static_cast<ExtendedKey>(f1 + letter - kLinuxFunctionFirst)));
        }
        return drop(isFinalByte(static_cast<uint8_t>(letter)) ? 4 : 3);
    }

    std::size_t i = 2;
    while (i < p.size() && isParameterByte(static_cast<uint8_t>(p[i]))) ++i;
    const std::size_t parametersEnd = i;
    while (i < p.size() && isIntermediateByte(static_cast<uint8_t>(p[i]))) ++i;
    // Cut off: dropped once the time is up.
    if (i == p.size()) return expired ? drop(p.size()) : kNeedMore;
    const uint8_t final = static_cast<uint8_t>(p[i]);
    if (!isFinalByte(final)) {
        // Broken off by a byte that belongs to no sequence: ESC [ alone is Alt+[, a longer
        // start is dropped, and that byte is decoded on its own.
        return i == 2 ? alone : drop(i);
    }
    const std::string_view parameters = p.substr(2, parametersEnd - 2);
    const std::string_view intermediates = p.substr(parametersEnd, i - parametersEnd);
    if (csi && dropCursorReport &&
        isCursorReport(parameters, intermediates, static_cast<char>(final))) {
        Decision report = drop(i + 1);
        report.cursorReport = true;
        return report;
    }
    Keystroke key{};
    const bool known =
        csi ? csiKey(parameters, intermediates, static_cast<char>(final), linuxConsole, &key)
            : intermediates.empty() && ss3Key(parameters, static_cast<char>(final), &key);
    return known ? take(i + 1, key) : drop(i + 1);
}

Decision decideEscape(std::string_view p, const std::vector<KeyDecoder::Sequence>& sequences,
                      bool expired, bool dropCursorReport, bool linuxConsole) {
    // The terminal's own strings first, the longest that matches; wait while a longer one may.
    std::size_t matched = 0;
    Keystroke matchedKey{};
    bool longerPossible = false;
    for (const KeyDecoder::Sequence& s : sequences) {
        if (s.bytes.size() <= p.size()) {
            if (s.bytes.size() > matched && p.starts_with(s.bytes)) {
                matched = s.bytes.size();
                matchedKey = s.key;
            }
        } else if (std::string_view(s.bytes).starts_with(p)) {
            longerPossible = true;
        }
    }
    if (longerPossible && !expired) return kNeedMore;
    if (matched > 0) return take(matched, matchedKey);

    if (p.size() == 1) return expired ? take(1, kEscapeKey) : kNeedMore;
    if (p[1] == 'P' && dropCursorReport) {
        // The answer to the start-up's question of the cursor shape, come late (it comes ahead
        // of the position's); once the time is up, what began like it is Alt+P and the rest.
        const ShapeReport late = shapeReportAtStart(p);
        if (late.found == ShapeReport::kWhole) return drop(late.length);
        if (late.found == ShapeReport::kPartial && !expired) return kNeedMore;
    }
    if (p[1] == '[' || p[1] == 'O') {
        return decideControlSequence(p, expired, dropCursorReport, linuxConsole);
    }
    Keystroke key{};
    if (altKeyOf(static_cast<uint8_t>(p[1]), &key)) return take(2, key);
    // ESC before something that is no key with Alt: Escape, and the rest on its own.
    return take(1, kEscapeKey);
}

Decision decideUtf8(std::string_view p, bool expired, const CodePage& page) {
    const uint8_t lead = static_cast<uint8_t>(p[0]);
    std::size_t length = 0;
    char32_t cp = 0;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    uint8_t secondMin = 0x80, secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) secondMin = 0xA0;
        if (lead == 0xED) secondMax = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) secondMin = 0x90;
        if (lead == 0xF4) secondMax = 0x8F;
    } else {
        return take(1, eighthBitKey(lead));
    }
    // A lead byte alone is an eighth-bit Alt key; a character broken later is one '?'. The byte
    // that broke it is decoded on its own.
    const auto broken = [&](std::size_t taken) {
        return take(taken, taken == 1 ? eighthBitKey(lead) : kUnmappedKey);
    };
    for (std::size_t i = 1; i < length; ++i) {
        if (i == p.size()) return expired ? broken(i) : kNeedMore;
        const uint8_t b = static_cast<uint8_t>(p[i]);
        const uint8_t min = i == 1 ? secondMin : 0x80;
        const uint8_t max = i == 1 ? secondMax : 0xBF;
        if (b < min || b > max) return broken(i);
        cp = cp << 6 | (b & 0x3F);
    }
    const int code = page.codeOf(cp);
    return take(length, code >= 0 ? ordinary(static_cast<uint8_t>(code)) : eighthBitKey(cp));
}

}  // namespace

const std::vector<std::string>& keyCapabilityNames() { return capabilityNames(); }

int escapeDelayMillis(const char* setting) {
    if (setting == nullptr || *setting < '0' || *setting > '9') return kDefaultEscapeDelayMillis;
    char* end = nullptr;
    const long millis = std::strtol(setting, &end, 10);
    if (*end != '\0') return kDefaultEscapeDelayMillis;
    return static_cast<int>(std::min<long>(millis, kMaxEscapeDelayMillis));
}

KeyDecoder::KeyDecoder(const KeyStrings& keys) : linuxConsole_(keys.linuxConsole) {
    for (const KeyString& s : keys.strings) {
        // Single bytes (kbs as ^? or ^H, ^Z) are decoded as the characters they are.
        if (s.bytes.size() < 2 || s.bytes.size() > kMaxSequenceBytes || s.bytes[0] != kEscape) {
            continue;
        }
        for (const TerminfoKey& k : terminfoKeys()) {
            if (s.name == k.name) {
                sequences_.push_back({s.bytes, extended(k.key, k.modifiers)});
                break;
            }
        }
    }
}

void KeyDecoder::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (discarding_) {
            // The rest of an overlong sequence, to its final byte; anything else ends it and
            // is decoded.
            if (isParameterByte(b) || isIntermediateByte(b)) continue;
            discarding_ = false;
            if (isFinalByte(b)) continue;
        }
        pending_ += static_cast<char>(b);
        decide(false);
    }
}

bool KeyDecoder::takeKey(Keystroke* key) {
    if (keys_.empty()) return false;
    *key = keys_.front();
    keys_.pop_front();
    return true;
}

void KeyDecoder::expire() {
    discarding_ = false;
    decide(true);
}

void KeyDecoder::decide(bool expired) {
    while (!pending_.empty()) {
        const uint8_t front = static_cast<uint8_t>(pending_[0]);
        Decision d;
        if (front == static_cast<uint8_t>(kEscape)) {
            d = decideEscape(pending_, sequences_, expired, dropCursorReport_, linuxConsole_);
        } else if (front < kFirstNonAscii) {
            d = take(1, ofAsciiByte(front));
        } else {
            d = decideUtf8(pending_, expired, *codePage_);
        }
        if (!d.decided) {
            if (pending_.size() >= kMaxSequenceBytes) {
                // Only a control sequence grows this long undecided: no key is this long.
                pending_.clear();
                discarding_ = true;
            }
            return;
        }
        if (d.hasKey) keys_.push_back(d.key);
        if (d.cursorReport) dropCursorReport_ = false;
        pending_.erase(0, d.length);
    }
}

}  // namespace platform::terminal
