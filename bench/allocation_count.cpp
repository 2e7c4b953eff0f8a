#include "bench/allocation_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// The C library's own allocator under its internal names; the functions
// below are the program's malloc family, so every shared library's calls come
// here first.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Set on the one thread whose allocations count; the others never touch the
// counter, so a relaxed count is exact.
thread_local bool counted = false;
std::atomic<std::uint64_t> allocations{0};

inline void note() {
    if (counted) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace quarrion::bench {

void count_allocations_of_this_thread() {
    counted = true;
}

std::uint64_t counted_allocations() {
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace quarrion::bench

extern "C" {

void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    note();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    note();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0) return ENOMEM;
    *out = pointer;
    return 0;
}
}
