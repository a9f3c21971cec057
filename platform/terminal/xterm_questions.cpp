/*
 * Picks two kinds of terminal answer out of a run of input bytes. The shape search tries each ESC
 * in turn and lets a strict matcher judge the bytes from there, while the Alt search looks for a
 * fixed prefix, one digit and a fixed tail. Nothing here keeps state or consumes input: a whole
 * answer comes back as an offset and a length in the caller's bytes.
 */
#include "xterm_questions.h"

namespace platform::terminal {
namespace {

constexpr char kEscape = '\x1b';
constexpr int kLastShape = 6;
// "1 q" and the like; a longer setting is no answer to this request.
constexpr std::size_t kMaxSettingBytes = 8;

// The setting between "$r" and the string terminator: the shape's digit, then " q".
int shapeOf(std::string_view setting) {
    if (setting == " q") return 0;  // the parameter left out: 0
    // Exactly one digit is accepted: "2 q" gives 2, while "7 q", "12 q" and an empty setting give
    // -1.
    if (setting.size() != 3 || setting.substr(1) != " q") return -1;
    const int digit = setting[0] - '0';
    return digit >= 0 && digit <= kLastShape ? digit : -1;
}

}  // namespace

ShapeReport shapeReportAtStart(std::string_view bytes) {
    ShapeReport report;
    // ESC P, the status (1 valid, 0 not; older xterms had them the other way round), $ r.
    constexpr std::string_view kIntroducer = "\x1bP";
    constexpr std::size_t kSettingStart = 5;
    for (std::size_t i = 0; i < kSettingStart; ++i) {
        // Bytes that run out before any mismatch are partial, so an empty view and a lone ESC both
        // count as a possible start.
        if (i == bytes.size()) {
            report.found = ShapeReport::kPartial;
            return report;
        }
        const char c = bytes[i];
        const bool fits = i < kIntroducer.size() ? c == kIntroducer[i]
                          : i == 2               ? c == '0' || c == '1'
                          : i == 3               ? c == '$'
                                                 : c == 'r';
        if (!fits) return report;
    }
    for (std::size_t i = kSettingStart; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kEscape) {
            if (i + 1 == bytes.size()) break;
            if (bytes[i + 1] != '\\') return report;
            report.found = ShapeReport::kWhole;
            report.shape = shapeOf(bytes.substr(kSettingStart, i - kSettingStart));
            report.length = i + 2;
            return report;
        }
        // A ninth setting byte ends the match, so an unterminated string cannot stay partial for
        // ever.
        if (c < ' ' || c > '~' || i - kSettingStart >= kMaxSettingBytes) return report;
    }
    report.found = ShapeReport::kPartial;
    return report;
}

AltEscapeReport findAltEscapeReport(std::string_view bytes) {
    constexpr std::string_view kStart = "\x1b[?1036;";
    constexpr std::string_view kEnd = "$y";
    for (std::size_t at = bytes.find(kStart); at != std::string_view::npos;
         at = bytes.find(kStart, at + 1)) {
        const std::size_t digit = at + kStart.size();
        // The size test must come first: it guards the index, and it keeps digit + 1 within the
        // range substr accepts without throwing.
        if (digit < bytes.size() && bytes[digit] >= '0' && bytes[digit] <= '4' &&
            bytes.substr(digit + 1, kEnd.size()) == kEnd) {
            return {true, bytes[digit] - '0', at, kStart.size() + 1 + kEnd.size()};
        }
    }
    return {};
}

ShapeReport findShapeReport(std::string_view bytes) {
    for (std::size_t at = bytes.find(kEscape); at != std::string_view::npos;
         at = bytes.find(kEscape, at + 1)) {
        ShapeReport report = shapeReportAtStart(bytes.substr(at));
        // A partial answer at the end is passed over and reported as kNone.
        if (report.found == ShapeReport::kWhole) {
            report.start = at;
            return report;
        }
    }
    return {};
}

}  // namespace platform::terminal
