// The cursor shape the user had, asked of the terminal (DECRQSS for DECSCUSR: ESC P $ q SP q
// ESC \) with the start-up's cursor query where terminfo's shapes are of the ESC [ n SP q
// family, so that a block the program asked for is ended with that very shape. The terminal's
// "default shape" request alone is not always the user's: xterm takes it for a blinking block,
// whatever its resources chose.
//
// The answer, ESC P 1 $ r n SP q ESC \ (ESC P 0 $ r ESC \ from a terminal that does not know
// the request), comes on the keyboard ahead of the cursor position's; a terminal that knows
// neither answers nothing.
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

}  // namespace platform::terminal
