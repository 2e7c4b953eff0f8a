#pragma once
// Counts the heap allocations one thread makes. The program that links
// allocation_count.cpp stands its own malloc family in front of the C
// library's, so every allocation counts, those of C libraries included, not
// only the ones operator new makes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quarrion::bench {

// From now on the calling thread's allocations are counted.
void count_allocations_of_this_thread();

// How many allocations the counted thread has made so far: malloc, calloc,
// realloc and the aligned forms, each call one.
std::uint64_t counted_allocations();

// With QUARRION_ALLOCATION_SITES set in the environment, the counted thread's
// allocations keep their call stacks from now on (on) or no longer (off);
// false when the variable is unset. Sampling slows every allocation.
bool sample_allocation_sites(bool on);

// The call stacks kept so far, the most frequent first, each frame as the
// object it lies in and the offset into it.
void print_allocation_sites(std::FILE* out, std::size_t most);

}  // namespace quarrion::bench
