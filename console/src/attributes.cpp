// The current text attribute. None of these touches the screen: the attribute applies to what
// is written and blanked afterwards.
#include "conio.h"
#include "text_encoding.h"

namespace {

constexpr unsigned char kBackgroundBits = 0x70;
// Bits 0 to 3 and bit 7. Together with kBackgroundBits this covers the byte without overlap, so
// textcolor and textbackground each keep what the other sets.
constexpr unsigned char kForegroundAndBlink = 0x8F;
constexpr unsigned char kNotBlink = 0x7F;
constexpr unsigned char kIntensity = 0x08;
constexpr int kBackgroundShift = 4;

}  // namespace

void textcolor(int color) {
    console::settleText();
    _video.curAttr = static_cast<unsigned char>((_video.curAttr & kBackgroundBits) |
                                                (color & kForegroundAndBlink));
}

// Bits shifted past bit 6 are masked off, so blink is kept: with 0x87 current, colour 9 shifts to
// 0x90, is masked to 0x10, and the attribute becomes 0x97.
void textbackground(int color) {
    console::settleText();
    _video.curAttr = static_cast<unsigned char>((_video.curAttr & kForegroundAndBlink) |
                                                ((color << kBackgroundShift) & kNotBlink));
}

void textattr(int attr) {
    console::settleText();
    _video.curAttr = static_cast<unsigned char>(attr);
}

void highvideo(void) {
    console::settleText();
    _video.curAttr |= kIntensity;
}

void lowvideo(void) {
    console::settleText();
    _video.curAttr &= static_cast<unsigned char>(~kIntensity);
}

// Restores the whole byte, background and blink included, not just the intensity bit.
void normvideo(void) {
    console::settleText();
    _video.curAttr = _video.startAttr;
}
