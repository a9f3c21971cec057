// Paints a given number of glyphs on a memory screen and prints the picture as text:
//   glyphs-picture [glyphs [columns rows]]     (default 2000 glyphs on 80 × 25)
#include <cstdio>
#include <cstdlib>

#include "conio.h"
#include "painter.h"
#include "platform/memory_screen.h"
#include "platform/screen_picture.h"

namespace {

bool parseCount(const char* text, long min, long max, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && *value >= min && *value <= max;
}

}  // namespace

int main(int argc, char** argv) {
    long glyphCount = 2000, columns = 80, rows = 25;
    const bool ok =
        (argc == 1 || argc == 2 || argc == 4) &&
        (argc < 2 || parseCount(argv[1], 1, 1000000000, &glyphCount)) &&
        (argc < 4 || (parseCount(argv[2], 1, 255, &columns) && parseCount(argv[3], 1, 255, &rows)));
    if (!ok) {
        std::fprintf(stderr, "usage: %s [glyphs [columns rows]]  (glyphs >= 1; 1..255 each way)\n",
                     argv[0]);
        return 2;
    }
    platform::MemoryScreen screen(static_cast<int>(columns), static_cast<int>(rows));
    platform::installDevice(&screen);
    videoStartup();
    // The key arrives at the peek after the last glyph.
    screen.scheduleKey(' ', static_cast<uint64_t>(glyphCount - 1));
    glyphs::startPainting();
    glyphs::paintUntilKey();
    platform::installDevice(nullptr);
    std::fputs(platform::screenPicture(screen).c_str(), stdout);
    return 0;
}
