// The keyboard poll: peeks, never reads, so the key stays queued for whoever reads next.
#include "state.h"
#include "text_encoding.h"

int kbhit(void) {
    console::settleText();
    // A character held back for getch is waiting as a key is.
    if (console::heldKey.code >= 0) return KEY_STATUS_WAITING;
    KBDKEYINFO key{};
    if (KbdPeek(&key, 0) != SERVICE_OK) return 0;
    return key.fbStatus & KEY_STATUS_WAITING;
}

// The other compilers' name: the same function under a second symbol.
int _kbhit(void) __attribute__((alias("kbhit")));
