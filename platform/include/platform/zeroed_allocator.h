// An allocator for large buffers that must read as zero but of which only a part is used, such
// as a screen's cells, sized for the largest screen: the memory is mapped anonymously, so its
// pages are zero and cost no resident memory until touched, and elements are default-initialised
// rather than zeroed again. Under AddressSanitizer it comes from calloc instead, so that the
// heap's red zones still catch a write past the end.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ZEROED_FROM_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ZEROED_FROM_CALLOC 1
#endif
#endif

namespace platform {

template <typename T>
struct ZeroedAllocator {
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}

    T* allocate(std::size_t n) {
#ifdef PLATFORM_ZEROED_FROM_CALLOC
        void* p = std::calloc(n, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
#else
        void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
#ifdef PLATFORM_ZEROED_FROM_CALLOC
        (void)n;
        std::free(p);
#else
        munmap(p, n * sizeof(T));
#endif
    }

    // The memory is zero already: no value-initialisation.
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const {
        return true;
    }
};

}  // namespace platform
