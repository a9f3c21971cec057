/*
 * Draws a screen as an SVG document on a fixed grid of cells. Each row is cut into runs of equal
 * background, which become rectangles, and into runs of non-blank cells in one foreground, which
 * become text elements. Cell codes reach the output as UTF-8 through the screen's own code page,
 * with markup characters escaped.
 */
#include "platform/screen_svg.h"

#include <string_view>

#include "platform/code_pages.h"

namespace platform {
namespace {

// The display's sixteen colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey, 8-15 their bright forms.
constexpr const char* kDisplayRgb[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};
constexpr int kFontSize = 15;  // a monospace advance of 0.6 em: one cell wide
constexpr int kBaseline = 12;  // from the top of the cell

int foregroundOf(uint8_t attr) { return attr & 0x0F; }
// Bit 7 is masked off, so backgrounds stay within the first eight colours: 0x9E gives background 1
// and foreground 14.
int backgroundOf(uint8_t attr) { return (attr >> 4) & 0x07; }

bool isBlank(const CodePage& page, uint8_t code) {
    // The test is on the Unicode character, so whether a code counts as blank depends on the
    // screen's code page.
    const char32_t c = page.unicodeOf(code);
    return c == U' ' || c == U'\u00A0';
}

void appendEscaped(std::string& out, std::string_view utf8) {
    // Going byte by byte is sound because every byte of a multi-byte UTF-8 character is 0x80 or
    // above and cannot match these cases.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
                break;
        }
    }
}

void appendBackgrounds(std::string& out, const MemoryScreen& screen, int row) {
    for (int start = 0; start < screen.columns();) {
        const int background = backgroundOf(screen.attrAt(row, start));
        // A run holds at least its first cell, so the loop always advances. With 80 columns,
        // background 1 in columns 0-4 and 0 in the rest, the row gives two rectangles, 5 and 75
        // cells wide.
        int end = start + 1;
        while (end < screen.columns() && backgroundOf(screen.attrAt(row, end)) == background) ++end;
        out += "<rect x=\"" + std::to_string(start * kSvgCellWidth) + "\" y=\"" +
               std::to_string(row * kSvgCellHeight) + "\" width=\"" +
               std::to_string((end - start) * kSvgCellWidth) + "\" height=\"" +
               std::to_string(kSvgCellHeight) + "\" fill=\"" + kDisplayRgb[background] + "\"/>\n";
        start = end;
    }
}

// A run is a stretch of non-blank cells in one foreground colour.
void appendGlyphs(std::string& out, const MemoryScreen& screen, int row) {
    for (int start = 0; start < screen.columns();) {
        if (isBlank(screen.codePage(), screen.charAt(row, start))) {
            ++start;
            continue;
        }
        const int foreground = foregroundOf(screen.attrAt(row, start));
        int end = start + 1;
        while (end < screen.columns() && !isBlank(screen.codePage(), screen.charAt(row, end)) &&
               foregroundOf(screen.attrAt(row, end)) == foreground) {
            ++end;
        }
        out += "<text x=\"";
        // One x position per cell pins each character to its own column, so a font whose advance
        // differs from the cell width cannot make the text drift.
        for (int col = start; col < end; ++col) {
            if (col > start) out += ' ';
            out += std::to_string(col * kSvgCellWidth);
        }
        out += "\" y=\"" + std::to_string(row * kSvgCellHeight + kBaseline) + "\" fill=\"" +
               kDisplayRgb[foreground] + "\">";
        for (int col = start; col < end; ++col) {
            appendEscaped(out, screen.codePage().utf8Of(screen.charAt(row, col)));
        }
        out += "</text>\n";
        start = end;
    }
}

}  // namespace

std::string screenSvg(const MemoryScreen& screen) {
    const std::string width = std::to_string(screen.columns() * kSvgCellWidth);
    const std::string height = std::to_string(screen.rows() * kSvgCellHeight);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height +
           "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" +
           std::to_string(kFontSize) + "\">\n";
    // SVG paints in document order, so the backgrounds of all rows come before any text; otherwise
    // a later row's rectangle could cover glyph parts reaching down from the row above.
    for (int row = 0; row < screen.rows(); ++row) appendBackgrounds(out, screen, row);
    for (int row = 0; row < screen.rows(); ++row) appendGlyphs(out, screen, row);
    out += "</svg>\n";
    return out;
}

}  // namespace platform
