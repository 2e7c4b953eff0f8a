/*
 * Wraps glibc's malloc tuning calls behind functions that return whether the setting or trim took
 * effect. Built against another C library, each one does nothing and returns false.
 */
#include "core/allocator_policy.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarrion::core {

bool keep_freed_memory(std::size_t bytes) {
#if defined(__GLIBC__)
    // mallopt takes an int, so a larger size would not survive the cast.
    if (bytes > INT_MAX) return false;
    const int value = static_cast<int>(bytes);
    // Setting either one also stops glibc from moving both with the sizes it sees.
    return mallopt(M_MMAP_THRESHOLD, value) == 1 && mallopt(M_TRIM_THRESHOLD, value) == 1;
#else
    (void)bytes;
    return false;
#endif
}

bool share_allocator_arenas(std::size_t arenas) {
#if defined(__GLIBC__)
    if (arenas == 0 || arenas > INT_MAX) return false;
    return mallopt(M_ARENA_MAX, static_cast<int>(arenas)) == 1;
#else
    (void)arenas;
    return false;
#endif
}

bool return_freed_memory(std::size_t keep) {
#if defined(__GLIBC__)
    return malloc_trim(keep) == 1;
#else
    (void)keep;
    return false;
#endif
}

}  // namespace quarrion::core
