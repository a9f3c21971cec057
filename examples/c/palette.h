/* Shows the sixteen text colours on an 80 x 25 screen and waits for a key. */
#ifndef PALETTE_H
#define PALETTE_H

/* Switches to colour 80 x 25 text, draws the palette, counts the keyboard polls until a key is
 * waiting and shows the count; returns it. The key stays waiting. */
unsigned long show_palette(void);

#endif
