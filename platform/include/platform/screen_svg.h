// A memory screen as an SVG picture, drawn as the display shows it.
#pragma once

#include <string>

#include "platform/memory_screen.h"

namespace platform {

// Cells of kSvgCellWidth × kSvgCellHeight pixels. Each row is one rectangle per run of cells with
// the same background, then the glyphs as text, one element per run of the same foreground, in
// the display's sixteen colours and a monospace font. Characters are code page 437 in Unicode;
// blanks are left out, and each glyph is placed at its own cell so a font of another width
// cannot shift the columns. The blink bit and the cursor are not drawn.
inline constexpr int kSvgCellWidth = 9;
inline constexpr int kSvgCellHeight = 16;
std::string screenSvg(const MemoryScreen& screen);

}  // namespace platform
