#pragma once
// The global operator new of a test program that counts what a piece of code
// allocates. Include this in one source of the program only.
#include <atomic>
#include <cstdint>

#include "tests/support/replaced_operator_new.h"

namespace quarrion::testing {

inline std::atomic<bool> counting_allocations{false};
inline std::atomic<std::uint64_t> counted_allocations{0};

// Defined here, not inline: the header belongs to one source of its program.
void note_allocation(std::size_t) {
    if (counting_allocations.load(std::memory_order_relaxed))
        counted_allocations.fetch_add(1, std::memory_order_relaxed);
}

// The allocations f makes on any thread while it runs.
template <typename F>
std::uint64_t allocations_of(F&& f) {
    const std::uint64_t before = counted_allocations.load();
    counting_allocations = true;
    f();
    counting_allocations = false;
    return counted_allocations.load() - before;
}

}  // namespace quarrion::testing
