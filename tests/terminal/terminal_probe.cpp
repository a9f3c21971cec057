// A program on the real start-up, for the tests of what happens before and after main: it
// paints a row of the four glyphs through the services, then waits until a key is waiting.
#include "platform/services.h"

int main() {
    const char glyphs[] = {1, 2, 3, 4};
    const uint8_t attr = 0x0E;
    VioWrtCharStrAtt(glyphs, sizeof glyphs, 0, 0, &attr, 0);
    KBDKEYINFO key{};
    do KbdPeek(&key, 0);
    while ((key.fbStatus & KEY_STATUS_WAITING) == 0);
    return 0;
}
