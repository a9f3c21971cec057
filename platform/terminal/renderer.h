// Turns a copy of the logical screen into the bytes that bring the terminal up to date.
//
// The renderer remembers what the terminal shows (the front buffer) and sends only cells that
// differ from it. What the terminal showed before the program started is unknown, so a cell the
// program has written is sent once even when it equals the initial blank, and a cell it never
// wrote is never sent. Pure: it produces bytes and touches no file descriptor.
//
// The parameterised strings (colours, the cursor address) are expanded once, at construction,
// and a frame reserves its worst case in `out` up front, so a caller that reuses its buffer has
// no allocation in any frame after the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capabilities.h"
#include "platform/code_pages.h"
#include "platform/memory_screen.h"
#include "screen_copy.h"

namespace platform::terminal {

class Renderer {
  public:
    Renderer(Capabilities caps, bool utf8);

    // Appends one frame to `out`: the changed cells of `screen`, clipped to the window, then
    // the cursor's position and visibility, inside synchronized output. Appends nothing when
    // the terminal is already up to date. Only cells the copy marks as written are sent.
    // Capacity for the largest frame of the visible area is reserved in `out` first.
    void renderFrame(const ScreenCopy& screen, int windowColumns, int windowRows, std::string& out);

    // The terminal's content is no longer known (resized, resumed): the next frame sends every
    // written cell, the colours and the cursor again.
    void forgetTerminal();

    // The page whose characters show the cells' codes (437 until set). A new page forgets what
    // the terminal shows, so the next frame sends every written cell in its characters.
    void setCodePage(const CodePage& page);

    // The next frame clears the terminal first (after a mode switch), then sends every written
    // cell.
    void clearBeforeNextFrame() { clearPending_ = true; }

    // Appends what gives the terminal its own cursor shape back after a block the program asked
    // for (nothing when none is shown); the restore at every ending sends it before cnorm.
    void appendShapeRestore(std::string& out);
    // A block shape has been sent and not yet ended.
    bool blockShapeShown() const { return blockShapeShown_; }

    const Capabilities& capabilities() const { return caps_; }

    // The most bytes one frame of a `columns` x `rows` area can take: a caller that reserves
    // this in its buffer has no allocation in any frame.
    std::size_t largestFrame(int columns, int rows) const;

  private:
    enum class CursorState { kUnknown, kHidden, kNormal, kBlock };

    // The part of the screen a frame covers: the screen clipped to the window.
    struct FrameArea {
        int columns, rows;
        int windowColumns, windowRows;
    };

    // A frame's passes: the buffers fitted to the screen (and the terminal cleared after a
    // mode switch), the changed cells of each row, then the cursor's place, shape and
    // visibility. The first bytes of a frame begin synchronized output.
    FrameArea prepareFrame(const ScreenCopy& screen, int windowColumns, int windowRows,
                           std::string& out);
    void appendChangedCells(const ScreenCopy& screen, int row, const FrameArea& area,
                            std::string& out);
    void appendCursor(const ScreenCopy& screen, const FrameArea& area, std::string& out);
    void beginFrame(std::string& out);

    void appendCursorAddress(int row, int col, std::string& out);
    void appendAttribute(uint8_t attr, std::string& out);
    void appendGlyph(uint8_t code, std::string& out);
    CursorState wantedCursor(const ScreenCopy& screen) const;

    Capabilities caps_;
    bool utf8_;
    const CodePage* codePage_ = &kCodePage437;
    bool clearPending_ = false;
    bool frameBegun_ = false;  // this frame has begun synchronized output

    // Expanded once: the colour strings by ANSI colour, 16 foregrounds (8 used on terminals
    // with 8 colours) and 8 backgrounds.
    std::array<std::string, 16> foregrounds_;
    std::array<std::string, 8> backgrounds_;
    bool ansiCursorAddress_;     // cup is the ANSI form, formatted without terminfo
    bool ansiColumnAddress_;     // hpa likewise
    std::size_t cellBytesMax_;   // a changed cell at most: a move, every attribute, the glyph
    std::size_t frameBytesMax_;  // a frame at most, besides its cells

    static constexpr uint32_t kUnknownCell = 0xFFFFFFFF;
    std::vector<uint32_t> shown_;  // character | attribute << 8, or kUnknownCell
    int shownColumns_ = 0;         // the layout of shown_ follows the screen's width

    // Where the terminal's cursor stands, -1 when unknown (after a wrap or a forget; only the
    // column after a glyph of ambiguous width).
    int termRow_ = -1;
    int termCol_ = -1;
    bool attrKnown_ = false;
    uint8_t termAttr_ = 0;
    int shownForeground_ = -1;
    int shownBackground_ = -1;
    bool shownBold_ = false;
    bool shownBlink_ = false;
    CursorState cursor_ = CursorState::kUnknown;
    // Known even when the rest is forgotten: the shape stays until it is ended.
    bool blockShapeShown_ = false;
};

}  // namespace platform::terminal
