/*
 * Registers an object's own memory as the calling thread's signal stack through sigaltstack, and
 * withdraws it only if it is still the registered one.
 */
#include "alt_stack.h"

#include <signal.h>

namespace platform::terminal {

bool AltStack::use() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return false;
    return useOnNewThread();
}

bool AltStack::useOnNewThread() {
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = kBytes;
    return sigaltstack(&stack, nullptr) == 0;
}

void AltStack::stopUsing() {
    stack_t current{};
    // The system refuses to change an alternate stack while a handler runs on it.
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != memory_ ||
        (current.ss_flags & (SS_ONSTACK | SS_DISABLE))) {
        return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
}

}  // namespace platform::terminal
