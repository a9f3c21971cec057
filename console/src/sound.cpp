// Tones through the beep service: sound starts one, nosound ends it, and neither waits, so the
// program's delay between them is the tone's length.
#include "conio.h"
#include "text_encoding.h"

void sound(unsigned hz) {
    console::settleText();
    DosToneOn(hz);
}

void nosound(void) {
    console::settleText();
    DosToneOff();
}
