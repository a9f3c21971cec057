// Counts heap allocations made anywhere in the process. The benchmark binary replaces malloc,
// calloc, realloc and the aligned allocators with counting forwarders to the C library's own, so
// operator new (which calls malloc) and the C library's internal allocations are counted too.
#pragma once

#include <cstdint>

namespace bench {

// Allocations since the process started.
uint64_t allocationCount();

}  // namespace bench
