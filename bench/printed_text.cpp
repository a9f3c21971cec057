/*
 * Filters a terminal's byte stream down to the text it prints, one byte at a time through a small
 * state machine. The state outlives each call to feed, so a sequence cut off at the end of one
 * piece is resumed in the next; a separate stream needs its own object.
 */
#include "printed_text.h"

namespace bench {
namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kDelete = 0x7f;

bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7e; }
// ESC ] (OSC), P (DCS), X (SOS), ^ (PM), _ (APC): a string ended by BEL or ESC backslash.
bool opensString(unsigned char c) {
    return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

}  // namespace

std::string PrintedText::feed(const char* bytes, std::size_t size) {
    std::string printed;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
            case State::kText:
                if (c == kEscape) {
                    state_ = State::kEscape;
                } else if (c >= 0x20 && c != kDelete) {
                    // Bytes from 0x80 up pass too, which keeps UTF-8 whole: é arrives as C3 A9 and
                    // both bytes are kept.
                    printed.push_back(static_cast<char>(c));
                }
                break;
            case State::kEscape:
                if (c == '[') {
                    state_ = State::kCsi;
                } else if (opensString(c)) {
                    state_ = State::kString;
                } else if (isIntermediate(c)) {
                    // In ESC ( B the parenthesis leads here and the B ends the sequence, so
                    // neither is printed.
                    state_ = State::kEscapeIntermediate;
                } else if (c != kEscape) {
                    // This byte completes a two-byte escape such as ESC 7 and is dropped. A
                    // repeated ESC stays in kEscape and begins anew.
                    state_ = State::kText;
                }
                break;
            case State::kEscapeIntermediate:
                if (!isIntermediate(c)) state_ = State::kText;
                break;
            case State::kCsi:
                // Parameters are skipped until the final byte: ESC [ 3 1 m ends at the m.
                if (isFinal(c)) state_ = State::kText;
                break;
            case State::kString:
                if (c == kBell) state_ = State::kText;
                if (c == kEscape) state_ = State::kStringEscape;
                break;
            case State::kStringEscape:
                // Only a backslash right after the ESC closes the string; any other byte is
                // swallowed as part of it.
                state_ = c == '\\' ? State::kText : State::kString;
                break;
        }
    }
    return printed;
}

}  // namespace bench
