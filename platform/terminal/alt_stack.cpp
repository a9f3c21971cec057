#include "alt_stack.h"

#include <signal.h>
#include <sys/mman.h>

namespace platform::terminal {

AltStack::~AltStack() {
    if (memory_ != nullptr) munmap(memory_, kBytes);
}

bool AltStack::allocate() {
    if (memory_ != nullptr) return true;
    void* memory = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return false;
    memory_ = memory;
    return true;
}

bool AltStack::use() {
    if (memory_ == nullptr) return false;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return false;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = kBytes;
    return sigaltstack(&stack, nullptr) == 0;
}

void AltStack::stopUsing() {
    stack_t current{};
    if (memory_ == nullptr || sigaltstack(nullptr, &current) != 0 || current.ss_sp != memory_ ||
        (current.ss_flags & (SS_ONSTACK | SS_DISABLE))) {
        return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
}

}  // namespace platform::terminal
