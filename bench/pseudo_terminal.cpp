/*
 * Opens both ends of a pseudo-terminal at the given size and closes them on destruction; since a
 * failed open ends the process, a constructed object starts with two valid descriptors.
 */
#include "pseudo_terminal.h"

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

PseudoTerminal::PseudoTerminal(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        std::fprintf(stderr, "glyphs-bench: openpty: %s\n", std::strerror(errno));
        std::exit(1);
    }
}

PseudoTerminal::~PseudoTerminal() {
    close(master_);
    close(slave_);
}

}  // namespace bench
