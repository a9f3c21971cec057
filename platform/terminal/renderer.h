// Turns the logical screen into the bytes that bring the terminal up to date.
//
// The renderer remembers what the terminal shows (the front buffer) and sends only cells that
// differ from it. What the terminal showed before the program started is unknown, so a cell the
// program has written is sent once even when it equals the initial blank, and a cell it never
// wrote is never sent. Pure: it produces bytes and touches no file descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capabilities.h"
#include "platform/memory_screen.h"

namespace platform::terminal {

class Renderer {
  public:
    Renderer(Capabilities caps, bool utf8);

    // Appends one frame to `out`: the changed cells, clipped to the window, then the cursor's
    // position and visibility, inside synchronized output. Appends nothing when the terminal is
    // already up to date. `written` marks, one byte per cell in the screen's layout, the cells
    // the program has written.
    void renderFrame(const MemoryScreen& screen, const uint8_t* written, int windowColumns,
                     int windowRows, std::string& out);

    // The terminal's content is no longer known (resized, resumed): the next frame sends every
    // written cell, the colours and the cursor again.
    void forgetTerminal();

    // The next frame clears the terminal first (after a mode switch), then sends every written
    // cell.
    void clearBeforeNextFrame() { clearPending_ = true; }

    const Capabilities& capabilities() const { return caps_; }

  private:
    enum class CursorState { kUnknown, kHidden, kNormal, kBlock };

    void appendCursorAddress(int row, int col, std::string& out);
    void appendAttribute(uint8_t attr, std::string& out);
    void appendGlyph(uint8_t code, std::string& out);
    CursorState wantedCursor(const MemoryScreen& screen) const;

    Capabilities caps_;
    bool utf8_;
    bool clearPending_ = false;

    static constexpr uint32_t kUnknownCell = 0xFFFFFFFF;
    std::vector<uint32_t> shown_;  // character | attribute << 8, or kUnknownCell
    int shownColumns_ = 0;         // the layout of shown_ follows the screen's width

    // Where the terminal's cursor stands, -1 when unknown (after a wrap or a forget).
    int termRow_ = -1;
    int termCol_ = -1;
    bool attrKnown_ = false;
    uint8_t termAttr_ = 0;
    int shownForeground_ = -1;
    int shownBackground_ = -1;
    bool shownBold_ = false;
    bool shownBlink_ = false;
    CursorState cursor_ = CursorState::kUnknown;
};

}  // namespace platform::terminal
