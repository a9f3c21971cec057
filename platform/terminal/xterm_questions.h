// Two questions the start-up asks, with its cursor query, where terminfo's shapes are of the
// ESC [ n SP q family (xterm's kind). Their answers come on the keyboard ahead of the cursor
// position's; a terminal that knows neither answers nothing.
//
// The cursor shape the user had (DECRQSS for DECSCUSR: ESC P $ q SP q ESC \), so that a block
// the program asked for is ended with that very shape. The terminal's "default shape" request
// alone is not always the user's: xterm takes it for a blinking block, whatever its resources
// chose. The answer: ESC P 1 $ r n SP q ESC \ (ESC P 0 $ r ESC \ from a terminal that does not
// know the request).
//
// Whether Alt sends ESC before the key (xterm's metaSendsEscape, DEC private mode 1036; DECRQM:
// ESC [ ? 1036 $ p, answered ESC [ ? 1036 ; n $ y, n 1 set, 2 reset, 0 unknown). Where it is
// reset, xterm sets the key's eighth bit instead (Alt+a as á), which cannot be told from a
// typed character: the device sets the mode while the program runs, and resets it at every
// ending.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::terminal {

inline constexpr char kShapeQuery[] = "\x1bP$q q\x1b\\";

struct ShapeReport {
    enum Found { kNone, kPartial, kWhole };
    Found found = kNone;  // kPartial: the bytes end inside what may be the answer
    int shape = -1;       // 0 to 6 where the answer names a shape, else -1
    std::size_t start = 0;
    std::size_t length = 0;
};

// Whether the bytes begin with the answer (ESC first). Pure.
ShapeReport shapeReportAtStart(std::string_view bytes);

// The first whole answer anywhere in the bytes. Pure.
ShapeReport findShapeReport(std::string_view bytes);

inline constexpr char kAltEscapeQuery[] = "\x1b[?1036$p";
inline constexpr char kAltEscapeOn[] = "\x1b[?1036h";
inline constexpr char kAltEscapeOff[] = "\x1b[?1036l";

struct AltEscapeReport {
    bool found = false;
    int state = 0;  // 1 set, 2 reset, 0 not known (3 and 4: permanently set or reset)
    std::size_t start = 0;
    std::size_t length = 0;
};

// The first whole answer to kAltEscapeQuery anywhere in the bytes. Pure.
AltEscapeReport findAltEscapeReport(std::string_view bytes);

}  // namespace platform::terminal
