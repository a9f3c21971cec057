// The code pages a screen's cells can be read in: 437 (the display's own, the default), 850
// (Western European), 852 (Central European) and 866 (Cyrillic). A cell keeps its code; the
// code page says which Unicode character shows it. Codes 0-31 and 127 are the display's graphic
// symbols on every page (0 shows as a blank).
//
// Header only, so the console library (which turns UTF-8 into codes) and the devices (which
// show codes and turn typed characters into them) share one copy of the tables without either
// linking the other.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/code_page_data.h"

namespace platform {

class CodePage {
  public:
    explicit constexpr CodePage(const code_page_data::Table& table) : table_(table) {
        for (int code = 0; code < 256; ++code) {
            utf8_[code] = encode(table.unicode[code]);
            const auto lead = static_cast<uint8_t>(utf8_[code].bytes[0]);
            if (utf8_[code].length > 1) leads_ |= uint64_t{1} << (lead - kFirstLead);
        }
        // Where a page holds a character twice (850's and 852's § and ¶ are also the display's
        // symbols 20 and 21), its own letter in 128-255 is the one found. Code 0 shows as a
        // blank, which is the space's.
        for (int code = 1; code < 256; ++code) {
            byUnicode_[code - 1] = {table.unicode[code], static_cast<uint8_t>(code)};
        }
        std::sort(byUnicode_.begin(), byUnicode_.end(), [](const Entry& a, const Entry& b) {
            return a.unicode != b.unicode ? a.unicode < b.unicode : a.code > b.code;
        });
    }

    constexpr int number() const { return table_.number; }
    // The Unicode character that shows `code`.
    constexpr char32_t unicodeOf(uint8_t code) const { return table_.unicode[code]; }
    // The UTF-8 bytes of unicodeOf(code).
    std::string_view utf8Of(uint8_t code) const { return {utf8_[code].bytes, utf8_[code].length}; }
    // The code that shows `character`, or -1 when the page has none. ASCII is its own code.
    constexpr int codeOf(char32_t character) const {
        if (character < 0x80) return static_cast<int>(character);
        const auto* found = std::lower_bound(
            byUnicode_.begin(), byUnicode_.end(), character,
            [](const Entry& entry, char32_t wanted) { return entry.unicode < wanted; });
        return found != byUnicode_.end() && found->unicode == character ? found->code : -1;
    }
    // Whether `byte` is the first of the UTF-8 bytes of a character the page holds.
    constexpr bool beginsCharacter(uint8_t byte) const {
        return byte >= kFirstLead && (leads_ >> (byte - kFirstLead) & 1) != 0;
    }
    // A printable ASCII character that looks as close to the glyph as ASCII allows ('?' where
    // nothing does).
    constexpr char asciiOf(uint8_t code) const { return table_.ascii[code]; }
    // Whether the glyph is of Unicode's East Asian Ambiguous width (♥, box drawing, Greek,
    // Cyrillic...): a terminal set up for East Asian text draws it two columns wide.
    constexpr bool widthIsAmbiguous(uint8_t code) const { return table_.ambiguous[code] == 'A'; }

  private:
    static constexpr uint8_t kFirstLead = 0xC0;  // the lowest first byte of a longer sequence

    struct Utf8 {
        char bytes[3] = {};
        uint8_t length = 0;
    };
    struct Entry {
        char32_t unicode = 0;
        uint8_t code = 0;
    };

    // Every character of the tables lies in the Basic Multilingual Plane.
    static constexpr Utf8 encode(char32_t cp) {
        Utf8 out{};
        if (cp < 0x80) {
            out.bytes[0] = static_cast<char>(cp);
            out.length = 1;
        } else if (cp < 0x800) {
            out.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            out.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            out.length = 2;
        } else {
            out.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            out.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            out.length = 3;
        }
        return out;
    }

    const code_page_data::Table& table_;
    std::array<Utf8, 256> utf8_{};
    std::array<Entry, 255> byUnicode_{};
    uint64_t leads_ = 0;  // bit b: 0xC0 + b begins a character of the page
};

inline constexpr CodePage kCodePage437{code_page_data::k437};
inline constexpr CodePage kCodePage850{code_page_data::k850};
inline constexpr CodePage kCodePage852{code_page_data::k852};
inline constexpr CodePage kCodePage866{code_page_data::k866};

// The pages by number; 437 first, the default.
inline constexpr const CodePage* kCodePages[] = {&kCodePage437, &kCodePage850, &kCodePage852,
                                                 &kCodePage866};

// The page of that number, or nullptr when there is none.
constexpr const CodePage* codePageNumbered(int number) {
    for (const CodePage* page : kCodePages) {
        if (page->number() == number) return page;
    }
    return nullptr;
}

}  // namespace platform
