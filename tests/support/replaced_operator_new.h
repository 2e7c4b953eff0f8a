#pragma once
// The global operator new and delete of a test program that watches its own
// allocations. Include this in one source of the program; that source defines
// quarrion::testing::note_allocation, which sees the size of every allocation
// before the memory is taken and may refuse it by throwing std::bad_alloc.
#include <cstdlib>
#include <new>

namespace quarrion::testing {
void note_allocation(std::size_t size);
}  // namespace quarrion::testing

void* operator new(std::size_t size) {
    quarrion::testing::note_allocation(size);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The non-throwing forms too: their memory goes to the same delete, which
// must find it from the same allocator (std::stable_sort's buffer is one).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
