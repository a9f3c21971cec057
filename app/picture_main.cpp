// Paints a given number of glyphs on a memory screen and prints the picture, as text or as SVG:
//   glyphs-picture [--svg] [glyphs [columns rows]]     (default 2000 glyphs on 80 × 25)
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "conio.h"
#include "painter.h"
#include "platform/memory_screen.h"
#include "platform/screen_picture.h"
#include "platform/screen_svg.h"

namespace {

constexpr int kUsageError = 2;

// A number counts only if digits were read and nothing follows them, so "" and "12x" fail. strtol
// clamps an overflowing number to the limit of long, which the range check then rejects. The
// result is stored even on failure, so callers must not use it after false.
bool parseCount(const char* text, long min, long max, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && *value >= min && *value <= max;
}

void printUsage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s [--svg] [glyphs [columns rows]]\n"
                 "Paints glyphs (default 2000, at least 1) on a memory screen of columns x rows\n"
                 "(default 80 x 25, 1..255 each way) and prints it as text, or with --svg as an\n"
                 "SVG picture.\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    bool svg = false;
    const option options[] = {{"svg", no_argument, nullptr, 's'},
                              {"help", no_argument, nullptr, 'h'},
                              {nullptr, 0, nullptr, 0}};
    // An unknown option, which includes a negative number such as -5, comes back as '?' and ends
    // in the usage error.
    for (int opt; (opt = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (opt == 's') {
            svg = true;
        } else if (opt == 'h') {
            printUsage(stdout, argv[0]);
            return 0;
        } else {
            printUsage(stderr, argv[0]);
            return kUsageError;
        }
    }
    const int operands = argc - optind;
    char** operand = argv + optind;
    long glyphCount = 2000, columns = 80, rows = 25;
    // Two operands are refused because columns need rows. The count tests come first in each
    // clause, so operand[i] is read only when it exists.
    const bool ok = (operands == 0 || operands == 1 || operands == 3) &&
                    (operands < 1 || parseCount(operand[0], 1, 1000000000, &glyphCount)) &&
                    (operands < 3 || (parseCount(operand[1], 1, 255, &columns) &&
                                      parseCount(operand[2], 1, 255, &rows)));
    if (!ok) {
        printUsage(stderr, argv[0]);
        return kUsageError;
    }
    platform::MemoryScreen screen(static_cast<int>(columns), static_cast<int>(rows));
    platform::installDevice(&screen);
    videoStartup();
    // The key arrives at the peek after the last glyph.
    screen.scheduleKey(' ', static_cast<uint64_t>(glyphCount - 1));
    // finishPainting is left out on purpose of order: it clears the screen, and the picture is
    // read from the screen below.
    glyphs::startPainting();
    glyphs::paintUntilKey();
    platform::installDevice(nullptr);
    const std::string picture = svg ? platform::screenSvg(screen) : platform::screenPicture(screen);
    std::fputs(picture.c_str(), stdout);
    // stdout is buffered, so a failed write may show only at the flush; it turns into exit status
    // 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
