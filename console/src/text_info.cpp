// The console state as the classic calls see it, text modes by their classic names, and delay.
#include <cerrno>
#include <ctime>

#include "state.h"
#include "text_encoding.h"

namespace {

constexpr long kNanosecondsPerMillisecond = 1000000L;
constexpr unsigned kMillisecondsPerSecond = 1000;

}  // namespace

void gettextinfo(struct text_info* info) {
    console::settleText();
    info->winleft = static_cast<unsigned char>(_video.winLeft + 1);
    info->wintop = static_cast<unsigned char>(_video.winTop + 1);
    info->winright = static_cast<unsigned char>(_video.winRight + 1);
    info->winbottom = static_cast<unsigned char>(_video.winBottom + 1);
    info->attribute = _video.curAttr;
    info->normattr = _video.startAttr;
    info->currmode = _video.modeNum;
    info->screenheight = _video.scrRows;
    info->screenwidth = _video.scrCols;
    info->curx = static_cast<unsigned char>(wherex());
    info->cury = static_cast<unsigned char>(wherey());
}

void textmode(int mode) {
    console::settleText();
    _crtinit(mode);
}

void delay(unsigned ms) {
    console::settleText();
    // The device shows the screen before it sleeps; without one the wait is still kept.
    if (DosSleep(ms) == SERVICE_OK) return;
    timespec left{static_cast<time_t>(ms / kMillisecondsPerSecond),
                  static_cast<long>(ms % kMillisecondsPerSecond) * kNanosecondsPerMillisecond};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}
