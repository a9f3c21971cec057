// What the terminal shows, as far as the renderer knows it: the cells it has sent, where the
// terminal's cursor stands, the attribute its pen draws in, and the cursor's visibility and
// shape. One record, owned by the renderer: every frame is the difference between a copy of
// the screen and this, and the restore bytes at an ending come from it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::terminal {

// The pen's colour that is the terminal's own default (SGR 39 or 49), besides ANSI 0..15.
inline constexpr int kDefaultColor = 16;

// The attributes the terminal draws new text in.
struct Pen {
    int foreground = kDefaultColor;  // ANSI colour, or kDefaultColor
    int background = kDefaultColor;
    bool bold = false;
    bool blink = false;
    bool operator==(const Pen&) const = default;
};

enum class CursorState { kUnknown, kHidden, kNormal, kBlock };

struct ShownTerminal {
    static constexpr uint32_t kUnknownCell = 0xFFFFFFFF;

    // Character | attribute << 8 in the screen's layout, or kUnknownCell where the terminal
    // shows something the renderer never sent (or no longer knows).
    std::vector<uint32_t> cells;
    int columns = 0;  // the layout of `cells` follows the screen's width
    // Where the terminal's cursor stands, -1 when unknown (after a wrap or a forget;
    // only the column after a glyph of ambiguous width).
    int row = -1;
    int column = -1;
    bool penKnown = false;
    uint8_t penAttr = 0;  // the screen attribute the pen was last set for
    Pen pen;
    CursorState cursor = CursorState::kUnknown;
    // Known even when the rest is forgotten: the shape stays until it is ended.
    bool blockShapeShown = false;

    // Room for the largest screen, so fitting a layout never allocates.
    explicit ShownTerminal(std::size_t largestScreen) { cells.reserve(largestScreen); }

    // Nothing is known any more but the block shape.
    void forget();
    // Lays the cells out for a screen of `screenColumns` × `screenRows`: a new width forgets
    // every cell; new rows below are unknown.
    void fit(int screenColumns, int screenRows);
    // The terminal has scrolled its first `visibleRows` rows up by `lines`: the cells move up
    // with it and the rows that came in are unknown, as is every row below them. The cursor is
    // the caller's to place.
    void scrollUp(int lines, int visibleRows);
};

}  // namespace platform::terminal
