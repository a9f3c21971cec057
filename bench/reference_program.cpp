// The machine's own floor for the real program's start and exit figures: a program that does
// the least the glyph program must (open the terminal, take it out of line mode, send one
// empty frame, wait for a key, give the modes back, exit), timed the same way in the same runs.
// What it takes beyond the exec and the two wake-ups is near nothing, so its figures are what
// the machine's load adds.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char kEmptyFrame[] = "\x1b[?2026h\x1b[?2026l";

}  // namespace

int main() {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return 1;
    termios original{};
    if (tcgetattr(tty, &original) != 0) return 1;
    termios raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(tty, TCSANOW, &raw) != 0) return 1;
    if (write(tty, kEmptyFrame, sizeof kEmptyFrame - 1) != sizeof kEmptyFrame - 1) return 1;
    char key;
    const bool gotKey = read(tty, &key, 1) == 1;
    tcsetattr(tty, TCSANOW, &original);
    return gotKey ? 0 : 1;
}
