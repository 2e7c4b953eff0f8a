#pragma once
// Counts the heap allocations one thread makes. The program that links
// allocation_count.cpp stands its own malloc family in front of the C
// library's, so every allocation counts, those of C libraries included, not
// only the ones operator new makes.
#include <cstdint>

namespace quarrion::bench {

// From now on the calling thread's allocations are counted.
void count_allocations_of_this_thread();

// How many allocations the counted thread has made so far: malloc, calloc,
// realloc and the aligned forms, each call one.
std::uint64_t counted_allocations();

}  // namespace quarrion::bench
