// Code page 437, the display's character set, in Unicode and in plain ASCII.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::terminal {

// The Unicode code point that shows code `code` (0 shows as a blank).
char32_t unicodeOf(uint8_t code);

// The UTF-8 bytes of unicodeOf(code).
std::string_view utf8Of(uint8_t code);

// The code that shows `cp`, the reverse of unicodeOf; -1 when code page 437 has none. ASCII
// (below U+0080) is its own code.
int codeOfUnicode(char32_t cp);

// Whether the glyph is of Unicode's East Asian Ambiguous width (♥, box drawing, Greek...): a
// terminal set up for East Asian text draws it two columns wide, others one.
bool widthIsAmbiguous(uint8_t code);

// A printable ASCII character that looks as close to the glyph as ASCII allows.
char asciiOf(uint8_t code);

}  // namespace platform::terminal
