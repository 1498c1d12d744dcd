#include "heap_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

#ifdef _WIN32
#define VOLUMARY_BLOCK_SIZE _msize
#else
#define VOLUMARY_BLOCK_SIZE malloc_usable_size
#endif

namespace {

std::atomic<int64_t> inUse{0};
std::atomic<int64_t> highest{0};
// Allocations this thread may still make; negative: no limit.
thread_local int g_granted = -1;

// Sizes come from the allocator itself, so a block is counted the same when it is freed.
void* allocate(std::size_t size) noexcept {
    if (g_granted == 0) return nullptr;
    if (g_granted > 0) --g_granted;
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    const int64_t now = inUse.fetch_add(static_cast<int64_t>(VOLUMARY_BLOCK_SIZE(p)), std::memory_order_relaxed) +
                        static_cast<int64_t>(VOLUMARY_BLOCK_SIZE(p));
    int64_t seen = highest.load(std::memory_order_relaxed);
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p;
}

void release(void* p) {
    if (!p) return;
    inUse.fetch_sub(static_cast<int64_t>(VOLUMARY_BLOCK_SIZE(p)), std::memory_order_relaxed);
    std::free(p);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// Every unaligned form over one pair, so that no block is freed by another allocator than the
// one that made it (AddressSanitizer checks that). Aligned forms keep the library's own pair.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace heaptest {

PeakWatch::PeakWatch() : base(inUse.load()) { highest.store(base); }

FailingAllocations::FailingAllocations(int granted) { g_granted = granted; }
FailingAllocations::~FailingAllocations() { g_granted = -1; }

size_t PeakWatch::peak() const {
    const int64_t top = highest.load();
    return top > base ? static_cast<size_t>(top - base) : 0;
}

}  // namespace heaptest
