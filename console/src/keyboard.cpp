// The keyboard poll: peeks, never reads, so the key stays queued for whoever reads next.
#include "conio.h"
#include "platform/services.h"

int kbhit(void) {
    KBDKEYINFO key{};
    if (KbdPeek(&key, 0) != SERVICE_OK) return 0;
    return key.fbStatus & KEY_STATUS_WAITING;
}
