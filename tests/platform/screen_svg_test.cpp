#include "platform/screen_svg.h"

#include <gtest/gtest.h>

using platform::MemoryScreen;

namespace {

// Three cells a row: background runs split by colour, glyph runs by foreground and by blanks, the
// markup's own characters escaped, code page 437 in UTF-8, a NUL cell left blank.
TEST(ScreenSvg, OneRectanglePerBackgroundRunAndTextPerForegroundRun) {
    MemoryScreen screen(3, 2);
    screen.putCell(0, 0, 'A', 0x1E);
    screen.putCell(0, 1, '&', 0x1E);
    screen.putCell(0, 2, ' ', 0x07);
    screen.putCell(1, 0, 3, 0x0C);
    screen.putCell(1, 1, 3, 0x8A);  // the blink bit draws nothing
    screen.putCell(1, 2, 0, 0x47);
    EXPECT_EQ(platform::screenSvg(screen),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"27\" height=\"32\" "
              "viewBox=\"0 0 27 32\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" "
              "font-size=\"15\">\n"
              "<rect x=\"0\" y=\"0\" width=\"18\" height=\"16\" fill=\"#0000AA\"/>\n"
              "<rect x=\"18\" y=\"0\" width=\"9\" height=\"16\" fill=\"#000000\"/>\n"
              "<rect x=\"0\" y=\"16\" width=\"18\" height=\"16\" fill=\"#000000\"/>\n"
              "<rect x=\"18\" y=\"16\" width=\"9\" height=\"16\" fill=\"#AA0000\"/>\n"
              "<text x=\"0 9\" y=\"12\" fill=\"#FFFF55\">A&amp;</text>\n"
              "<text x=\"0\" y=\"28\" fill=\"#FF5555\">\u2665</text>\n"
              "<text x=\"9\" y=\"28\" fill=\"#55FF55\">\u2665</text>\n"
              "</svg>\n");
}

// The display's order, not ANSI's: 1 is blue and 4 red; 6 is brown, not dark yellow.
TEST(ScreenSvg, ForegroundsAreTheDisplaysSixteenColours) {
    MemoryScreen screen(16, 1);
    for (int colour = 0; colour < 16; ++colour) {
        screen.putCell(0, colour, '#', static_cast<uint8_t>(colour));
    }
    const std::string svg = platform::screenSvg(screen);
    const char* rgb[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                           "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                           "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
    for (int colour = 0; colour < 16; ++colour) {
        const std::string text = "<text x=\"" + std::to_string(colour * 9) + "\" y=\"12\" fill=\"" +
                                 rgb[colour] + "\">#</text>";
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    }
}

}  // namespace
