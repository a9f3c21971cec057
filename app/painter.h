// The glyph painter: hides the cursor, clears the screen, paints random glyphs until a key is
// waiting, then restores a normal cursor in light grey on a cleared screen.
#pragma once

namespace glyphs {

// The whole program: the three steps below in order; returns the exit status, 0.
int paintGlyphs();

// Hides the cursor and clears the window.
void startPainting();
// Paints one glyph after another until a key is waiting; at least one is always painted.
void paintUntilKey();
// Gives the cursor its normal shape, sets colour 7 and clears the window.
void finishPainting();

}  // namespace glyphs
