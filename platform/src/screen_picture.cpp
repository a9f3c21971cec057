/*
 * Turns a screen into plain text: a line with its size and cursor position, then a grid of
 * characters and a grid of attributes, with one text line per screen row.
 */
#include "platform/screen_picture.h"

#include <cstdio>

namespace platform {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
constexpr char kCaretOffset = '@';

char pictureChar(uint8_t c) {
    if (c == ' ') return '.';
    // Adding 0x40 maps 0x00-0x1F to '@' through '_': code 0x01 prints as 'A', just as the letter
    // itself does.
    if (c < kFirstPrintable) return static_cast<char>(c + kCaretOffset);
    if (c <= kLastPrintable) return static_cast<char>(c);
    return '?';
}

}  // namespace

std::string screenPicture(const MemoryScreen& screen) {
    char line[96];
    std::snprintf(line, sizeof line, "%d x %d, cursor at row %d, column %d\n", screen.columns(),
                  screen.rows(), screen.cursorRow(), screen.cursorColumn());
    std::string text = line;
    text += "characters:\n";
    for (int r = 0; r < screen.rows(); ++r) {
        for (int c = 0; c < screen.columns(); ++c) text += pictureChar(screen.charAt(r, c));
        text += '\n';
    }
    text += "attributes:\n";
    for (int r = 0; r < screen.rows(); ++r) {
        for (int c = 0; c < screen.columns(); ++c) {
            // Room for two hex digits and the terminating null.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", screen.attrAt(r, c));
            text += hex;
        }
        text += '\n';
    }
    return text;
}

}  // namespace platform
